/*
 * Resolves the machine id: a stored one from the keychain or its user-defaults fallback, else a
 * SHA-256 of device text that is returned at once and written in the background. A failed keychain
 * write puts the id in the defaults and stores it in the keychain later, once the keychain
 * answers.
 */
#include "MachineID.h"

#include "DiagLog.h"

#include <BuildEnvironment.h>
#include <DeviceInfo.h>
#include <Keychain.h>
#include <UserDefaults.h>

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUuid>

namespace MachineID {

namespace {

const QString account = QStringLiteral("v1");

const DiagLog &log()
{
    static const DiagLog logger = DiagLog::account(QStringLiteral("ws"));
    return logger;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Bytes that are not valid UTF-8 count as no keychain id, so reading falls through to the
    // defaults.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A keychain that was only slow gets the id once it answers, unless it holds one by then. One
// that refused (the user said no) fails at once again, without asking.
void storeOnceTheKeychainAnswers(const QString &id)
{
    Keychain::whenAnswering([id] {
        // Read again when the keychain answers: an id stored meanwhile wins over this one.
        const Keychain::ReadResult held = Keychain::read(service(), account);
        if (held.status == Keychain::Status::Success && !held.data.isEmpty())
            return;
        writeKeychain(id, [](bool stored) {
            if (stored)
                log().log(QStringLiteral("钥匙串恢复应答 → machine_id 已写入 keychain"));
        });
    });
}

} // namespace

QString service()
{
    static const QString name = BuildEnvironment::keychainService(QStringLiteral("machineid"));
    return name;
}

std::optional<QString> readKeychain()
{
    const Keychain::ReadResult result = Keychain::read(service(), account);
    if (result.status == Keychain::Status::Success) {
        if (auto text = decodeUtf8(result.data))
            return text;
    }
    return UserDefaults::standard().string(service());
}

void writeKeychain(const QString &id, std::function<void(bool stored)> done)
{
    Keychain::remove(service(), account);
    Keychain::storeAsync(service(), account, id.toUtf8(),
                         [done = std::move(done)](Keychain::Status status) { done(status == Keychain::Status::Success); });
}

QString rawDeviceText()
{
    QString vendor = DeviceInfo::vendorIdentifier();
    // Without a vendor id a random UUID is used, so the derived id differs on each derivation
    // until one is stored.
    if (vendor.isEmpty())
        vendor = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Example: vendor V, machine M and system S give "V|apple-M-iOS-S".
    return vendor + QStringLiteral("|apple-") + DeviceInfo::machineName() + QStringLiteral("-iOS-")
        + DeviceInfo::systemVersion();
}

QString current()
{
    // An empty stored id counts as none, and a new one is derived.
    if (const auto stored = readKeychain(); stored && !stored->isEmpty())
        return *stored;
    const QString id = daxDerivedMachineID(rawDeviceText());
    // The new id is returned before the write finishes; until it lands, a further call reads
    // nothing and derives again.
    writeKeychain(id, [id](bool stored) {
        if (stored)
            return;
        // Said once the id is in the defaults: whoever reads the line finds it there.
        UserDefaults::standard().set(service(), id);
        log().log(QStringLiteral("machine_id 写 keychain 失败 → 退 UserDefaults(稳定性下降,但不会每次都变)"));
        storeOnceTheKeychainAnswers(id);
    });
    return id;
}

} // namespace MachineID

QString daxDerivedMachineID(const QString &raw)
{
    // toHex gives lower-case digits, so the 32 hash bytes become 64 lower-case characters.
    return QString::fromLatin1(QCryptographicHash::hash(raw.toUtf8(), QCryptographicHash::Sha256).toHex());
}
