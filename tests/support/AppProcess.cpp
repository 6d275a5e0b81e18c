/*
 * Builds and drives a run of the real app in a throwaway folder. prepare (or prepareAtDesktop)
 * copies the executable, writes an Info.plist of settings and makes the owner-only runtime folder.
 * launch then starts the app with HOME and every XDG folder inside that folder, on a keyring's
 * environment and at a display or offscreen. While it runs, waitWhileRunning polls a condition and
 * gives up once the process ends, and dayLog reads the diagnostic log left under home/data.
 * accountToken and the two functions after it log in through DaxLogin at the account peer from
 * this process, first making the settings this process's information dictionary.
 */
#include "AppProcess.h"

#include "AccountPeerProcess.h"
#include "FreePort.h"
#include "ModelFixture.h"
#include "PeerProcess.h"
#include "PromptingKeyring.h"
#include "XDesktop.h"

#include <BuildEnvironment.h>
#include <DaxCredentials.h>
#include <DaxLogin.h>
#include <InfoDictionary.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace AppProcess {

QHash<QString, QString> readySettings(quint16 accountPort, quint16 loopbackPort)
{
    QHash<QString, QString> settings = ModelFixture::buildSettings(QStringLiteral("apptest"), freePort(),
                                                                   accountPort, loopbackPort);
    settings.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3.4"));
    settings.insert(QStringLiteral("CFBundleVersion"), QStringLiteral("56"));
    settings.insert(QStringLiteral("TavrinBrand"), QString());
    settings.insert(QStringLiteral("TavrinAppGroupID"), QStringLiteral("group.com.tavrin.apptest"));
    return settings;
}

QString plist(const QHash<QString, QString> &values)
{
    QString body;
    // Entries come in the hash's own arbitrary order, so two calls with equal settings may write
    // them in different orders; each entry becomes a <key> followed by a <string>.
    for (auto it = values.begin(); it != values.end(); ++it)
        body += QStringLiteral("\t<key>%1</key>\n\t<string>%2</string>\n").arg(it.key(), it.value());
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n")
        + body + QStringLiteral("</dict>\n</plist>\n");
}

bool prepare(QTemporaryDir &folder, const QHash<QString, QString> &settings, const QString &app)
{
    if (!folder.isValid())
        return false;
    const QString source = app.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/tavrin") : app;
    // QFile::copy does not overwrite, so preparing the same folder twice fails here.
    if (!QFile::copy(source, folder.filePath(QStringLiteral("tavrin"))))
        return false;
    QFile file(folder.filePath(QStringLiteral("Info.plist")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(plist(settings).toUtf8());
    const QString runtime = runtimeFolder(folder);
    // The runtime folder gets owner-only read, write and enter permissions, as an XDG runtime
    // folder needs. launch points XDG_RUNTIME_DIR at it, so prepare must run first.
    return QDir().mkpath(runtime) && QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString runtimeFolder(const QTemporaryDir &folder)
{
    return folder.filePath(QStringLiteral("home/runtime"));
}

QString defaultsFile(const QTemporaryDir &folder)
{
    return folder.filePath(QStringLiteral("home/config/Tavrin/defaults.json"));
}

bool launch(QProcess &app, const QTemporaryDir &folder, const QStringList &arguments, Output output,
            const PromptingKeyring *keyring, const XDesktop *desktop)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The keyring's variables are applied first, so HOME and the XDG folders set below replace any
    // of the same name that it carries.
    if (keyring)
        env = keyring->environment(env);
    const QString home = folder.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder(folder));
    if (desktop) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), desktop->display());
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Any of these from the caller's environment is dropped, so the shell running the tests cannot
    // pass them on to the app.
    for (const char *name : {"TAVRIN_SERVER_URL", "TAVRIN_PINEAPPLE_SERVER_URL", "TAVRIN_DAX_ENDPOINT", "TAVRIN_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    app.setProcessEnvironment(env);
    // Output::captured leaves both channels as QProcess has them, so the caller can read them.
    if (output == Output::discarded) {
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.setStandardOutputFile(QProcess::nullDevice());
    } else if (output == Output::silent) {
        app.setStandardOutputFile(QProcess::nullDevice());
        app.setStandardErrorFile(QProcess::nullDevice());
    }
    app.start(folder.filePath(QStringLiteral("tavrin")), arguments);
    // -1 waits with no time limit; the result is false when the executable could not be started.
    return app.waitForStarted(-1);
}

void stop(QProcess &app)
{
    // Longer than a peer's: the app stores its state and closes its windows before it ends.
    PeerProcess::stopProcess(app, 15000);
}

namespace {

// Runs the event loop until `condition` holds, until whoever should bring it no longer runs, or
// for as long as a loaded machine takes for a step, up to PeerProcess::longestWaitMs.
bool waitWhile(const std::function<bool()> &running, const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        // Once the program has ended, the condition gets one last look, since it may have come
        // just before the end.
        if (!running())
            return condition();
        if (waited.elapsed() > PeerProcess::longestWaitMs) {
            qWarning("what this step waits for had not come %d s later, while its program still ran",
                     PeerProcess::longestWaitMs / 1000);
            return false;
        }
        // Polls every 20 ms with the event loop running, so the replies and signals the condition
        // depends on are delivered between checks.
        QTest::qWait(20);
    }
    return true;
}

} // namespace

bool waitWhileRunning(const QProcess &app, const std::function<bool()> &condition)
{
    // Starting counts as running; only NotRunning ends the wait early.
    return waitWhile([&app] { return app.state() != QProcess::NotRunning; }, condition);
}

QStringList dayLog(const QTemporaryDir &folder)
{
    QFile file(folder.filePath(QStringLiteral("home/data/Tavrin/diag.log")));
    // No log yet gives an empty list; empty lines are skipped.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(24); // after "yyyy-MM-dd HH:mm:ss.SSS "
    return lines;
}

std::optional<QString> accountToken(AccountPeerProcess &account, const QHash<QString, QString> &settings,
                                    const QString &address)
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(settings));
    DaxLogin client(std::make_shared<NetworkDaxHTTP>(account.base()));
    // Each wait below ends early once the peer has exited.
    const auto peerRuns = [&account] { return !account.exited(); };
    // The lines are counted before sending, so a code mailed to the same address by an earlier
    // call is not taken.
    const qsizetype from = account.lines().size();
    bool sent = false;
    // sent turns true only when the send reports no error.
    client.sendVerifyCode(address, [&](const std::optional<DaxLoginError> &error) { sent = !error; });
    const std::optional<QString> code = account.waitForCode(address, from);
    if (!code || !waitWhile(peerRuns, [&] { return sent; }))
        return std::nullopt;
    std::optional<QString> token;
    client.login(address, *code, [&](const DaxResult<QString> &result) {
        // A failed login is recorded as an empty token, which ends the wait below and makes the
        // result none.
        token = result.ok() ? result.value() : QString();
    });
    if (!waitWhile(peerRuns, [&] { return token.has_value(); }) || token->isEmpty())
        return std::nullopt;
    return token;
}

bool storeAccountToken(AccountPeerProcess &account, const QHash<QString, QString> &settings, const QString &address)
{
    const std::optional<QString> token = accountToken(account, settings, address);
    // The token is saved for DaxTokenStore::sharedAccount through the keychain storage of the
    // dictionary that accountToken has just installed.
    return token && KeychainDaxTokenStorage().save(*token, DaxTokenStore::sharedAccount);
}

bool prepareAtDesktop(QTemporaryDir &folder, const QHash<QString, QString> &settings, AccountPeerProcess &account,
                      PromptingKeyring &keyring, const QString &address, const QString &app)
{
    // The keychain's service names are a build's of these settings.
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(settings));
    const QString service = BuildEnvironment::keychainService(QStringLiteral("wstoken"));
    if (address.isEmpty()) {
        // Logged out, whatever an earlier run at this desktop logged in (nothing to clear is
        // no failure: what counts is that no token is left).
        keyring.remove(service, DaxTokenStore::sharedAccount);
        if (keyring.lookup(service, DaxTokenStore::sharedAccount))
            return false;
    } else {
        const std::optional<QString> token = accountToken(account, settings, address);
        // The token goes straight into the prompting keyring, under the build's "wstoken" service
        // and the shared account.
        if (!token || !keyring.store(service, DaxTokenStore::sharedAccount, token->toUtf8()))
            return false;
    }
    const QString extension = QStringLiteral(TAVRIN_EXTENSION_PEER);
    // The extension peer is copied from beside this test executable to a place next to the app
    // copy; like the app copy, this fails if the file is already there.
    return prepare(folder, settings, app)
        && QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') + extension, folder.filePath(extension));
}

} // namespace AppProcess
