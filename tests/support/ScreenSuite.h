#pragma once

#include "BroadcastPicker.h"
#include "BroadcastSheet.h"
#include "FakeServices.h"
#include "ModelFixture.h"
#include "ScreenReader.h"
#include "ViewHarness.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTest>
#include <QmlTypes.h>

#include <cmath>
#include <functional>
#include <memory>

// The value of a data column without declaring a local for it.
#define FETCHED(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// The test-case steps of a screen suite: QtTest finds these slots on the base. A suite that
// needs more at one of them declares the slot itself and takes the step from there.
class ScreenSuiteSteps : public QObject
{
    Q_OBJECT

protected:
    // Once, before the first test.
    virtual void start() = 0;
    // Before each test.
    virtual void reset() {}
    // After each test.
    virtual void finish() = 0;

private slots:
    void initTestCase() { start(); }
    void init() { reset(); }
    void cleanup() { finish(); }
};

// What every screen suite shares: one engine for the process, the screen of the current test
// in a harness (ViewHarness, or VexHarness for the Vex edition), and finders by object name.
// Any QML warning while a screen loads or is tapped fails the test (the harness sees to it).
template<class Harness>
class ScreenSuite : public ScreenSuiteSteps
{
protected:
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<Harness> m_view;

    void startEngine()
    {
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void finish() override { m_view.reset(); }

    // Loads the screen, at the harness's own size unless one is given; a screen that does not
    // load ends the run.
    template<typename... Size>
    Harness &load(const QString &qml, Size... size)
    {
        m_view = std::make_unique<Harness>(*m_engine);
        if (!m_view->load(qml, size...))
            qFatal("screen did not load");
        return *m_view;
    }

    QObject *find(const QString &name) const { return m_view->find(name); }
    QQuickItem *item(const QString &name) const { return m_view->item(name); }
    QString text(const QString &name) const { return ViewHarness::text(find(name)); }
    bool shown(const QString &name) const { return ViewHarness::shown(item(name)); }
    QString accessibleName(const QString &name) const
    {
        return ViewHarness::attached(find(name), QStringLiteral("Accessible.name")).toString();
    }
    QQuickItem *shownItem(const QString &name, const QQuickItem *within = nullptr) const
    {
        return m_view->shownItem(name, within);
    }
    // The titles of the status banners on screen, in their order.
    QStringList shownBannerTitles() const
    {
        QStringList titles;
        for (const char *name : {"serverBanner", "guidanceBanner", "receiverBanner"})
            if (QQuickItem *banner = shownItem(QString::fromLatin1(name)))
                titles << banner->property("title").toString();
        return titles;
    }
    static bool atRest(const QObject *stack) { return ViewHarness::atRest(stack); }
    // Whether a loaded picture is shown at its own aspect and at most its own size (exactly
    // its own width when `natural`); empty when so, else what is wrong.
    static QString pictureSizeFault(const QQuickItem *picture, bool natural)
    {
        const QSizeF own = picture->property("sourceSize").toSizeF();
        const QSizeF shown = picture->size();
        const QString sizes = QStringLiteral(": %1×%2 for its own %3×%4").arg(shown.width()).arg(shown.height())
                                  .arg(own.width()).arg(own.height());
        if (shown.width() > own.width() || shown.height() > own.height())
            return QStringLiteral("larger than its own size") + sizes;
        if ((shown.width() == own.width()) != natural)
            return (natural ? QStringLiteral("not at its own width") : QStringLiteral("not shrunk to its column")) + sizes;
        if (std::abs(shown.height() / shown.width() - own.height() / own.width()) >= 0.01)
            return QStringLiteral("out of its aspect") + sizes;
        return {};
    }

    // Whether `target` is in view whole, inside its scroll `frame` and the window.
    bool inView(QQuickItem *target, QQuickItem *frame) const
    {
        m_view->window()->grabWindow(); // lay out
        const QRectF window(QPointF(0, 0), m_view->window()->size());
        const QRectF visible = frame->mapRectToScene(frame->boundingRect()) & window;
        return visible.contains(target->mapRectToScene(target->boundingRect()));
    }
    // Whether `target` is in view whole, inside its scroll `frame` and the window; when not,
    // turns the mouse wheel one notch over the frame, as a user reaching for it would. For a
    // QTRY loop: it waits for the frame's scrolling, not for time.
    bool wheeledIntoView(QQuickItem *target, QQuickItem *frame)
    {
        if (!target || !frame)
            return false;
        if (inView(target, frame))
            return true;
        m_view->wheel(frame);
        return false;
    }

    // Presses `key` on the window until `done` holds, as long as each press scrolls `page`;
    // whether `done` came.
    bool keyUntil(const QString &key, QQuickItem *page, const std::function<bool()> &done)
    {
        while (!done()) {
            const qreal before = page->property("contentY").toReal();
            m_view->keys(key);
            m_view->window()->grabWindow(); // lay out
            if (page->property("contentY").toReal() == before)
                return done();
        }
        return true;
    }
    // The page or sheet an item is on: its outermost scroll frame.
    static QQuickItem *pageOf(QQuickItem *item)
    {
        QQuickItem *page = nullptr;
        for (QQuickItem *frame = item ? item->parentItem() : nullptr; frame; frame = frame->parentItem()) {
            if (frame->inherits("QQuickFlickable"))
                page = frame;
        }
        return page;
    }
    // After Space on `open` (a button that opens a sheet) when one is named, and with the focus
    // on `focus` (nothing more when none is named, as a sheet opens), `down` pressed again and
    // again brings `last`, the last text of its page, into view whole, and `up` brings the page
    // back to its top.
    void checkReadByKeys(const QString &open, const QString &focus, const QString &last, const QString &down,
                         const QString &up)
    {
        if (!open.isEmpty()) {
            shownItem(open)->forceActiveFocus(Qt::TabFocusReason);
            m_view->keys(QStringLiteral("Space"));
            QTRY_VERIFY(m_view->openPopup());
        }
        if (!focus.isEmpty())
            shownItem(focus)->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *target = shownItem(last);
        QQuickItem *page = pageOf(target);
        QVERIFY(page);
        QVERIFY2(!inView(target, page), "the page shows its end already");
        QVERIFY2(keyUntil(down, page, [&] { return inView(target, page); }),
                 qPrintable(down + QStringLiteral(" stops before ") + last + QStringLiteral(" is in view")));
        QVERIFY(keyUntil(up, page, [&] { return page->property("contentY").toReal() == page->property("originY").toReal(); }));
        if (!focus.isEmpty())
            QVERIFY(shownItem(focus)->hasActiveFocus());
    }

    // Walks the screen by keyboard, over the sheet that Space on `open` opens when one is named:
    // nothing a keyboard user meets wrongly. The sheet still closes on Escape while a control
    // that Tab reached inside it has the focus, and gives the focus back to `open`.
    void checkKeyboardWalk(const QString &open)
    {
        if (!open.isEmpty()) {
            item(open)->forceActiveFocus(Qt::TabFocusReason);
            m_view->keys(QStringLiteral("Space"));
            QTRY_VERIFY(m_view->openPopup());
        }
        QCOMPARE(m_view->keyboardFaults().join(QLatin1Char('\n')), QString());
        if (m_view->openPopup()) {
            m_view->keys(QStringLiteral("Escape"));
            QTRY_VERIFY(!m_view->openPopup());
            QVERIFY2(item(open)->hasActiveFocus(), qPrintable(open + QStringLiteral(" lost the focus to the closed sheet")));
        }
    }
};

// A screen suite over the model's test doubles: registered once for the process, back to a
// fresh logged-in model before each test.
template<class Harness>
class FakeScreenSuite : public ScreenSuite<Harness>
{
protected:
    FakeServices m_fakes;

    FakeAppModel &model() { return m_fakes.model; }
    void start() override
    {
        m_standardFont = QGuiApplication::font();
        m_fakes.registerTypes();
        this->startEngine();
    }
    void reset() override { m_fakes.reset(); }
    void finish() override
    {
        ScreenSuite<Harness>::finish();
        BroadcastPicker::setButtonMissingForTesting(false);
        QGuiApplication::setFont(m_standardFont); // a scene may set a larger text size
    }

    // One data row ("scene", its index) per gallery scene, named as the scene.
    template<class Scene>
    static void addSceneRows(const QList<Scene> &scenes)
    {
        QTest::addColumn<int>("scene");
        for (int i = 0; i < scenes.size(); ++i)
            QTest::newRow(scenes.at(i).name) << i;
    }
    // Shows a gallery scene as the gallery does: the doubles' state, the screen, its taps.
    template<class Scene>
    Harness &loadScene(const Scene &scene)
    {
        if (scene.state)
            scene.state(m_fakes);
        Harness &view = this->load(QString::fromUtf8(scene.qml), scene.width, scene.height);
        if (scene.action)
            scene.action(view);
        view.settle();
        return view;
    }
    // Every button of the screen (of the sheet or menu that Space on `open` opens, when one is
    // named), pressed by a screen reader's action, does what Space does on it: on a fresh copy
    // of the screen each time, the same calls reach the model and the overlay and the same
    // texts and popup show.
    void checkPressesDoWhatSpace(const QString &qml, const QVariantMap &state, const QString &open)
    {
        const int buttons = int(buttonsOn(qml, state, open).size());
        QVERIFY(buttons > 0);
        for (int i = 0; i < buttons; ++i) {
            QQuickItem *button = buttonsOn(qml, state, open).at(i);
            const QString name = button->objectName();
            button->forceActiveFocus(Qt::TabFocusReason);
            this->m_view->keys(QStringLiteral("Space"));
            QTRY_VERIFY(settled());
            const QStringList bySpace = effect();
            ScreenReader::press(buttonsOn(qml, state, open).at(i));
            this->m_view->settle();
            QTRY_VERIFY(settled());
            const QStringList byReader = effect();
            QVERIFY2(byReader == bySpace, qPrintable(QStringLiteral("%1 (button %2), by Space:\n%3\nby the reader:\n%4")
                                                         .arg(name).arg(i).arg(bySpace.join('\n'), byReader.join('\n'))));
        }
    }
    // The columns of a table of elements as a screen reader reads them: the scene, the item by
    // its object names from the outside in ("node_1/value_3"), its role, name and state and
    // whether it is read as one element (nothing below it is read apart).
    static void addReadingColumns()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("whole");
    }
    // The item at `path` is read as the row says.
    void checkReading(const QString &path, int role, const QString &name, bool disabled, bool whole)
    {
        QQuickItem *item = shownAt(path);
        QVERIFY2(item, qPrintable(path + QStringLiteral(" not shown")));
        QAccessibleInterface *element = ScreenReader(this->m_view->window()).element(item);
        QVERIFY2(element, qPrintable(path + QStringLiteral(" is not read")));
        QCOMPARE(int(element->role()), role);
        QCOMPARE(element->text(QAccessible::Name), name);
        QCOMPARE(bool(element->state().disabled), disabled);
        if (whole)
            QCOMPARE(element->childCount(), 0);
    }
    // While the sheet that Space on `open` opens is up, a screen reader reads the sheet alone;
    // once it closes (Escape), the page again, `open` included.
    void checkSheetHidesThePage(const QString &open)
    {
        this->item(open)->forceActiveFocus(Qt::TabFocusReason);
        this->m_view->keys(QStringLiteral("Space"));
        QTRY_VERIFY(this->m_view->openPopup());
        const ScreenReader reader(this->m_view->window());
        QVERIFY(!reader.elements().isEmpty());
        for (const QAccessibleInterface *element : reader.elements())
            QVERIFY2(this->m_view->openPopup()->isAncestorOf(qobject_cast<QQuickItem *>(element->object())),
                     qPrintable(element->text(QAccessible::Name) + QStringLiteral(" is read behind the sheet")));
        this->m_view->keys(QStringLiteral("Escape"));
        QTRY_VERIFY(!this->m_view->openPopup());
        QVERIFY(reader.element(this->item(open)));
    }
    // The gallery scene of that name, shown as loadScene shows it; a name no scene has ends the run.
    template<class Scene>
    Harness &loadScene(const QList<Scene> &scenes, const QString &name)
    {
        for (const Scene &scene : scenes)
            if (name == QLatin1String(scene.name))
                return loadScene(scene);
        qFatal("no scene %s", qPrintable(name));
    }
    // A QML literal of a boolean.
    static QString qml(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    // The doubles' state: each property set on the model.
    void setState(const QVariantMap &state)
    {
        for (auto it = state.begin(); it != state.end(); ++it)
            model().set(it.key(), it.value());
    }
    // The table of checkReadByKeys cases over an edition's game page `page`: its example sheet,
    // opened by `exampleButton`, read to `exampleEnd` by each pair of keys at a wide and low
    // window, where its pictures run past the window, and from its "完成"; the AaPoker sheet at
    // the lowest window the app allows; the smallest game page read to `pageEnd` from its back
    // button `backButton` and from a control on it.
    static void addReadByKeysRows(const QString &page, const QString &exampleButton, const QString &exampleEnd,
                                  const QString &backButton, const QString &pageEnd)
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up");
        const QSize wide(1200, 600);
        const QSize smallest(320, 568);
        const QVariantMap wpk{{"platform", "wpk"}};
        for (const auto &[down, up] : {std::pair("End", "Home"), std::pair("Page Down", "Page Up"),
                                       std::pair("Space", "Shift+Space"), std::pair("Down", "Up")})
            QTest::addRow("example sheet by %s and %s", down, up) << page << wpk << wide << exampleButton << QString()
                                                                 << exampleEnd << down << up;
        QTest::newRow("example sheet from 完成") << page << wpk << wide << exampleButton << "exampleDone" << exampleEnd
                                               << "Page Down" << "Page Up";
        QTest::newRow("AaPoker example sheet at the lowest window")
            << page << QVariantMap{{"platform", "aa"}} << QSize(1600, 568) << exampleButton << QString() << exampleEnd
            << "End" << "Home";
        QTest::newRow("smallest game page from its back button") << page << wpk << smallest << QString() << backButton
                                                                 << pageEnd << "End" << "Home";
        QTest::newRow("smallest game page from a control on it") << page << wpk << smallest << QString() << exampleButton
                                                                 << pageEnd << "Page Down" << "Page Up";
    }
    // The doubles' state of a valid AaPoker multiplier table of `rows` rows, in force.
    static QVariantMap aaTableState(int rows)
    {
        QVariantList table;
        for (int row = 0; row < rows; ++row)
            table << QVariant(QVariantList{2 + row, 2 + row});
        return {{"platform", "aa"}, {"aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", table}}}};
    }
    // The table of checkLoginFocus cases: at the start (a code just sent, too), after
    // "退出登录" and after the gateway's auth_required.
    static void addLoginFocusRows()
    {
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QVariantMap>("changes"); // the model asking for a login
        QTest::addColumn<QString>("field");
        QTest::newRow("at the start") << QVariantMap{{"loginRequired", true}} << QString() << QVariantMap{} << "emailField";
        QTest::newRow("at the start, a code just sent") << QVariantMap{{"loginRequired", true}, {"verifyCodeSent", true}}
                                                        << QString() << QVariantMap{} << "codeField";
        QTest::newRow("after 退出登录") << QVariantMap{} << "logoutButton"
                                      << QVariantMap{{"loginRequired", true}, {"loginMessage", "已退出登录"}} << "emailField";
        QTest::newRow("after auth_required") << QVariantMap{{"broadcasting", true}} << QString()
                                             << QVariantMap{{"loginRequired", true}, {"loginMessage", "账号在别处登录"}}
                                             << "emailField";
    }
    // Over a root that shows the login screen while the model asks for a login (as the app's
    // root does): after Space on `pressed` when one is named and the model's `changes`, `field`
    // of the login screen has the focus, shows it, and takes what is typed.
    void checkLoginFocus(const QString &pressed, const QVariantMap &changes, const QString &field)
    {
        if (!pressed.isEmpty()) {
            this->item(pressed)->forceActiveFocus(Qt::TabFocusReason);
            this->m_view->keys(QStringLiteral("Space"));
        }
        setState(changes);
        QTRY_COMPARE(this->m_view->focusedAmong({QStringLiteral("emailField"), QStringLiteral("codeField")}), field);
        QCOMPARE(this->m_view->focusFault(), QString());
        this->m_view->keys(QStringLiteral("7"));
        QCOMPARE(this->m_view->window()->activeFocusItem()->property("text").toString(), QStringLiteral("7"));
    }
    // The columns of a table of checkFocusKeptAfterPress cases, after the screen and its state.
    static void addFocusKeptColumns()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QVariantMap>("changes"); // the model's answer to the press
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("next");
    }
    // Space on `pressed` (on each in turn, when it names several apart by commas; each by name
    // or as "name in container"), a control that then turns off (the model answers the press
    // with `changes`): the focus stays with `holder` (the control that took its place, or the
    // one before it), and the next Tab reaches `next`, the control after the pressed one.
    void checkFocusKeptAfterPress(const QString &pressed, const QVariantMap &changes, const QString &holder,
                                  const QString &next)
    {
        for (const QString &name : pressed.split(QLatin1Char(','))) {
            QQuickItem *control = shownControl(name);
            QVERIFY2(control, qPrintable(name));
            control->forceActiveFocus(Qt::TabFocusReason);
            this->m_view->keys(QStringLiteral("Space"));
        }
        // A record button opens the system sheet, which the user answers; the app's window is
        // active again after it.
        if (BroadcastSheet::shared().isVisible()) {
            BroadcastSheet::shared().hide();
            this->m_view->window()->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), this->m_view->window());
        }
        setState(changes);
        QTRY_COMPARE(focusedName(holder), holder);
        QCOMPARE(this->m_view->focusFault(), QString());
        this->m_view->keys(QStringLiteral("Tab"));
        QCOMPARE(focusedName(next), next);
    }
    // The columns of a table of checkFocusLands cases, after the screen and its state.
    static void addLandingColumns()
    {
        QTest::addColumn<QString>("open");    // the control that opens the new screen or sheet
        QTest::addColumn<bool>("byMouse");    // pressed by a click, else by Space
        QTest::addColumn<QVariantMap>("changes"); // the model's answer to the press
        QTest::addColumn<QString>("landing"); // what a reader names where the focus lands
        QTest::addColumn<QString>("close");   // a sheet's 完成; none for a screen
    }
    // After `open` is pressed and the model answers with `changes`, the new screen or sheet has
    // the keyboard focus, on a shown element that a reader names `landing`: a screen's page
    // scrolls by End at once; a sheet's `close` gives the focus back to `open`.
    void checkFocusLands(const QString &open, bool byMouse, const QVariantMap &changes, const QString &landing,
                         const QString &close)
    {
        const QPointer<QQuickItem> opener = shownControl(open);
        QVERIFY2(opener, qPrintable(open));
        if (byMouse) {
            this->m_view->tap(opener);
        } else {
            opener->forceActiveFocus(Qt::TabFocusReason);
            this->m_view->keys(QStringLiteral("Space"));
        }
        setState(changes);
        QQuickWindow *window = this->m_view->window();
        const auto landed = [window] {
            QAccessibleInterface *element
                = window->activeFocusItem() ? ScreenReader(window).element(window->activeFocusItem()) : nullptr;
            return element ? element->text(QAccessible::Name) : QStringLiteral("nothing named");
        };
        QTRY_COMPARE(landed(), landing);
        if (QQuickItem *stack = this->item(QStringLiteral("vexStack")))
            QTRY_VERIFY(this->atRest(stack));
        QQuickItem *focused = window->activeFocusItem();
        QVERIFY(ViewHarness::shown(focused));
        if (focused->activeFocusOnTab())
            QCOMPARE(this->m_view->focusFault(), QString());
        if (close.isEmpty()) {
            // The page the focus is on, or the one its bar scrolls.
            QQuickItem *page = this->pageOf(focused) ? this->pageOf(focused) : this->pageOf(focused->nextItemInFocusChain(true));
            QVERIFY(page);
            const qreal top = page->property("contentY").toReal();
            this->m_view->keys(QStringLiteral("End"));
            QVERIFY(page->property("contentY").toReal() > top);
            QVERIFY(focused->hasActiveFocus());
            return;
        }
        QVERIFY(this->m_view->openPopup());
        shownControl(close)->forceActiveFocus(Qt::TabFocusReason);
        this->m_view->keys(QStringLiteral("Space"));
        QTRY_VERIFY(!this->m_view->openPopup());
        QVERIFY2(opener->hasActiveFocus(), qPrintable(focusedName()));
    }
    // The rows of a sheet opened by a click: its close by its `close` button and by Escape.
    static void addClickedSheetRows(const QString &qml, const QString &focused, const QString &open, const QString &close)
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::newRow("closed by its button") << qml << focused << open << close;
        QTest::newRow("closed by Escape") << qml << focused << open << QStringLiteral("Escape");
    }
    // With the focus in `focused`, the user wheels the page to its top and clicks `open`; as the
    // sheet closes (by a click on `close`, or by Escape), the focus is back in `focused` and the
    // page stays where the user scrolled it.
    void checkClickedSheetLeavesThePage(const QString &focused, const QString &open, const QString &close)
    {
        QQuickItem *control = this->shownControl(focused);
        QVERIFY2(control, qPrintable(focused));
        control->forceActiveFocus(Qt::TabFocusReason);
        this->m_view->window()->grabWindow();
        QQuickItem *page = this->pageOf(control);
        QVERIFY(page);
        const qreal top = page->property("originY").toReal();
        QVERIFY2(page->property("contentY").toReal() > top, "the focused control is at the page's top already");
        // The wheel's scrolling runs on after each notch.
        ViewHarness::waitUntil([&] {
            if (page->property("contentY").toReal() <= top)
                return !page->property("moving").toBool();
            this->m_view->wheel(page, -3);
            return false;
        });
        QCOMPARE(page->property("contentY").toReal(), top);
        QVERIFY(control->hasActiveFocus());
        this->m_view->tap(this->shownControl(open));
        QTRY_VERIFY(this->m_view->openPopup());
        if (close == QLatin1String("Escape"))
            this->m_view->keys(close);
        else
            this->m_view->tap(this->shownControl(close));
        QTRY_VERIFY(!this->m_view->openPopup());
        this->m_view->window()->grabWindow();
        QVERIFY2(control->hasActiveFocus(), qPrintable(this->focusedName()));
        QCOMPARE(page->property("contentY").toReal(), top);
    }
    // 发送验证码 pressed by a click (which leaves a button unfocused) or by keys, then the model's
    // `answer`: the focus is on `focused` after it.
    static void addSendCodeRows()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("focused");
        for (const QString &press : {QStringLiteral("click"), QStringLiteral("keys")}) {
            const QString unmoved = press == QLatin1String("click") ? "emailField" : "sendButton";
            QTest::addRow("%s, sent", qPrintable(press)) << press << "验证码已发送至邮箱" << "codeField";
            QTest::addRow("%s, address refused", qPrintable(press)) << press << "请输入有效邮箱" << unmoved;
            QTest::addRow("%s, send failed", qPrintable(press)) << press << "验证码发送失败,请联系运营" << unmoved;
        }
    }
    // On a login screen loaded with the address "a@b.cn", a row of addSendCodeRows: the focus moves
    // on to the code field once the code was sent, and only then, where the code is then typed.
    void checkSendCodeMovesOnOnceSent()
    {
        const QStringList fields{"emailField", "codeField", "sendButton"};
        if (FETCHED(QString, press) == QLatin1String("click")) {
            this->m_view->tap(this->item("sendButton"));
        } else {
            this->m_view->keys("Tab");
            this->m_view->keys("Tab");
            QCOMPARE(this->m_view->focusedAmong(fields), QString("sendButton"));
            this->m_view->keys("Space");
        }
        QVERIFY(model().calls.contains("sendVerifyCode(a@b.cn)"));
        model().set("loginMessage", FETCHED(QString, answer));
        QCOMPARE(this->m_view->focusedAmong(fields), FETCHED(QString, focused));
        if (FETCHED(QString, focused) == QLatin1String("codeField")) {
            this->m_view->keys("664466");
            QCOMPARE(this->m_view->root()->property("email").toString(), QString("a@b.cn"));
            QCOMPARE(this->m_view->root()->property("code").toString(), QString("664466"));
        }
    }
    // Where an edition's held-Space cases press: a card that opens its AA table sheet once shown,
    // the sheet's controls (as shownControl finds them), its status text (by path) with what
    // stands there before the table text, and a screen with a log report described "x".
    struct HeldSpacePlaces
    {
        QString aaSheet;
        QString heldStepper;
        QString addRow;
        QString deleteRow;
        QString status;
        QString statusPrefix;
        QString logReport;
        QString sendLog;
        QString descEditor;
    };
    // The table of checkHeldSpaceRow cases both editions share: 持有 + to the end of its range,
    // 加一行 at the seventh row, a row's 删除 and 上报日志.
    static void addHeldSpaceRows(const HeldSpacePlaces &at)
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QVariantMap>("state");
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("repeatsItself"); // a stepper's button
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QVariantMap>("shows"); // texts by their item's path ("status/bannerDetail")
        const QVariantMap oneRow{{"platform", "aa"},
                                 {"aaSquid", QVariantMap{{"hasTable", true}, {"multiplierTable", QVariantList{QVariant(QVariantList{13, 5})}}}}};
        QTest::newRow("持有 +") << at.aaSheet << oneRow << at.heldStepper << true << QStringList{}
                              << QVariantMap{{at.status, at.statusPrefix + "15条×5"}};
        QTest::newRow("加一行 at the seventh row")
            << at.aaSheet << aaTableState(7) << at.addRow << false << QStringList{}
            << QVariantMap{{at.status, at.statusPrefix + "2条×2 3条×3 4条×4 5条×5 6条×6 7条×7 8条×8 9条×8"}};
        QTest::newRow("a row's 删除") << at.aaSheet << aaTableState(3) << at.deleteRow << false << QStringList{}
                                     << QVariantMap{{at.status, at.statusPrefix + "3条×3 4条×4"}};
        QTest::newRow("上报日志") << at.logReport << QVariantMap{} << at.sendLog << false
                                << QStringList{"submitLogReport(x, 2026-12-15)"} << QVariantMap{{at.descEditor, "x"}};
    }
    // A row of a table of addHeldSpaceRows: its screen in its state, pages at rest and a sheet it
    // opens open, checked by checkHeldSpace.
    void checkHeldSpaceRow()
    {
        const QString qml = FETCHED(QString, qml);
        setState(FETCHED(QVariantMap, state));
        this->load(qml, 390, 844);
        if (QQuickItem *stack = this->item(QStringLiteral("vexStack")))
            QTRY_VERIFY(this->atRest(stack));
        if (qml.contains(QLatin1String("showAaTableSheet")))
            QTRY_VERIFY(this->m_view->openPopup());
        checkHeldSpace(FETCHED(QString, held), FETCHED(bool, repeatsItself), FETCHED(QStringList, calls),
                       FETCHED(QVariantMap, shows));
    }
    // Space held down on `held` (a control by name, or "name in container") while the keyboard
    // repeats it: the control acts as on one press, or, when it `repeatsItself`, steps until the
    // end of its range; nothing else is pressed (the model sees only `calls`, an open sheet
    // stays open); the screen `shows` each text, and the focus is in view.
    void checkHeldSpace(const QString &held, bool repeatsItself, const QStringList &calls, const QVariantMap &shows)
    {
        QQuickItem *control = shownControl(held);
        QVERIFY2(control, qPrintable(held));
        const bool inSheet = this->m_view->openPopup() != nullptr;
        control->forceActiveFocus(Qt::TabFocusReason);
        const QPointer<QQuickItem> pressed = control;
        // As long as a hand holds a key: the keyboard repeats it some forty times a second.
        this->m_view->holdKey(QStringLiteral("Space"), 40, [&] { return !repeatsItself || !pressed->isEnabled(); });
        QCOMPARE(model().calls, calls);
        QCOMPARE(this->m_view->openPopup() != nullptr, inSheet);
        for (auto it = shows.begin(); it != shows.end(); ++it)
            QCOMPARE(ViewHarness::text(shownAt(it.key())), it.value().toString());
        QCOMPARE(this->m_view->focusFault(), QString());
    }
    // The columns of a table of checkFieldKeepsItsKeys cases: the screen at a size, the field
    // (as shownControl finds it) and the key.
    static void addFieldKeyColumns()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
    }
    // With the focus in `field`, a key it leaves (Up on its first line, Down on its last, the
    // page keys) moves neither its page nor the focus, and the field stays in view.
    void checkFieldKeepsItsKeys(const QString &field, const QString &key)
    {
        QQuickItem *editor = shownControl(field);
        QVERIFY2(editor, qPrintable(field));
        editor->forceActiveFocus(Qt::TabFocusReason);
        // The caret where the key leaves the field: on its first line for Up and Page Up, on its
        // last for Down and Page Down.
        editor->setProperty("cursorPosition", key.endsWith(QLatin1String("Up")) ? 0 : editor->property("length").toInt());
        this->m_view->settle();
        QQuickItem *page = this->pageOf(editor);
        QVERIFY(page);
        QVERIFY(this->inView(editor, page));
        const qreal top = page->property("contentY").toReal();
        this->m_view->keys(key);
        QCOMPARE(page->property("contentY").toReal(), top);
        QVERIFY(editor->hasActiveFocus());
        QVERIFY(this->inView(editor, page));
    }
    // The control shown by that name; asked as "name in container", the first shown inside the
    // first shown container of that name ("increment in row_7").
    QQuickItem *shownControl(const QString &asked) const
    {
        const QStringList parts = asked.split(QLatin1String(" in "));
        return parts.size() == 1 ? this->shownItem(asked) : this->shownItem(parts[0], this->shownItem(parts[1]));
    }
    // The item at a path of object names from the outside in ("status/bannerDetail").
    QQuickItem *shownAt(const QString &path) const
    {
        QQuickItem *item = nullptr;
        for (const QString &step : path.split(QLatin1Char('/')))
            item = item ? ViewHarness::within(item, step) : this->m_view->shownItem(step);
        return item;
    }
    // The object name of the item that has the keyboard focus; its type when it has none. Asked
    // in the form "name in container" (a control of a table row), the object name of the
    // nearest item around it with the container's name prefix joins it ("decrement in row_7").
    QString focusedName(const QString &asked = {}) const
    {
        const QQuickItem *focused = this->m_view->window()->activeFocusItem();
        if (!focused)
            return QStringLiteral("nothing");
        const QString name = focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                                             : focused->objectName();
        const qsizetype in = asked.indexOf(QLatin1String(" in "));
        if (in < 0)
            return name;
        const QString prefix = asked.mid(in + 4).section(QLatin1Char('_'), 0, 0) + QLatin1Char('_');
        for (const QQuickItem *around = focused->parentItem(); around; around = around->parentItem()) {
            if (around->objectName().startsWith(prefix))
                return name + QLatin1String(" in ") + around->objectName();
        }
        return name;
    }

private:
    // The enabled buttons of the screen, loaded afresh in that state (the open sheet's or
    // menu's when `open` names the control that opens one).
    QList<QQuickItem *> buttonsOn(const QString &qml, const QVariantMap &state, const QString &open)
    {
        reset();
        setState(state);
        this->load(qml, 390, 844);
        if (!open.isEmpty()) {
            this->item(open)->forceActiveFocus(Qt::TabFocusReason);
            this->m_view->keys(QStringLiteral("Space"));
        }
        QQuickItem *scope = this->m_view->openPopup() ? this->m_view->openPopup() : this->m_view->window()->contentItem();
        QList<QQuickItem *> buttons;
        collectButtons(scope, buttons);
        m_fakes.model.calls.clear();
        m_fakes.hud.calls.clear();
        return buttons;
    }
    static void collectButtons(QQuickItem *item, QList<QQuickItem *> &found)
    {
        if (!ViewHarness::shown(item))
            return;
        // A link leaves the app for the system's browser.
        if (item->inherits("QQuickAbstractButton") && item->isEnabled() && item->objectName() != QLatin1String("supportLink"))
            found << item;
        for (QQuickItem *child : item->childItems())
            collectButtons(child, found);
    }
    // Whether what a press set moving has stopped: no page still sliding in or out, no popup
    // still opening or closing.
    bool settled() const { return itemsSettled(this->m_view->window()->contentItem()); }
    static bool itemsSettled(const QQuickItem *item)
    {
        if (item->inherits("QQuickStackView") && !ViewHarness::atRest(item))
            return false;
        if (item->inherits("QQuickPopupItem") && item->isVisible() && !item->parent()->property("opened").toBool())
            return false;
        const QList<QQuickItem *> children = item->childItems();
        return std::all_of(children.begin(), children.end(), [](const QQuickItem *child) { return itemsSettled(child); });
    }
    // What a press did: the calls, the system sheet, the popup and the texts on screen.
    QStringList effect()
    {
        QStringList seen = m_fakes.model.calls + m_fakes.hud.calls;
        seen << QStringLiteral("system sheet: %1").arg(BroadcastSheet::shared().isVisible());
        BroadcastSheet::shared().hide();
        seen << QStringLiteral("popup: %1").arg(this->m_view->openPopup() != nullptr);
        for (const QQuickItem *text : ViewHarness::shownTexts(this->m_view->window()->contentItem()))
            seen << ViewHarness::text(text);
        return seen;
    }

    QFont m_standardFont;
};

// A screen suite over the real application model and module "Tavrin", as the app runs them,
// on a fresh device (no settings of an earlier run).
template<class Harness>
class ModelScreenSuite : public ScreenSuite<Harness>
{
protected:
    void start() override
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tavrin"))
            .removeRecursively();
        QmlTypes::createAppModel(ModelFixture::services());
        this->startEngine();
    }
};
