#pragma once

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

class AccountPeerProcess;
class PromptingKeyring;
class XDesktop;

// The real `tavrin` executable run as a user runs it, for the suites and benchmarks that need
// the whole process: a folder with a copy of the app and an Info.plist of chosen settings, HOME
// and the XDG folders inside it (the runtime folder too, so a running app of the user's is not
// in the way), offscreen.
namespace AppProcess {

// discarded: stdout dropped, stderr forwarded; captured: both kept; silent: both dropped.
enum class Output { discarded, captured, silent };

// The settings of a ready build of the default edition on the account peer's port and a
// loopback port, every platform open; its recognition server is a port nobody listens on.
QHash<QString, QString> readySettings(quint16 accountPort, quint16 loopbackPort);
// An Info.plist of `values`.
QString plist(const QHash<QString, QString> &values);
// Fills `folder` with a copy of `app` (the `tavrin` beside this executable when empty) and an
// Info.plist of `settings`.
bool prepare(QTemporaryDir &folder, const QHash<QString, QString> &settings, const QString &app = {});
// On the test environment's keyring, or on `keyring`; at `desktop`'s display when one is
// given, else offscreen.
bool launch(QProcess &app, const QTemporaryDir &folder, const QStringList &arguments,
            Output output = Output::discarded, const PromptingKeyring *keyring = nullptr,
            const XDesktop *desktop = nullptr);
// Asks `app` to end as the system does (SIGTERM), and kills it when it has not ended in time: an
// app under load takes seconds to store its state and close its windows.
void stop(QProcess &app);
// Runs the event loop until `condition` holds: true then, false as soon as `app` has ended
// without it, or once a loaded machine's longest step is over (PeerProcess::longestWaitMs).
bool waitWhileRunning(const QProcess &app, const std::function<bool()> &condition);
// The day log's lines without their time stamps.
QStringList dayLog(const QTemporaryDir &folder);
QString runtimeFolder(const QTemporaryDir &folder);
QString defaultsFile(const QTemporaryDir &folder);
// Logs `address` in at the account peer: its token, none when that failed. Makes `settings`
// this process's information dictionary, so the keychain service names are a build's of them.
std::optional<QString> accountToken(AccountPeerProcess &account, const QHash<QString, QString> &settings,
                                    const QString &address);
// The same, and stores the token where a build of `settings` looks for it (the keychain).
bool storeAccountToken(AccountPeerProcess &account, const QHash<QString, QString> &settings,
                       const QString &address);
// Prepares `folder` (see prepare) for a run at a desktop of `keyring`, with the broadcast
// extension stand-in beside the app (the broadcast sheet starts it from there); logged in as
// `address` (its token in `keyring`) when one is given, else logged out. Makes `settings` this
// process's information dictionary, as accountToken does.
bool prepareAtDesktop(QTemporaryDir &folder, const QHash<QString, QString> &settings, AccountPeerProcess &account,
                      PromptingKeyring &keyring, const QString &address, const QString &app = {});

} // namespace AppProcess
