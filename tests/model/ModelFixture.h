#pragma once

#include <DaxCredentials.h>
#include <DiagFile.h>
#include <InfoDictionary.h>
#include <UserDefaults.h>

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

// What the model tests share: a build's information dictionary, clean user defaults and
// keychain, a token of a given lifetime, and the day log's lines.
namespace ModelFixture {

// A port nobody listens on right now.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// `environment` names the build's environment, and with it the keychain service, so suites
// that run at the same time on one keyring keep their tokens apart.
inline QHash<QString, QString> buildSettings(const QString &environment, quint16 gatewayPort, quint16 accountPort,
                                             quint16 loopbackPort)
{
    return {
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.tavrin.app")},
        {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Tavrin")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0")},
        {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
        {QStringLiteral("TavrinEnvironmentReady"), QStringLiteral("YES")},
        {QStringLiteral("TavrinEnvironment"), environment},
        {QStringLiteral("TavrinDefaultServerURL"), QStringLiteral("ws://127.0.0.1:%1").arg(gatewayPort)},
        {QStringLiteral("TavrinDaxEndpoint"), QStringLiteral("ws://127.0.0.1:%1").arg(accountPort)},
        {QStringLiteral("TavrinSupportedPlatforms"), QStringLiteral("wpk,aa,ypk,hh")},
        {QStringLiteral("TavrinOpenPlatforms"), QStringLiteral("wpk,aa,ypk,hh")},
        {QStringLiteral("TavrinAppGroupID"), QStringLiteral("group.com.tavrin.test")},
        {QStringLiteral("TavrinLoopbackPort"), QString::number(loopbackPort)},
        {QStringLiteral("BroadcastExtensionID"), QStringLiteral("com.tavrin.app.broadcast")},
    };
}

inline void install(const QHash<QString, QString> &settings)
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(settings));
}

// Empties the standard user defaults and removes the stored token.
inline void reset()
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : defaults.keys())
        defaults.remove(key);
    KeychainDaxTokenStorage().remove(DaxTokenStore::sharedAccount);
}

// An unsigned JWT whose "exp" claim is `expiry` (seconds since 1970).
inline QString token(qint64 expiry)
{
    const auto part = [](const QJsonObject &o) {
        return QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding
                                                                        | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part({{"alg", "HS256"}, {"typ", "JWT"}}) + '.'
                               + part({{"exp", expiry}, {"sub", "tester"}}) + ".c2ln");
}

inline bool storeToken(const QString &token)
{
    return KeychainDaxTokenStorage().save(token, DaxTokenStore::sharedAccount);
}

// The day log's lines so far.
inline QStringList dayLogLines()
{
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline int countLines(const QString &needle)
{
    int n = 0;
    for (const QString &line : dayLogLines())
        n += line.contains(needle) ? 1 : 0;
    return n;
}

} // namespace ModelFixture
