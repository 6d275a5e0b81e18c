#pragma once

#include <QString>

// The app's version and build number from the information dictionary; "--" when missing.
namespace AppInfo {

QString version();
QString build();

} // namespace AppInfo
