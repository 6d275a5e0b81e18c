/*
 * Reads single text settings from the main information dictionary and builds the settings scope,
 * the keychain service names and the support text from the environment and brand settings. An
 * absent or empty brand counts as "nu".
 */
#include "BuildEnvironment.h"

#include <InfoDictionary.h>

namespace BuildEnvironment {

namespace {

QString brand()
{
    const QString value = string(QStringLiteral("TavrinBrand"));
    return value.isEmpty() ? QStringLiteral("nu") : value;
}

} // namespace

QString string(const QString &key)
{
    return InfoDictionary::main().string(key).value_or(QString());
}

bool environmentReady()
{
    // This is an exact, case-sensitive match, so "yes" or an absent setting gives false.
    return string(QStringLiteral("TavrinEnvironmentReady")) == QLatin1String("YES");
}

QString settingsScope()
{
    const QString environment = string(QStringLiteral("TavrinEnvironment"));
    const QString edition = brand();
    // In production with brand "vex" the scope is "production-vex", while an absent brand falls
    // back to "nu" and leaves the bare environment.
    if (edition == QLatin1String("nu"))
        return environment;
    return environment + QLatin1Char('-') + edition;
}

QString keychainService(const QString &purpose)
{
    const QString environment = string(QStringLiteral("TavrinEnvironment"));
    QString prefix;
    // Any environment not named here, an absent one included, gets the dev prefix; "vex" has its
    // own prefix only in production.
    if (environment == QLatin1String("tavrin-test"))
        prefix = QStringLiteral("com.tavrin.test.");
    else if (environment == QLatin1String("production") && brand() == QLatin1String("vex"))
        prefix = QStringLiteral("com.tavrin.vex.");
    else if (environment == QLatin1String("production"))
        prefix = QStringLiteral("com.tavrin.app.");
    else
        prefix = QStringLiteral("com.tavrin.dev.");
    return prefix + purpose;
}

QString supportMarkdown()
{
    return QStringLiteral("如需人工处理可前往 [") + string(QStringLiteral("TavrinSupportHost"))
        + QStringLiteral("](") + string(QStringLiteral("TavrinSupportURL"))
        + QStringLiteral(") 在线客服随时为您服务");
}

} // namespace BuildEnvironment
