#pragma once

#include <AppModel.h>
#include <AppSettings.h>
#include <DaxCredentials.h>
#include <DiagFile.h>
#include <EventLog.h>
#include <InfoDictionary.h>
#include <RemoteHUD.h>
#include <UserDefaults.h>

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

// What the model tests share: a build's information dictionary, clean user defaults, a token
// store of their own, a token of a given lifetime, and the day log's lines.
namespace ModelFixture {

// Token items in memory: the model suites keep off the shared keyring.
class MemoryTokenStorage final : public DaxTokenStorage
{
public:
    std::optional<QString> read(const QString &account) override
    {
        return m_tokens.contains(account) ? std::optional<QString>(m_tokens.value(account)) : std::nullopt;
    }
    bool save(const QString &token, const QString &account) override
    {
        m_tokens.insert(account, token);
        return true;
    }
    void remove(const QString &account) override { m_tokens.remove(account); }

private:
    QHash<QString, QString> m_tokens;
};

// The suite's token store.
inline std::shared_ptr<MemoryTokenStorage> tokens()
{
    static const auto store = std::make_shared<MemoryTokenStorage>();
    return store;
}

// The process's services with the suite's token store and a fixed machine id.
inline AppModelServices services()
{
    return {UserDefaults::standard(), AppSettings::shared(), RemoteHUD::shared(), EventLog::shared(), tokens(),
            [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); }};
}

// `environment` names the build's environment.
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

// Empties the standard user defaults and the token store.
inline void reset()
{
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : defaults.keys())
        defaults.remove(key);
    tokens()->remove(DaxTokenStore::sharedAccount);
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
    return tokens()->save(token, DaxTokenStore::sharedAccount);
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
