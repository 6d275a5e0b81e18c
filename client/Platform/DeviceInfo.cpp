/*
 * Reads the platform's identity from uname and QSysInfo. The vendor identifier is a name-based
 * UUID (version 5) over the OS machine id and the bundle identifier, so the same machine and
 * bundle always give the same text.
 */
#include "DeviceInfo.h"

#include "InfoDictionary.h"

#include <QSysInfo>
#include <QUuid>

#include <sys/utsname.h>

namespace {

// Fixed namespace of this app's vendor identifiers.
const QUuid kVendorNamespace(QStringLiteral("{6f1c2b7e-3d4a-5e8f-9a0b-c1d2e3f4a5b6}"));

utsname systemInfo()
{
    utsname info {};
    // On failure, the zeroed struct makes every field an empty string.
    if (::uname(&info) != 0)
        return {};
    return info;
}

} // namespace

namespace DeviceInfo {

QString machineName()
{
    return QString::fromLocal8Bit(systemInfo().machine);
}

QString systemName()
{
    return QString::fromLocal8Bit(systemInfo().sysname);
}

QString systemVersion()
{
    const QString product = QSysInfo::productVersion();
    // Falls back to the kernel version when Qt has no product version.
    return product.isEmpty() || product == u"unknown" ? QSysInfo::kernelVersion() : product;
}

QString deviceName()
{
    return QSysInfo::machineHostName();
}

QString vendorIdentifier()
{
    const QByteArray machineId = QSysInfo::machineUniqueId();
    if (machineId.isEmpty())
        return {};
    const QString bundle = InfoDictionary::main().string(QStringLiteral("CFBundleIdentifier")).value_or(QString());
    // The '|' separates the two parts; an empty bundle id still gives an id from the machine id
    // alone.
    const QUuid uuid = QUuid::createUuidV5(kVendorNamespace, machineId + '|' + bundle.toUtf8());
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace DeviceInfo
