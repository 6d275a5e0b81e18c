#pragma once

#include <QString>

// Every key the app keeps in the standard user defaults, in one table. Stored files rely on these
// names and on the values' types: never rename a key or change what it holds.
//
// A new setting gets its key here, then one of two homes:
// - a value with rules of its own (validation, a legacy key, a display text, a scope) gets a
//   store type beside its value type, as AdviceModel, SquidManualStore, AaSquidStore and
//   AccountStore do;
// - any other value gets a typed getter and setter on AppSettings.
// Nothing else spells a key.
namespace SettingKeys {

// key                                                                          type      when absent
inline const QString serverBase = QStringLiteral("tavrin.serverBase");                   // string    the build's address
inline const QString pineappleServerBase = QStringLiteral("tavrin.pineappleServerBase"); // string    the build's address
inline const QString daxEndpoint = QStringLiteral("tavrin.daxEndpoint");                 // string    the build's endpoint
inline const QString platform = QStringLiteral("tavrin.platform");                       // string    the first open platform
inline const QString lastGame = QStringLiteral("tavrin.lastGame");                       // string    no last game
inline const QString lobbyAdopted = QStringLiteral("tavrin.lobbyAdopted");               // bool      false
inline const QString scopeStamp = QStringLiteral("tavrin.settingsEnvironment");          // string    "unstamped" or the scope
inline const QString settingsPageRemoved = QStringLiteral("tavrin.settingsPageRemoved"); // bool      false
inline const QString pipGuideDone = QStringLiteral("tavrin.pipGuideDone");               // bool      false
inline const QString pipStripGuideDone = QStringLiteral("tavrin.pipStripGuideDone");     // bool      false
inline const QString adviceModel = QStringLiteral("tavrin.adviceModel");                 // string    "heron"
inline const QString squidMultipliers = QStringLiteral("tavrin.squid.multipliers");      // int list  [2, 3, 4]
inline const QString squidExtraSquids = QStringLiteral("tavrin.squid.extraSquids");      // legacy, removed on load
inline const QString aaMultiplierTable = QStringLiteral("tavrin.squid.aa.multiplierTable"); // list of [count, ×]  not set
inline const QString aaExtraSquids = QStringLiteral("tavrin.squid.aa.extraSquids");      // legacy, removed on load

// Keys under a prefix.
inline const QString lastPlatformPrefix = QStringLiteral("tavrin.lastPlatform.");        // + game id: string, the game's first platform
inline const QString openPlatformsPrefix = QStringLiteral("tavrin.openPlatforms.");      // + server base: string list, none cached
inline const QString accountPrefix = QStringLiteral("tavrin.account.");                  // + scope "." name, below

// The account's values, under "tavrin.account.<scope>.<name>" (AccountStore); the scope is the
// platform for handCost and "shared" for the others.
namespace Account {
inline const QString sharedScope = QStringLiteral("shared");
inline const QString accountName = QStringLiteral("accountName"); // string  ""
inline const QString gas = QStringLiteral("gas");                 // integer 0, and the balance unknown
inline const QString handCost = QStringLiteral("handCost");       // integer 0
inline const QString expires = QStringLiteral("expires");         // double  0
} // namespace Account

inline QString account(const QString &scope, const QString &name)
{
    return accountPrefix + scope + QLatin1Char('.') + name;
}

// The machine id's fallback, when the keychain cannot keep it, is stored under the keychain
// service name of the machine id (BuildEnvironment), not under a key of this table.

} // namespace SettingKeys
