#pragma once

#include <QString>

// Folders the platform gives the app.
namespace AppPaths {

// The documents folder: QStandardPaths::AppDataLocation for application name "Tavrin"
// ($XDG_DATA_HOME/Tavrin). Created when missing (see makeFolders()); empty when it cannot be had.
QString documents();
// The app's configuration folder: QStandardPaths::GenericConfigLocation + "/Tavrin". Not created
// here; empty when there is no configuration folder.
QString config();
// A file of the platform's own state (where its windows were left), apart from the app's user
// defaults: QStandardPaths::GenericConfigLocation + "/Tavrin/platform/<name>". Empty when there
// is no configuration folder.
QString platformStateFile(const QString &name);
// The app's own temporary folder (created with mode 0700).
QString temporary();
// The folder of the running executable.
QString executableDir();

// Creates `path` with the folders above it that are missing, each 0700, as the XDG rules ask of
// the folders an application makes; folders that exist are left as they are. False when `path`
// is not a folder afterwards.
bool makeFolders(const QString &path);
// Run at start: the app's own folders (documents() and config(), with all they hold) are for
// this user alone: folders 0700, files without group or other permissions. Links are not
// followed and only this user's entries are changed; the folders above them (the home,
// ~/.config) are never touched.
void keepOwnFilesPrivate();

} // namespace AppPaths
