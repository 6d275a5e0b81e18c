/*
 * Reads the app group build setting once and keeps it for the process.
 */
#include "AppGroup.h"

#include "BuildEnvironment.h"

namespace AppGroup {

QString identifier()
{
    static const QString value = BuildEnvironment::string(QStringLiteral("TavrinAppGroupID"));
    return value;
}

} // namespace AppGroup
