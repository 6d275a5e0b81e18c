#include "AppRootSuite.h"

#include "ExtensionPeerProcess.h"
#include "FreePort.h"
#include "ModelFixture.h"
#include "StatusBannerConditions.h"

#include <AppModel.h>
#include <GameCatalog.h>
#include <QmlTypes.h>

#include <QTest>

void AppRootSuite::start(const QString &environment, const QString &openPlatforms, const QHash<QString, QString> &extra)
{
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start({QStringLiteral("--open-platforms"), openPlatforms}));
    m_loopbackPort = freePort();
    QHash<QString, QString> settings = ModelFixture::buildSettings(environment, m_gateway.port(), m_account.port(), m_loopbackPort);
    settings.insert(QStringLiteral("TavrinOpenPlatforms"), openPlatforms);
    settings.insert(extra);
    ModelFixture::install(settings);
    ModelFixture::reset();
    GameCatalog::setOpenPlatformKeys(GameCatalog::parse(openPlatforms));
    AppModel::setLaunchArguments({QStringLiteral("tavrin")});
    QmlTypes::createAppModel(ModelFixture::services());
    m_engine = new QQmlEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view = std::make_unique<ViewHarness>(*m_engine);
    QVERIFY(m_view->loadFile(QStringLiteral(TAVRIN_APP_DIR "/AppRoot.qml")));
}

void AppRootSuite::finish()
{
    m_view.reset();
    ModelFixture::reset();
}

void AppRootSuite::logIn(const QString &email)
{
    AppModel &model = QmlTypes::appModel();
    const qsizetype from = m_account.lines().size();
    model.sendVerifyCode(email);
    const std::optional<QString> code = m_account.waitForCode(email, from);
    QVERIFY(code.has_value());
    ViewHarness::waitUntil([&] { return model.verifyCodeSent(); });
    model.login(email, *code);
    ViewHarness::waitUntil([&] { return !model.loginRequired() && shownItem(m_edition.lobby); });
}

void AppRootSuite::logInAfresh()
{
    AppModel &model = QmlTypes::appModel();
    if (!model.loginRequired())
        model.requireLogin(QStringLiteral("已退出登录"));
    logIn(QStringLiteral("%1-%2@example.com").arg(m_edition.loginName).arg(++m_logins));
}

QQuickItem *AppRootSuite::showScreen(const QString &screen)
{
    QQuickItem *content = nullptr;
    ViewHarness::waitUntil([&] { return (content = m_view->item(m_edition.content)) != nullptr; });
    if (screen == m_edition.gamePage)
        QMetaObject::invokeMethod(content, "enterGame", Q_ARG(QVariant, QStringLiteral("holdem")));
    else
        content->setProperty("path", QVariantList());
    const auto settled = [&] {
        return ViewHarness::shown(m_view->item(screen))
            && ViewHarness::atRest(content->property("stack").value<QObject *>());
    };
    ViewHarness::waitUntil(settled);
    return m_view->item(screen);
}

void AppRootSuite::settleStack()
{
    ViewHarness::waitUntil([this] {
        return ViewHarness::atRest(m_view->item(m_edition.content)->property("stack").value<QObject *>());
    });
    m_view->window()->grabWindow();
}

void AppRootSuite::bannerOnScreenRows()
{
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("screen");
    for (const QString &banner : StatusBannerConditions::banners)
        for (const QString &screen : {m_edition.lobby, m_edition.gamePage})
            QTest::addRow("%s on %s", qPrintable(banner), qPrintable(screen)) << banner << screen;
}

void AppRootSuite::screenRows()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("lobby") << m_edition.lobby;
    QTest::newRow("game page") << m_edition.gamePage;
}

void AppRootSuite::onFreshScreen(const QString &screen, bool broadcast,
                                 const std::function<void(StatusBannerConditions &, QQuickItem *)> &check)
{
    logInAfresh();
    StatusBannerConditions conditions(m_gateway);
    ExtensionPeerProcess extension;
    if (!QTest::currentTestFailed() && broadcast)
        conditions.startBroadcast(extension, m_loopbackPort);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *page = showScreen(screen);
    QVERIFY(page);
    ViewHarness::failOnQmlWarnings();
    check(conditions, page);
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}

void AppRootSuite::checkBannerFollows(const QString &banner, const QString &screen)
{
    onFreshScreen(screen, StatusBannerConditions::needsBroadcast(banner),
                  [&](StatusBannerConditions &conditions, QQuickItem *page) { conditions.checkFollows(page, banner); });
}

void AppRootSuite::checkBannersInThePageStack(const QString &screen)
{
    onFreshScreen(screen, true, [](StatusBannerConditions &conditions, QQuickItem *page) { conditions.checkSpacing(page); });
}
