/*
 * Drives the app's root QML screen in this process against a running account peer and gateway, for
 * suites that check banners, focus, login and the broadcast sheet. start() brings up both peers,
 * installs build settings for them, creates the app model and loads AppRoot.qml into a view; it
 * must run before any check. finish() drops the view and resets the fixture. Each check logs in
 * afresh with a new address from the m_logins counter, shows a screen through the content item's
 * path or enterGame, acts on it, and ends by requiring login again, so the next check starts
 * logged out. The row functions feed data-driven tests with the screens and banners those checks
 * take.
 */
#include "AppRootSuite.h"

#include "DrawnFocus.h"
#include "ExtensionPeerProcess.h"
#include "FreePort.h"
#include "ModelFixture.h"
#include "ScreenReader.h"
#include "StatusBannerConditions.h"

#include <AppModel.h>
#include <BroadcastSheet.h>
#include <GameCatalog.h>
#include <QmlTypes.h>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

void AppRootSuite::start(const QString &environment, const QString &openPlatforms, const QHash<QString, QString> &extra)
{
    QVERIFY(m_account.start());
    QVERIFY(m_gateway.start({QStringLiteral("--open-platforms"), openPlatforms}));
    // The loopback port is kept for startBroadcast, which the banner and sent-back checks use.
    m_loopbackPort = freePort();
    QHash<QString, QString> settings = ModelFixture::buildSettings(environment, m_gateway.port(), m_account.port(), m_loopbackPort);
    settings.insert(QStringLiteral("TavrinOpenPlatforms"), openPlatforms);
    // Keys in `extra` replace the build's values of the same name.
    settings.insert(extra);
    ModelFixture::install(settings);
    ModelFixture::reset();
    GameCatalog::setOpenPlatformKeys(GameCatalog::parse(openPlatforms));
    AppModel::setLaunchArguments({QStringLiteral("tavrin")});
    QmlTypes::createAppModel(ModelFixture::services());
    // The engine is a child of the suite, so it lives as long as the suite does.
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
    // The lines are counted before asking, so only a code mailed after this request matches.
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
    // Logs out first when still logged in, so logIn starts from the login screen.
    if (!model.loginRequired())
        model.requireLogin(QStringLiteral("已退出登录"));
    logIn(QStringLiteral("%1-%2@example.com").arg(m_edition.loginName).arg(++m_logins));
}

QQuickItem *AppRootSuite::showScreen(const QString &screen)
{
    QQuickItem *content = nullptr;
    ViewHarness::waitUntil([&] { return (content = m_view->item(m_edition.content)) != nullptr; });
    // The game page is entered with the "holdem" game; any other screen is reached by emptying the
    // content's path.
    if (screen == m_edition.gamePage)
        QMetaObject::invokeMethod(content, "enterGame", Q_ARG(QVariant, QStringLiteral("holdem")));
    else
        content->setProperty("path", QVariantList());
    // Being shown is not enough: the content's page stack must also be at rest, so no transition
    // is still moving the screen.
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
    // Grabbing the window renders a frame, so what follows sees the settled layout drawn.
    m_view->window()->grabWindow();
}

void AppRootSuite::bannerOnScreenRows()
{
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("screen");
    // Makes one row per banner and screen, named "<banner> on <screen>": three banners give six
    // rows.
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
    // The broadcast starts only when nothing has failed yet. A failure in logging in or in
    // starting the broadcast ends the check before any screen is shown.
    if (!QTest::currentTestFailed() && broadcast)
        conditions.startBroadcast(extension, m_loopbackPort);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *page = showScreen(screen);
    QVERIFY(page);
    // From here on, any QML warning fails the test.
    ViewHarness::failOnQmlWarnings();
    // A QVERIFY inside `check` returns only from the lambda, so the logout below still runs; an
    // early return above leaves the logout to the next logInAfresh.
    check(conditions, page);
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}

void AppRootSuite::checkBannerFollows(const QString &banner, const QString &screen)
{
    // The broadcast is started only for banners that need it.
    onFreshScreen(screen, StatusBannerConditions::needsBroadcast(banner),
                  [&](StatusBannerConditions &conditions, QQuickItem *page) { conditions.checkFollows(page, banner); });
}

void AppRootSuite::checkBannersInThePageStack(const QString &screen)
{
    onFreshScreen(screen, true, [](StatusBannerConditions &conditions, QQuickItem *page) { conditions.checkSpacing(page); });
}

namespace {
// The name of the item with the keyboard focus: its own, else its nearest named ancestor's.
QString focusName(const QQuickWindow *window)
{
    // Walks from the focused item up through its parents; a window with no focused item gives
    // "(nothing)".
    for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
        if (!item->objectName().isEmpty())
            return item->objectName();
    return QStringLiteral("(nothing)");
}
} // namespace

void AppRootSuite::activate()
{
    // Asked again while another window has it: the overlay, shown or hidden with the login,
    // can take it from a display without a window manager.
    ViewHarness::waitUntil([this] {
        if (QGuiApplication::focusWindow() == m_view->window())
            return true;
        m_view->window()->requestActivate();
        m_view->settle();
        return false;
    });
}

void AppRootSuite::logInOnTheScreen(const QString &email, bool byKeys)
{
    AppModel &model = QmlTypes::appModel();
    QQuickItem *screen = loginScreenUp();
    QVERIFY(screen);
    // The window is made active first so the typed keys reach it.
    activate();
    // The lines are counted before the code is asked for, so an older code mailed to the same
    // address is not taken.
    const qsizetype from = m_account.lines().size();
    // The e-mail field has the focus as the screen comes.
    if (!byKeys)
        m_view->tap(m_view->item(QStringLiteral("emailField")));
    QCOMPARE(m_view->focusedAmong({QStringLiteral("emailField")}), QStringLiteral("emailField"));
    m_view->keys(email);
    if (byKeys) {
        // Two Tabs go from the e-mail field to the send button; the comparison below fails the
        // test if the tab order changes.
        m_view->keys(QStringLiteral("Tab"));
        m_view->keys(QStringLiteral("Tab"));
        QCOMPARE(focusName(m_view->window()), QStringLiteral("sendButton"));
        m_view->keys(QStringLiteral("Space"));
    } else {
        m_view->tap(m_view->item(QStringLiteral("sendButton")));
    }
    const std::optional<QString> code = m_account.waitForCode(email, from);
    QVERIFY(code.has_value());
    ViewHarness::waitUntil([&] { return model.verifyCodeSent(); });
    // Once the code was sent, the code field has the focus.
    QCOMPARE(m_view->focusedAmong({QStringLiteral("codeField")}), QStringLiteral("codeField"));
    if (!byKeys)
        m_view->tap(m_view->item(QStringLiteral("codeField")));
    m_view->keys(*code);
    if (byKeys) {
        // Up to four Tabs are tried until the login button has the focus; the comparison after
        // fails the test when it was not reached.
        for (int tabs = 0; tabs < 4 && focusName(m_view->window()) != QLatin1String("loginButton"); ++tabs)
            m_view->keys(QStringLiteral("Tab"));
        QCOMPARE(focusName(m_view->window()), QStringLiteral("loginButton"));
        m_view->keys(QStringLiteral("Space"));
    } else {
        m_view->tap(m_view->item(QStringLiteral("loginButton")));
    }
    ViewHarness::waitUntil([&] { return !model.loginRequired() && shownItem(m_edition.lobby); });
}

void AppRootSuite::checkLobbyFocusAfterLogin(bool byKeys)
{
    AppModel &model = QmlTypes::appModel();
    if (!model.loginRequired())
        model.requireLogin(QStringLiteral("已退出登录"));
    QVERIFY(model.accountName().isEmpty());
    logInOnTheScreen(QStringLiteral("%1-%2@example.com").arg(m_edition.loginName).arg(++m_logins), byKeys);
    // A failed login ends the check before the focus is looked at.
    if (QTest::currentTestFailed())
        return;
    settleStack();
    // Once the lobby settles, the focus must be on the edition's first lobby item, and the view
    // must report no focus fault.
    QCOMPARE(focusName(m_view->window()), m_edition.lobbyFirst);
    QCOMPARE(m_view->focusFault(), QString());
}

void AppRootSuite::sentBackRows()
{
    QTest::addColumn<QString>("gatewayText"); // null for a logout
    QTest::addColumn<QString>("message");
    // An empty text is not null: it goes out as an auth_required message with an empty text, and
    // the app is expected to show its own message instead.
    QTest::newRow("auth_required without a text") << "" << "登录已过期，请重新登录";
    QTest::newRow("auth_required with the gateway's text") << "账号在别处登录" << "账号在别处登录";
    // A null text makes checkSentBackWith log out through requireLogin, without the gateway.
    QTest::newRow("logout") << QString() << "已退出登录";
}

QQuickItem *AppRootSuite::loginScreenUp()
{
    QQuickItem *screen = nullptr;
    ViewHarness::waitUntil([&] { return (screen = m_view->item(m_edition.loginScreen)) != nullptr; });
    m_view->settle(); // the screen's refresh as it comes up, and a frame
    return screen;
}

void AppRootSuite::checkSentBackWith(const QString &gatewayText, const QString &message, const QString &shownIn,
                                     const QString &read)
{
    AppModel &model = QmlTypes::appModel();
    logInAfresh();
    ExtensionPeerProcess extension;
    // With a null gatewayText the model logs itself out; otherwise the gateway sends auth_required
    // over a running broadcast.
    if (gatewayText.isNull()) {
        model.requireLogin(message);
    } else {
        StatusBannerConditions conditions(m_gateway);
        conditions.startBroadcast(extension, m_loopbackPort);
        if (QTest::currentTestFailed())
            return;
        ViewHarness::failOnQmlWarnings();
        const QJsonObject auth{{"type", "auth_required"}, {"message", gatewayText}};
        // Compact JSON keeps the whole message on the single stdin line that the "send" command
        // takes.
        m_gateway.command(QStringLiteral("send ") + QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact)));
    }
    ViewHarness::waitUntil([&] { return model.loginRequired(); });
    QQuickItem *screen = loginScreenUp();
    QVERIFY(screen);
    QCOMPARE(model.loginMessage(), message);
    QQuickItem *shown = m_view->shownItem(shownIn);
    QVERIFY2(shown, qPrintable(shownIn + " is not shown"));
    // The shown item must have no text layout faults; the failure message lists any it has.
    QVERIFY2(ViewHarness::textLayoutFaults(shown).isEmpty(), qPrintable(ViewHarness::textLayoutFaults(shown).join('\n')));
    // The text that shows it, and the element that reads that text.
    QQuickItem *text = nullptr;
    // When several shown texts contain `read`, the last one is kept.
    for (QQuickItem *candidate : ViewHarness::shownTexts(shown))
        if (ViewHarness::text(candidate).contains(read))
            text = candidate;
    QVERIFY2(text, qPrintable(shownIn + " shows no \"" + read + "\""));
    // The screen reader's element for that text must carry `read` in its accessible name, so a
    // reader user hears what is shown.
    QAccessibleInterface *element = ScreenReader(m_view->window()).readerOf(text);
    QVERIFY2(element, qPrintable("no reader element reads " + shownIn));
    QVERIFY2(element->text(QAccessible::Name).contains(read),
             qPrintable(shownIn + " reads \"" + element->text(QAccessible::Name) + "\""));
    m_view->window()->grabWindow();
}

void AppRootSuite::checkFocusStaysInViewAsBannerComes(const QString &editor)
{
    logInAfresh();
    StatusBannerConditions conditions(m_gateway);
    ExtensionPeerProcess extension;
    conditions.startBroadcast(extension, m_loopbackPort);
    if (QTest::currentTestFailed())
        return;
    QQuickItem *page = showScreen(m_edition.gamePage);
    QVERIFY(page);
    activate();
    ViewHarness::failOnQmlWarnings();
    QQuickItem *field = m_view->shownItem(editor, page);
    QVERIFY(field);
    // The focus is forced with Tab as its reason, as if it were reached by keyboard.
    field->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(focusName(m_view->window()), editor);
    QQuickItem *focused = m_view->window()->activeFocusItem();
    // This is the window's rect in scene coordinates, from (0, 0) to its size; the editor's whole
    // rect, mapped to the scene, must lie inside it.
    const QRectF window(QPointF(0, 0), m_view->window()->size());
    const auto inWindow = [&] {
        return window.contains(focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())));
    };
    QVERIFY2(inWindow(), "the focused editor is not whole in the window before the banner");
    // Raising the guidance banner must not push the focused editor out of the window.
    conditions.set(QStringLiteral("guidanceBanner"), true);
    ViewHarness::waitUntil([&] { return ViewHarness::shown(m_view->shownItem(QStringLiteral("guidanceBanner"), page)); });
    m_view->settle();
    m_view->window()->grabWindow();
    const QRectF rect = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
    // The failure message gives where the editor went, for example "(0, 812) 300×40".
    QVERIFY2(inWindow(), qPrintable(QStringLiteral("the focused editor went to (%1, %2) %3×%4")
                                        .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    QCOMPARE(m_view->focusFault(), QString());
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}

void AppRootSuite::checkSheetShowsItsFocus()
{
    logInAfresh();
    QQuickItem *page = showScreen(m_edition.gamePage);
    QVERIFY(page);
    activate();
    BroadcastSheet &sheet = BroadcastSheet::shared();
    m_view->tap(m_view->shownItem(QStringLiteral("recordButton"), page));
    // The sheet is a window of its own, and the tap must make it the focus window.
    QTRY_COMPARE(QGuiApplication::focusWindow(), &sheet);
    const QColor ring = QColor::fromRgb(BroadcastSheet::focusRingColor);
    const QRect start = DrawnFocus::elementRect(sheet, QStringLiteral("开始直播"));
    const QRect cancel = DrawnFocus::elementRect(sheet, QStringLiteral("取消"));
    QVERIFY(!start.isEmpty() && !cancel.isEmpty());
    // The ring must be drawn around the focused element and not around the other one, looked for
    // in a fresh picture of the sheet on each try.
    const auto ringOn = [&](const QRect &focused, const QRect &other) {
        const QImage picture = DrawnFocus::picture(sheet);
        return DrawnFocus::ringAround(picture, focused, ring) && !DrawnFocus::ringAround(picture, other, ring);
    };
    QTRY_VERIFY2(ringOn(start, cancel), "no ring on 开始直播 as the sheet opens");
    // Tab moves the focus, and with it the ring, to the other element.
    QTest::keyClick(&sheet, Qt::Key_Tab);
    QTRY_VERIFY2(ringOn(cancel, start), "no ring on 取消 after Tab");
    // The sheet is cancelled and must be hidden before the logout.
    sheet.cancel();
    QTRY_VERIFY(!sheet.isVisible());
    QmlTypes::appModel().requireLogin(QStringLiteral("已退出登录"));
}
