#pragma once

#include "DiagLog.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class UserDefaults;

// Typed access to the app's settings: a value stored in the standard user defaults wins over
// the build setting of the information dictionary. Nothing is cached; every reading goes to
// the store anew. Unless the build setting TavrinEnvironmentReady is exactly "YES", the
// gateway addresses and the account endpoint read as "" and launch overrides are ignored.
// Main thread only.
//
// Every key lives in SettingKeys.h, which also says where a new setting goes: a plain value
// gets a getter and setter here; a value with rules of its own gets a store type.
class AppSettings final
{
    Q_DISABLE_COPY_MOVE(AppSettings)

public:
    // The result of normalizeServer(): an address, or an error text, or neither (blank input).
    struct ServerAddress
    {
        std::optional<QString> address;
        std::optional<QString> error;
        bool operator==(const ServerAddress &) const = default;
    };

    // Whether an account-platform endpoint yields an HTTP base.
    using EndpointCheck = std::function<bool(const QString &endpoint)>;

    // The process-wide settings over UserDefaults::standard(), created on first use.
    static AppSettings &shared();

    // Keeps `defaults`, then applies the scope reset and the one-time address migration.
    explicit AppSettings(UserDefaults &defaults);

    QString serverBase() const;
    QString pineappleServerBase() const;
    // The address in force for the stored platform.
    QString activeServerBase() const;
    QString daxEndpoint() const;
    // activeServerBase() + "/ws/stream"; none when there is no address or it does not parse.
    std::optional<QUrl> streamURL() const;

    // The stored platform resolved against the open platforms.
    QString platform() const;
    // Stores the resolved key and remembers it as the last platform of its game.
    void setPlatform(const QString &key);

    // The stored last game, when that game is open.
    std::optional<QString> lastGameID() const;
    // The platform to use when entering the game; none when the game is not open.
    std::optional<QString> lastPlatform(const QString &gameId) const;
    void setLastGameID(const QString &gameId);
    // Seeds the last game once per installation.
    void adoptLastGameOnce(bool loggedIn);

    // The overlay's first-use guides, block and strip, once done stay done.
    bool pipGuideDone() const;
    void setPipGuideDone();
    bool pipStripGuideDone() const;
    void setPipStripGuideDone();

    // Writes the launch overrides found in `arguments` (position 0 is the program) or, failing
    // that, in `environment` into the user defaults. `endpointHasBase` decides whether an
    // account endpoint is usable.
    void importLaunchOverrides(const QStringList &arguments, const QHash<QString, QString> &environment,
                               const EndpointCheck &endpointHasBase);
    // The process's launch-override environment variables that are set (through qgetenv).
    static QHash<QString, QString> launchEnvironment();

    // {"ypk", "hh"}: the pineapple game's platforms.
    static const QSet<QString> &pineapplePlatforms();

    // The canonical gateway address: "ws://" or "wss://", host, optional port and path, no
    // trailing "/ws/stream" or "/".
    static ServerAddress normalizeServer(const QString &text);
    // Removes the addresses and the per-account and open-platform keys when the stored scope
    // stamp differs from `current`; then stamps `current`.
    static void resetIfEnvironmentChanged(UserDefaults &defaults, const QString &current);
    // The information-dictionary text of `key`, trimmed; "" when absent or not text.
    static QString infoString(const QString &key);

private:
    QString storedOrBuiltAddress(const QString &storedKey, const QString &infoKey) const;

    UserDefaults &m_defaults;
    DiagLog m_log;
};
