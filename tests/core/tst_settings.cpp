/*
 * Tests AppSettings and the build helpers around it, using a fresh UserDefaults file per test and
 * a build dictionary set through useBuild. The cases cover server address normalization and the
 * clearing of stored values when the settings scope changes. They also cover how scope and
 * keychain service names follow from environment and brand, address lookup with stored overrides,
 * and launch argument and environment overrides with their log lines. Platform fallbacks when
 * platforms close, and the reading of a defaults file from before the key table, round out the
 * suite. init installs readyBuild and four open platform keys before every test, and cleanup
 * removes the build override, so each test starts from the same state.
 */
#include "AaSquidSettings.h"
#include "AccountStore.h"
#include "AdviceModelSetting.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "BrandUI.h"
#include "DiagFile.h"
#include "GameCatalog.h"
#include "SettingKeys.h"
#include "SquidManualSettings.h"

#include <AppPaths.h>
#include <BuildEnvironment.h>
#include <InfoDictionary.h>
#include <UserDefaults.h>

#include <QFile>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Strings = QHash<QString, QString>;
using OptionalText = std::optional<QString>;
// std::optional<QString> serves as a QTest column type, which needs this declaration.
Q_DECLARE_METATYPE(OptionalText)

namespace {

const Strings readyBuild = {
    {QStringLiteral("TavrinEnvironmentReady"), QStringLiteral("YES")},
    {QStringLiteral("TavrinEnvironment"), QStringLiteral("development")},
    {QStringLiteral("TavrinDefaultServerURL"), QStringLiteral(" 10.0.0.5:9000/ws/stream ")},
    {QStringLiteral("TavrinPineappleServerURL"), QString()},
    {QStringLiteral("TavrinDaxEndpoint"), QStringLiteral(" wss://dax.example:8443/ws ")},
};

// Replaces the main info dictionary that BuildEnvironment and AppSettings read; cleanup resets it
// with nullopt.
void useBuild(const Strings &strings)
{
    InfoDictionary::setMainForTesting(InfoDictionary::fromStrings(strings));
}

// The last line of the app's day log, without its time stamp.
QString lastDayLogLine()
{
    // Flush first so lines logged just before are in the file.
    DiagFile::shared().flush();
    QFile file(DiagFile::shared().currentFilePath());
    // An unreadable log gives an empty string, which no expected line equals.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file ends with a newline, so split leaves an empty last element and the last line sits
    // at size-2: "a\nb\n" gives ["a", "b", ""] and index 1. Fewer than two elements means no
    // complete line.
    const QString last = lines.size() >= 2 ? QString::fromUtf8(lines.at(lines.size() - 2)) : QString();
    // Drops the fixed 24-character time stamp prefix, leaving text such as "[test] before".
    return last.mid(24);
}

} // namespace

class TestSettings final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void normalizeServer_data();
    void normalizeServer();
    void scopeReset_data();
    void scopeReset();
    void migrationRunsOnce();
    void settingsScope_data();
    void settingsScope();
    void keychainService_data();
    void keychainService();
    void addresses();
    void addressesNeedReadyEnvironment_data();
    void addressesNeedReadyEnvironment();
    void launchOverrides_data();
    void launchOverrides();
    void platformAndLastGame();
    void storedFileFromBefore();
    void buildTexts();

private:
    // Builds AppSettings over m_defaults; the constructor itself runs the one-time migration, as
    // migrationRunsOnce shows.
    std::unique_ptr<AppSettings> makeSettings();

    // Each test gets a new temporary directory holding defaults.json, so stored values never carry
    // over between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

void TestSettings::initTestCase()
{
    // Test mode keeps QStandardPaths locations apart from the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("defaults.json")));
    useBuild(readyBuild);
    // Four open platform keys; tests that close platforms narrow this list, and the next init
    // restores it.
    GameCatalog::setOpenPlatformKeys({"wpk", "aa", "ypk", "hh"});
}

void TestSettings::cleanup()
{
    InfoDictionary::setMainForTesting(std::nullopt);
    // The defaults object is destroyed before its directory, so the file it uses still exists
    // while it goes away.
    m_defaults.reset();
    m_dir.reset();
}

std::unique_ptr<AppSettings> TestSettings::makeSettings()
{
    return std::make_unique<AppSettings>(*m_defaults);
}

void TestSettings::normalizeServer_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<OptionalText>("address");
    QTest::addColumn<OptionalText>("error");

    // none for both address and error marks blank input: neither an address nor an error.
    const OptionalText none;
    const OptionalText badFormat = QStringLiteral("地址格式不对");
    const OptionalText badScheme = QStringLiteral("只支持 ws:// 或 wss://");
    const OptionalText noHost = QStringLiteral("缺少主机名/IP");
    const OptionalText badPort = QStringLiteral("端口不对");

    QTest::newRow("host and port, no scheme") << "10.0.0.5:8080" << OptionalText("ws://10.0.0.5:8080") << none;
    // Input is trimmed, the scheme is matched without case, https becomes wss and a trailing
    // /ws/stream is removed.
    QTest::newRow("HTTPS, blanks, stream path") << "  HTTPS://gw.example.com/ws/stream \n"
                                                << OptionalText("wss://gw.example.com") << none;
    QTest::newRow("http is ws") << "http://gw:80" << OptionalText("ws://gw:80") << none;
    QTest::newRow("path /") << "ws://gw/" << OptionalText("ws://gw") << none;
    QTest::newRow("path //") << "wss://gw:9//" << OptionalText("wss://gw:9") << none;
    QTest::newRow("other path kept, trailing / dropped") << "ws://gw/relay/a//" << OptionalText("ws://gw/relay/a") << none;
    // Only one trailing /ws/stream is removed; a second one stays.
    QTest::newRow("stream path removed once") << "ws://gw/ws/stream/ws/stream" << OptionalText("ws://gw/ws/stream") << none;
    // Here /ws/stream is followed by '/', so it is not at the end and stays; only the slash is
    // dropped.
    QTest::newRow("stream path then slash") << "ws://gw/x/ws/stream/" << OptionalText("ws://gw/x/ws/stream") << none;
    QTest::newRow("highest port") << "ws://gw:65535" << OptionalText("ws://gw:65535") << none;
    // User info, query and fragment are dropped; the path stays.
    QTest::newRow("query, fragment, user dropped") << "wss://me:pw@gw:7/p?token=1#top" << OptionalText("wss://gw:7/p")
                                                   << none;
    QTest::newRow("IPv6") << "ws://[::1]:9000/ws/stream" << OptionalText("ws://[::1]:9000") << none;
    // Host, path and percent escapes keep their case and form; only the scheme is lowered.
    QTest::newRow("host and path as written") << "WS://GW.Example.COM:8080/Relay/%7Euser%2Fa/"
                                              << OptionalText("ws://GW.Example.COM:8080/Relay/%7Euser%2Fa") << none;
    QTest::newRow("IPv6 as written") << "ws://[::FFFF:10.0.0.1]/A" << OptionalText("ws://[::FFFF:10.0.0.1]/A") << none;
    QTest::newRow("empty") << "" << none << none;
    QTest::newRow("blanks") << " \t\n " << none << none;
    QTest::newRow("ftp") << "ftp://gw/file" << none << badScheme;
    QTest::newRow("port without host") << "ws://:8080" << none << noHost;
    // Valid ports run from 1 to 65535; 0, 65536 and a 20-digit number too large for 64-bit
    // integers all give badPort.
    QTest::newRow("port 0") << "ws://gw:0" << none << badPort;
    QTest::newRow("port 65536") << "ws://gw:65536" << none << badPort;
    QTest::newRow("port of 20 digits") << "gw:99999999999999999999/x" << none << badPort;
    // The scheme error wins: ftp with an out-of-range port reports badScheme.
    QTest::newRow("scheme checked before port") << "ftp://gw:70000" << none << badScheme;
    QTest::newRow("blank inside") << "ws://g w:1" << none << badFormat;
}

void TestSettings::normalizeServer()
{
    QFETCH(QString, input);
    QFETCH(OptionalText, address);
    QFETCH(OptionalText, error);

    // ServerAddress carries two optionals; every row expects at most one of them set.
    const AppSettings::ServerAddress result = AppSettings::normalizeServer(input);
    QCOMPARE(result.address, address);
    QCOMPARE(result.error, error);
}

void TestSettings::scopeReset_data()
{
    QTest::addColumn<OptionalText>("stamp");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<bool>("reset");

    // Without a stamp (a first run), only a production scope clears: exactly "production" or a
    // scope starting with "production-", since "productionx" keeps.
    QTest::newRow("first development run keeps") << OptionalText() << "development" << false;
    QTest::newRow("first production run clears") << OptionalText() << "production" << true;
    QTest::newRow("first Vex production run clears") << OptionalText() << "production-vex" << true;
    QTest::newRow("productionx is no production") << OptionalText() << "productionx" << false;
    QTest::newRow("same scope keeps") << OptionalText("production") << "production" << false;
    // With a stamp, any different scope clears, including a change of the edition suffix alone.
    QTest::newRow("development to production") << OptionalText("development") << "production" << true;
    QTest::newRow("edition change") << OptionalText("development") << "development-vex" << true;
    QTest::newRow("test to development") << OptionalText("tavrin-test") << "development" << true;
}

void TestSettings::scopeReset()
{
    QFETCH(OptionalText, stamp);
    QFETCH(QString, scope);
    QFETCH(bool, reset);

    // A reset clears server addresses, the endpoint, per-account values and open-platform lists.
    const QStringList cleared = {
        "tavrin.serverBase", "tavrin.pineappleServerBase", "tavrin.daxEndpoint", "tavrin.account.shared.gas",
        "tavrin.account.wpk.handCost", "tavrin.openPlatforms.https://h:1",
    };
    // Choices and one-time flags survive a reset, and so does accountName.
    const QStringList kept = {
        "tavrin.platform", "tavrin.lastGame", "tavrin.lobbyAdopted", "tavrin.settingsPageRemoved",
        "tavrin.accountName", "tavrin.adviceModel",
    };
    // Every key starts set, so both removal and survival can be seen.
    for (const QString &key : cleared + kept)
        m_defaults->set(key, QStringLiteral("v"));
    if (stamp)
        m_defaults->set(QStringLiteral("tavrin.settingsEnvironment"), *stamp);

    AppSettings::resetIfEnvironmentChanged(*m_defaults, scope);

    for (const QString &key : cleared)
        QVERIFY2(m_defaults->contains(key) != reset, qPrintable(key));
    for (const QString &key : kept)
        QVERIFY2(m_defaults->contains(key), qPrintable(key));
    // The stamp is always left equal to the current scope.
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.settingsEnvironment")), OptionalText(scope));

    // The next run with the same scope removes nothing.
    m_defaults->set(QStringLiteral("tavrin.account.shared.gas"), 5);
    // The stamp now matches, so a value stored after the first call stays.
    AppSettings::resetIfEnvironmentChanged(*m_defaults, scope);
    QVERIFY(m_defaults->contains(QStringLiteral("tavrin.account.shared.gas")));
}

void TestSettings::migrationRunsOnce()
{
    // The stamp matches the ready build's development scope, so the scope reset removes nothing
    // and only the migration acts.
    m_defaults->set(QStringLiteral("tavrin.settingsEnvironment"), QStringLiteral("development"));
    m_defaults->set(QStringLiteral("tavrin.serverBase"), QStringLiteral("ws://old:1"));
    m_defaults->set(QStringLiteral("tavrin.daxEndpoint"), QStringLiteral("ws://old:2"));
    // Constructing AppSettings removes the stored server and endpoint values and records
    // settingsPageRemoved.
    makeSettings();
    QVERIFY(!m_defaults->contains(QStringLiteral("tavrin.serverBase")));
    QVERIFY(!m_defaults->contains(QStringLiteral("tavrin.daxEndpoint")));
    QVERIFY(m_defaults->boolValue(QStringLiteral("tavrin.settingsPageRemoved")));

    // With the flag set, a second construction leaves a newly stored override in place.
    m_defaults->set(QStringLiteral("tavrin.serverBase"), QStringLiteral("ws://override:1"));
    const auto settings = makeSettings();
    QCOMPARE(settings->serverBase(), QStringLiteral("ws://override:1"));
}

void TestSettings::settingsScope_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<OptionalText>("brand");
    QTest::addColumn<QString>("scope");

    // The scope is the environment, plus '-' and the brand when the brand is non-empty and not
    // "nu"; the brand keeps its case.
    QTest::newRow("no brand") << "production" << OptionalText() << "production";
    QTest::newRow("empty brand") << "production" << OptionalText("") << "production";
    QTest::newRow("nu") << "tavrin-test" << OptionalText("nu") << "tavrin-test";
    QTest::newRow("vex") << "production" << OptionalText("vex") << "production-vex";
    QTest::newRow("other brand kept verbatim") << "development" << OptionalText("Vex") << "development-Vex";
}

void TestSettings::settingsScope()
{
    QFETCH(QString, environment);
    QFETCH(OptionalText, brand);
    QFETCH(QString, scope);

    Strings build = {{QStringLiteral("TavrinEnvironment"), environment}};
    if (brand)
        build.insert(QStringLiteral("TavrinBrand"), *brand);
    useBuild(build);
    QCOMPARE(BuildEnvironment::settingsScope(), scope);
}

void TestSettings::keychainService_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("service");

    // The test environment wins. Otherwise only an environment of exactly "production" gives app,
    // or vex with brand vex, and every other environment gives dev.
    QTest::newRow("test wins over the edition") << "tavrin-test" << "vex" << "com.tavrin.test.wstoken";
    QTest::newRow("Vex production") << "production" << "vex" << "com.tavrin.vex.wstoken";
    QTest::newRow("production") << "production" << "" << "com.tavrin.app.wstoken";
    QTest::newRow("production, nu") << "production" << "nu" << "com.tavrin.app.wstoken";
    QTest::newRow("development, vex") << "development" << "vex" << "com.tavrin.dev.wstoken";
    QTest::newRow("case matters") << "Production" << "" << "com.tavrin.dev.wstoken";
}

void TestSettings::keychainService()
{
    QFETCH(QString, environment);
    QFETCH(QString, brand);
    QFETCH(QString, service);

    useBuild({{QStringLiteral("TavrinEnvironment"), environment}, {QStringLiteral("TavrinBrand"), brand}});
    QCOMPARE(BuildEnvironment::keychainService(QStringLiteral("wstoken")), service);
    // chopped(7) drops "wstoken", so both services share a prefix: "com.tavrin.app.wstoken" gives
    // "com.tavrin.app." plus "machineid".
    QCOMPARE(BuildEnvironment::keychainService(QStringLiteral("machineid")),
             service.chopped(7) + QStringLiteral("machineid"));
}

void TestSettings::addresses()
{
    auto settings = makeSettings();
    // Build values are normalized for the server base but only trimmed for the endpoint.
    QCOMPARE(settings->serverBase(), QStringLiteral("ws://10.0.0.5:9000"));
    QCOMPARE(settings->daxEndpoint(), QStringLiteral("wss://dax.example:8443/ws"));
    QCOMPARE(settings->pineappleServerBase(), QString());

    // A stored empty address wins; a stored empty endpoint does not.
    m_defaults->set(QStringLiteral("tavrin.serverBase"), QString());
    m_defaults->set(QStringLiteral("tavrin.daxEndpoint"), QString());
    // A stored empty server base overrides the build value, leaving no stream URL.
    QCOMPARE(settings->serverBase(), QString());
    QCOMPARE(settings->streamURL(), std::nullopt);
    // An empty stored endpoint falls back to the build endpoint.
    QCOMPARE(settings->daxEndpoint(), QStringLiteral("wss://dax.example:8443/ws"));

    // The pineapple address applies to the pineapple platforms only, and only when set.
    m_defaults->set(QStringLiteral("tavrin.serverBase"), QStringLiteral("ws://main:1/relay"));
    // ypk is a pineapple platform, so activeServerBase prefers the pineapple address once that
    // address is non-empty.
    settings->setPlatform(QStringLiteral("ypk"));
    QCOMPARE(settings->activeServerBase(), QStringLiteral("ws://main:1/relay"));
    m_defaults->set(QStringLiteral("tavrin.pineappleServerBase"), QStringLiteral("wss://pine:2"));
    QCOMPARE(settings->activeServerBase(), QStringLiteral("wss://pine:2"));
    // streamURL appends /ws/stream to the active server base.
    QCOMPARE(settings->streamURL(), std::optional<QUrl>(QUrl(QStringLiteral("wss://pine:2/ws/stream"))));
    settings->setPlatform(QStringLiteral("wpk"));
    // Switching to wpk returns to the main server base, with its path kept.
    QCOMPARE(settings->streamURL(), std::optional<QUrl>(QUrl(QStringLiteral("ws://main:1/relay/ws/stream"))));
}

void TestSettings::addressesNeedReadyEnvironment_data()
{
    QTest::addColumn<OptionalText>("ready");
    // Only the exact string YES counts; absence, lower case and padding all leave the build not
    // ready.
    QTest::newRow("absent") << OptionalText();
    QTest::newRow("lower case") << OptionalText("yes");
    QTest::newRow("padded") << OptionalText(" YES");
}

void TestSettings::addressesNeedReadyEnvironment()
{
    QFETCH(OptionalText, ready);

    Strings build = readyBuild;
    build.remove(QStringLiteral("TavrinEnvironmentReady"));
    if (ready)
        build.insert(QStringLiteral("TavrinEnvironmentReady"), *ready);
    useBuild(build);
    auto settings = makeSettings();
    m_defaults->set(QStringLiteral("tavrin.daxEndpoint"), QStringLiteral("ws://stored:1"));
    // When the build is not ready, every address reads empty, even a stored endpoint.
    QCOMPARE(settings->serverBase(), QString());
    QCOMPARE(settings->pineappleServerBase(), QString());
    QCOMPARE(settings->daxEndpoint(), QString());
    QCOMPARE(settings->streamURL(), std::nullopt);

    // The validator accepts everything, yet nothing is imported: server and platform stay unset
    // and the stored endpoint is unchanged.
    settings->importLaunchOverrides({"app", "--server-url", "ws://arg:1", "--platform", "aa"},
                                    {{"TAVRIN_DAX_ENDPOINT", "ws://env:1"}}, [](const QString &) { return true; });
    QVERIFY(!m_defaults->contains(QStringLiteral("tavrin.serverBase")));
    QVERIFY(!m_defaults->contains(QStringLiteral("tavrin.platform")));
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.daxEndpoint")), OptionalText("ws://stored:1"));
}

void TestSettings::launchOverrides_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Strings>("environment");
    QTest::addColumn<OptionalText>("server");   // stored at tavrin.serverBase afterwards
    QTest::addColumn<OptionalText>("endpoint"); // stored at tavrin.daxEndpoint afterwards
    QTest::addColumn<OptionalText>("platform"); // stored at tavrin.platform afterwards
    QTest::addColumn<QString>("lastLog");

    const OptionalText none;
    // Server sources are tried in order, and the first found wins: the --server-url value, then
    // the --server value, then TAVRIN_SERVER_URL. A flag with no following value is skipped.
    QTest::newRow("--server alone") << QStringList{"app", "--server", "gw:1"} << Strings() << OptionalText("ws://gw:1")
                                    << none << none << "[settings] 启动参数设置服务器 = ws://gw:1";
    QTest::newRow("--server-url wins wherever it stands")
        << QStringList{"app", "--server", "ws://b:1", "--server-url", "ws://a:1"} << Strings() << OptionalText("ws://a:1")
        << none << none << "[settings] 启动参数设置服务器 = ws://a:1";
    QTest::newRow("valueless --server-url falls to --server")
        << QStringList{"app", "--server", "ws://b:2", "--server-url"} << Strings() << OptionalText("ws://b:2") << none
        << none << "[settings] 启动参数设置服务器 = ws://b:2";
    QTest::newRow("valueless arguments fall to the environment")
        << QStringList{"app", "--server-url"} << Strings{{"TAVRIN_SERVER_URL", "env:3"}}
        << OptionalText("ws://env:3") << none << none << "[settings] 启动参数设置服务器 = ws://env:3";
    QTest::newRow("argument before environment") << QStringList{"app", "--server-url", "ws://arg:4"}
                                                 << Strings{{"TAVRIN_SERVER_URL", "ws://env:4"}}
                                                 << OptionalText("ws://arg:4") << none << none
                                                 << "[settings] 启动参数设置服务器 = ws://arg:4";
    // The first argument is searched like the rest, so a flag there still counts.
    QTest::newRow("program path is searched too") << QStringList{"--server", "ws://p:5"} << Strings()
                                                  << OptionalText("ws://p:5") << none << none
                                                  << "[settings] 启动参数设置服务器 = ws://p:5";
    QTest::newRow("invalid address logs the error") << QStringList{"app", "--server-url", "ftp://x"} << Strings()
                                                    << OptionalText("ws://kept:1") << none << none
                                                    << "[settings] 启动参数服务器地址无效:只支持 ws:// 或 wss://";
    // A blank value logs the raw value instead, since normalizeServer gives no error for blanks.
    QTest::newRow("blank address logs the raw value") << QStringList{"app", "--server-url", "  "} << Strings()
                                                      << OptionalText("ws://kept:1") << none << none
                                                      << "[settings] 启动参数服务器地址无效:  ";
    QTest::newRow("pineapple address") << QStringList{"app"} << Strings{{"TAVRIN_PINEAPPLE_SERVER_URL", "wss://pine"}}
                                       << OptionalText("ws://kept:1") << none << none
                                       << "[settings] 启动参数设置菠萝服务器 = wss://pine";
    // An endpoint the validator accepts is stored untrimmed, and its value is not logged.
    QTest::newRow("endpoint stored unchanged") << QStringList{"app", "--dax-endpoint", " ws://dax:1/ws "} << Strings()
                                               << OptionalText("ws://kept:1") << OptionalText(" ws://dax:1/ws ")
                                               << none << "[settings] 启动参数设置算力平台端点";
    QTest::newRow("unusable endpoint") << QStringList{"app"} << Strings{{"TAVRIN_DAX_ENDPOINT", "bad"}}
                                       << OptionalText("ws://kept:1") << none << none
                                       << "[settings] 启动参数算力平台端点无效";
    QTest::newRow("open platform") << QStringList{"app", "--platform", "hh"} << Strings()
                                   << OptionalText("ws://kept:1") << none << OptionalText("hh")
                                   << "[settings] 启动参数设置平台 = hh";
    QTest::newRow("platform from the environment") << QStringList{"app"} << Strings{{"TAVRIN_PLATFORM", "aa"}}
                                                   << OptionalText("ws://kept:1") << none << OptionalText("aa")
                                                   << "[settings] 启动参数设置平台 = aa";
    // Platforms match open keys case-sensitively, so WPK is ignored and nothing is logged.
    QTest::newRow("unknown platform ignored silently") << QStringList{"app", "--platform", "WPK"} << Strings()
                                                       << OptionalText("ws://kept:1") << none << none << "";
}

void TestSettings::launchOverrides()
{
    QFETCH(QStringList, arguments);
    QFETCH(Strings, environment);
    QFETCH(OptionalText, server);
    QFETCH(OptionalText, endpoint);
    QFETCH(OptionalText, platform);
    QFETCH(QString, lastLog);

    auto settings = makeSettings();
    m_defaults->set(QStringLiteral("tavrin.serverBase"), QStringLiteral("ws://kept:1"));
    // A known line, so rows that log nothing can expect "[test] before" as the last line.
    DiagLog::app(QStringLiteral("test")).log(QStringLiteral("before"));

    settings->importLaunchOverrides(arguments, environment,
                                    [](const QString &endpoint) { return endpoint.contains(QLatin1String("ws://")); });

    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.serverBase")), server);
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.daxEndpoint")), endpoint);
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.platform")), platform);
    QCOMPARE(lastDayLogLine(), lastLog.isEmpty() ? QStringLiteral("[test] before") : lastLog);
    // Setting a platform also records it as the last platform of its game: pineapple for pineapple
    // platforms, holdem otherwise.
    if (platform) {
        const QString game = AppSettings::pineapplePlatforms().contains(*platform) ? "pineapple" : "holdem";
        QCOMPARE(m_defaults->string(QStringLiteral("tavrin.lastPlatform.") + game), platform);
    }
}

void TestSettings::platformAndLastGame()
{
    auto settings = makeSettings();
    // With nothing stored the platform reads wpk; setting aa also records it as holdem's last
    // platform.
    QCOMPARE(settings->platform(), QStringLiteral("wpk"));
    settings->setPlatform(QStringLiteral("aa"));
    QCOMPARE(settings->platform(), QStringLiteral("aa"));
    QCOMPARE(settings->lastPlatform(QStringLiteral("holdem")), OptionalText("aa"));
    // Nothing is stored for pineapple, yet it reads ypk.
    QCOMPARE(settings->lastPlatform(QStringLiteral("pineapple")), OptionalText("ypk"));

    // A platform that closes falls back, for the reading and for its game.
    GameCatalog::setOpenPlatformKeys({"wpk", "hh"});
    // With aa closed, both the platform and holdem's last platform read wpk.
    QCOMPARE(settings->platform(), QStringLiteral("wpk"));
    QCOMPARE(settings->lastPlatform(QStringLiteral("holdem")), OptionalText("wpk"));
    GameCatalog::setOpenPlatformKeys({"hh"});
    // With only hh open, holdem's last platform reads as none.
    QCOMPARE(settings->lastPlatform(QStringLiteral("holdem")), OptionalText());
    // Setting a closed platform stores hh, the only open key, both as the platform and as
    // pineapple's last platform.
    settings->setPlatform(QStringLiteral("aa"));
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.platform")), OptionalText("hh"));
    QCOMPARE(m_defaults->string(QStringLiteral("tavrin.lastPlatform.pineapple")), OptionalText("hh"));

    // The last game: adopted once, from the current platform, only when logged in.
    GameCatalog::setOpenPlatformKeys({"wpk", "aa", "ypk", "hh"});
    // When not logged in, the one adoption is used up (lobbyAdopted is set) without storing a
    // game, so a later logged-in call does nothing.
    settings->adoptLastGameOnce(false);
    QVERIFY(m_defaults->boolValue(QStringLiteral("tavrin.lobbyAdopted")));
    QCOMPARE(settings->lastGameID(), OptionalText());
    settings->adoptLastGameOnce(true);
    QCOMPARE(settings->lastGameID(), OptionalText());

    m_defaults->remove(QStringLiteral("tavrin.lobbyAdopted"));
    // With the flag cleared and logged in, the game of the current platform hh, pineapple, is
    // adopted.
    settings->adoptLastGameOnce(true);
    QCOMPARE(settings->lastGameID(), OptionalText("pineapple"));
    GameCatalog::setOpenPlatformKeys({"wpk"});
    // With hh closed, the stored game reads as none.
    QCOMPARE(settings->lastGameID(), OptionalText());
}

// A defaults file that the app wrote before every key moved into one table (how it was made:
// tests/fixtures/core/README.md) reads the same, every value of it.
void TestSettings::storedFileFromBefore()
{
    // Drops the defaults object before the fixture is copied to its path and reopened.
    m_defaults.reset();
    const QString path = m_dir->filePath(QStringLiteral("defaults.json"));
    QVERIFY(QFile::copy(QStringLiteral(TAVRIN_FIXTURES_DIR "/core/defaults-before-key-table.json"), path));
    m_defaults = std::make_unique<UserDefaults>(path);
    // The key list is taken before AppSettings is built and compared afterwards, to show
    // construction added or removed nothing.
    QStringList keys = m_defaults->keys();
    auto settings = makeSettings();

    QCOMPARE(settings->serverBase(), QStringLiteral("ws://127.0.0.1:35177"));
    QCOMPARE(settings->pineappleServerBase(), QStringLiteral("wss://pine.example.com:9443"));
    QCOMPARE(settings->daxEndpoint(), QStringLiteral("ws://127.0.0.1:39723"));
    QCOMPARE(settings->platform(), QStringLiteral("aa"));
    QCOMPARE(settings->lastGameID(), OptionalText("holdem"));
    QCOMPARE(settings->lastPlatform(QStringLiteral("holdem")), OptionalText("aa"));
    QCOMPARE(settings->lastPlatform(QStringLiteral("pineapple")), OptionalText("hh"));
    QVERIFY(settings->pipGuideDone());
    QVERIFY(settings->pipStripGuideDone());
    QCOMPARE(AdviceModel::load(*m_defaults), AdviceModelSetting::heronx);
    QCOMPARE(SquidManualStore::load(*m_defaults).multipliers, (QList<int>{2, 5, 8}));
    QCOMPARE(AaSquidStore::load(*m_defaults).multiplierTable,
             (std::optional<AaSquidSettings::Table>(AaSquidSettings::Table{{2, 2}, {4, 3}})));
    QObject context;
    const AccountStore account(*m_defaults, &context);
    QCOMPARE(account.accountName(), QStringLiteral("player@example.com"));
    QCOMPARE(account.gas(), std::optional<qint64>(777));
    QCOMPARE(account.expires(), 1797549637.0);
    QCOMPARE(account.handCost(QStringLiteral("aa")), 7);
    QCOMPARE(m_defaults->array(SettingKeys::openPlatformsPrefix + QStringLiteral("http://127.0.0.1:35177")),
             (std::optional<QVariantList>({QStringLiteral("wpk"), QStringLiteral("aa"), QStringLiteral("hh")})));

    // The scope stamp and the one-time migration were already in place: nothing was removed.
    QVERIFY(m_defaults->boolValue(SettingKeys::lobbyAdopted));
    QCOMPARE(m_defaults->string(SettingKeys::scopeStamp), OptionalText("development"));
    QVERIFY(m_defaults->boolValue(SettingKeys::settingsPageRemoved));
    // Same keys before and after: neither the scope reset nor the migration touched the file.
    QCOMPARE(m_defaults->keys(), keys);

    // Every key of the file was read above.
    keys.sort();
    // Only keys is sorted, not this literal, so the literal must be listed in the sorted order of
    // the actual key strings.
    QCOMPARE(keys, (QStringList{
                       SettingKeys::account(QStringLiteral("aa"), SettingKeys::Account::handCost),
                       SettingKeys::account(SettingKeys::Account::sharedScope, SettingKeys::Account::accountName),
                       SettingKeys::account(SettingKeys::Account::sharedScope, SettingKeys::Account::expires),
                       SettingKeys::account(SettingKeys::Account::sharedScope, SettingKeys::Account::gas),
                       SettingKeys::adviceModel,
                       SettingKeys::daxEndpoint,
                       SettingKeys::lastGame,
                       SettingKeys::lastPlatformPrefix + QStringLiteral("holdem"),
                       SettingKeys::lastPlatformPrefix + QStringLiteral("pineapple"),
                       SettingKeys::lobbyAdopted,
                       SettingKeys::openPlatformsPrefix + QStringLiteral("http://127.0.0.1:35177"),
                       SettingKeys::pineappleServerBase,
                       SettingKeys::pipGuideDone,
                       SettingKeys::pipStripGuideDone,
                       SettingKeys::platform,
                       SettingKeys::serverBase,
                       SettingKeys::scopeStamp,
                       SettingKeys::settingsPageRemoved,
                       SettingKeys::aaMultiplierTable,
                       SettingKeys::squidMultipliers,
                   }));
}

void TestSettings::buildTexts()
{
    useBuild({{"TavrinSupportHost", "help.example"}, {"TavrinSupportURL", "https://help.example/chat"},
              {"CFBundleShortVersionString", "1.2.3"}, {"TavrinBrand", "vex"}});
    // The support text wraps the host and URL into a markdown link.
    QCOMPARE(BuildEnvironment::supportMarkdown(),
             QStringLiteral("如需人工处理可前往 [help.example](https://help.example/chat) 在线客服随时为您服务"));
    QCOMPARE(AppInfo::version(), QStringLiteral("1.2.3"));
    // No build number is given, so build reads "--".
    QCOMPARE(AppInfo::build(), QStringLiteral("--"));
    QCOMPARE(BrandUI::current(), BrandUI::Edition::vex);
    useBuild({{"TavrinBrand", " vex"}});
    // The brand is not trimmed: " vex" matches nothing and reads as nu.
    QCOMPARE(BrandUI::current(), BrandUI::Edition::nu);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
