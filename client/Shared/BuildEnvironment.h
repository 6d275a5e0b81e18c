#pragma once

#include <QString>

// Reads the build settings of the information dictionary and derives the values that depend
// on the build's environment and edition. Stateless: every call reads the dictionary anew.
namespace BuildEnvironment {

// The dictionary's text at `key`, untrimmed; "" when absent or not text.
QString string(const QString &key);
// TavrinEnvironmentReady is exactly "YES": the build is configured to reach its services.
bool environmentReady();
// The environment, or the environment, "-" and the brand for an edition other than "nu".
QString settingsScope();
// The keychain service name for a purpose ("wstoken", "machineid"): a reverse-DNS prefix per
// environment and edition followed by the purpose.
QString keychainService(const QString &purpose);
// The support sentence with its Markdown link.
QString supportMarkdown();

} // namespace BuildEnvironment
