#pragma once

#include <QString>

// Folders the platform gives the app.
namespace AppPaths {

// The documents folder: QStandardPaths::AppDataLocation for application name "Tavrin"
// ($XDG_DATA_HOME/Tavrin). Created when missing; empty when it cannot be had.
QString documents();
// A file of the platform's own state (where its windows were left), apart from the app's user
// defaults: QStandardPaths::GenericConfigLocation + "/Tavrin/platform/<name>". Empty when there
// is no configuration folder.
QString platformStateFile(const QString &name);
// The app's own temporary folder (created with mode 0700).
QString temporary();
// The folder of the running executable.
QString executableDir();

} // namespace AppPaths
