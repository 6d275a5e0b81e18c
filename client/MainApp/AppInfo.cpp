/*
 * Reads the short version string and the build number from the main information dictionary, and
 * gives "--" for a missing key.
 */
#include "AppInfo.h"

#include <InfoDictionary.h>

namespace AppInfo {

QString version()
{
    return InfoDictionary::main().string(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("--"));
}

QString build()
{
    return InfoDictionary::main().string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("--"));
}

} // namespace AppInfo
