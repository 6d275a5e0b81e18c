#include "DrawnFocus.h"
#include "TestPip.h"

#include <HUDPipViewController.h>
#include <PipWindow.h>
#include <RemoteHUD.h>
#include <TestClock.h>
#include <UserDefaults.h>

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

// A source item in an app window, a content view and the window controller under test.
struct WindowFixture
{
    WindowFixture()
        : controller(&source, &content, lifecycle)
    {
        appWindow.resize(200, 200);
    }
    void showSource()
    {
        source.setParentItem(appWindow.contentItem());
        appWindow.show();
    }

    TestLifecycle lifecycle;
    QQuickWindow appWindow;
    QQuickItem source;
    HUDPipViewController content;
    PipWindowController controller;
};

// Counts the times a window is asked to draw itself again.
struct RepaintCount : QObject
{
    explicit RepaintCount(QWindow &window) { window.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)
            ++count;
        return false;
    }
    int count = 0;
};

// Shows the controller's window and returns it.
static PipWindow &started(WindowFixture &f)
{
    QSignalSpy started(&f.controller, &PipController::didStart);
    f.controller.startPictureInPicture();
    started.wait(5000);
    return f.controller.window();
}

class TestPipWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void possibleFollowsTheSourceWindow();
    void startFailures_data();
    void startFailures();
    void startShowsAFloatingWindow();
    void heartbeatAloneDrawsNothing();
    void startsByItselfWhenTheAppLeaves_data();
    void startsByItselfWhenTheAppLeaves();
    void userCloseStops();
    void keyboardEntersAndLeaves_data();
    void keyboardEntersAndLeaves();
    void resizingKeepsTheAspectRatio();
    void sizesOutsideTheLimitsAreCorrected_data();
    void sizesOutsideTheLimitsAreCorrected();
    void dragMovesAndCornerResizes();
    void reopensWhereTheUserLeftIt();
    void keepsThePlaceOnceTheGeometrySettles();
    void closeButtonLeavesTheDotVisible_data();
    void closeButtonLeavesTheDotVisible();
    void keptPlaceOpensOnScreen_data();
    void keptPlaceOpensOnScreen();
    void sharedOverlayFromTheSourceItem();
};

// Every case starts as a first launch: no place kept from an earlier one.
void TestPipWindow::init()
{
    QFile::remove(PipWindow::placeFilePath());
}

void TestPipWindow::possibleFollowsTheSourceWindow()
{
    WindowFixture f;
    QSignalSpy possible(&f.controller, &PipController::possibleChanged);
    QVERIFY(!f.controller.isPictureInPicturePossible());
    f.source.setParentItem(f.appWindow.contentItem());
    QVERIFY(!f.controller.isPictureInPicturePossible()); // in a window, not yet shown
    f.appWindow.show();
    QVERIFY(f.controller.isPictureInPicturePossible());
    f.appWindow.hide();
    QVERIFY(!f.controller.isPictureInPicturePossible());
    QCOMPARE(possible.size(), 2);
    QCOMPARE(possible.at(0).at(0).toBool(), true);
    QCOMPARE(possible.at(1).at(0).toBool(), false);
}

void TestPipWindow::startFailures_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<AppState>("state");
    QTest::addColumn<int>("code");
    QTest::newRow("app inactive") << true << AppState::inactive << int(PipWindowController::notActiveError);
    QTest::newRow("app in the background") << true << AppState::background << int(PipWindowController::notActiveError);
    QTest::newRow("source not shown") << false << AppState::active << int(PipWindowController::notPossibleError);
}

void TestPipWindow::startFailures()
{
    QFETCH(bool, shown);
    QFETCH(AppState, state);
    QFETCH(int, code);

    WindowFixture f;
    if (shown)
        f.showSource();
    f.lifecycle.setState(state);
    QSignalSpy failed(&f.controller, &PipController::failedToStart);
    QSignalSpy started(&f.controller, &PipController::didStart);
    f.controller.startPictureInPicture();
    QCOMPARE(failed.size(), 0); // asynchronous
    QTRY_COMPARE(failed.size(), 1);
    const PipError error = failed.at(0).at(0).value<PipError>();
    QCOMPARE(error.code, code);
    QCOMPARE(error.domain, QString::fromLatin1(PipWindowController::errorDomain));
    QVERIFY(!error.localizedDescription.isEmpty());
    QCOMPARE(started.size(), 0);
    QVERIFY(!f.controller.window().isVisible());
}

void TestPipWindow::startShowsAFloatingWindow()
{
    WindowFixture f;
    f.showSource();
    QList<QSizeF> sizes;
    f.content.onLayout = [&](const QSizeF &size) { sizes.append(size); };
    QSignalSpy started(&f.controller, &PipController::didStart);
    QSignalSpy stopped(&f.controller, &PipController::didStop);

    f.controller.startPictureInPicture();
    QVERIFY(!f.controller.isPictureInPictureActive());
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(f.controller.isPictureInPictureActive());
    PipWindow &window = f.controller.window();
    QVERIFY(window.isVisible());
    const Qt::WindowFlags flags = window.flags();
    QVERIFY(flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window.size(), QSize(400, 300));
    QVERIFY(sizes.contains(QSizeF(400, 300)));
    QVERIFY(f.content.isHeartbeatRunning());

    f.controller.stopPictureInPicture();
    QVERIFY(window.isVisible());
    QTRY_COMPARE(stopped.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!f.controller.isPictureInPictureActive());
}

// The heartbeat pulses on (from 1 down to 0.999 and back each second) while nothing the overlay
// shows changes: its faint pixel stays the same in the window's 8-bit picture, so the window is
// not drawn again.
void TestPipWindow::heartbeatAloneDrawsNothing()
{
    WindowFixture f;
    f.showSource();
    PipWindow &window = started(f);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *heartbeat = f.content.findChild<QVariantAnimation *>();
    QVERIFY(heartbeat);
    QVERIFY(f.content.isHeartbeatRunning());
    QSignalSpy pulses(heartbeat, &QAbstractAnimation::currentLoopChanged);
    // What the start itself drew is done once a whole pulse has passed.
    QVERIFY2(pulses.wait(20000), "the heartbeat's first pulse");
    const RepaintCount repaints(window);
    qreal faintest = 1;
    connect(heartbeat, &QVariantAnimation::valueChanged, &window,
            [&] { faintest = std::min(faintest, f.content.heartbeatOpacity()); });
    QTRY_VERIFY2_WITH_TIMEOUT(pulses.size() >= 3, "two more pulses of the heartbeat", 60000);
    QCOMPARE(repaints.count, 0);
    QVERIFY(f.content.isHeartbeatRunning());
    QVERIFY2(faintest < 0.9995 && faintest >= 0.999, qPrintable(QString::number(faintest, 'f', 5)));
}

void TestPipWindow::startsByItselfWhenTheAppLeaves_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("not allowed") << false;
}

void TestPipWindow::startsByItselfWhenTheAppLeaves()
{
    QFETCH(bool, allowed);
    WindowFixture f;
    f.showSource();
    f.controller.setCanStartPictureInPictureAutomaticallyFromInline(allowed);
    QSignalSpy started(&f.controller, &PipController::didStart);
    QSignalSpy failed(&f.controller, &PipController::failedToStart);
    f.lifecycle.setState(AppState::background);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(started.size(), allowed ? 1 : 0);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(f.controller.window().isVisible(), allowed);
}

void TestPipWindow::userCloseStops()
{
    WindowFixture f;
    f.showSource();
    QSignalSpy started(&f.controller, &PipController::didStart);
    QSignalSpy stopped(&f.controller, &PipController::didStop);
    f.controller.startPictureInPicture();
    QTRY_COMPARE(started.size(), 1);

    f.controller.window().close();
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!f.controller.window().isVisible());
    QVERIFY(!f.controller.isPictureInPictureActive());

    // The close button at the top-left corner does the same.
    f.controller.startPictureInPicture();
    QTRY_COMPARE(started.size(), 2);
    QTest::mouseClick(&f.controller.window(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(stopped.size(), 2);
    QVERIFY(!f.controller.window().isVisible());
}

// F6 in the app's window gives the overlay the keyboard focus, its element focused as a reader
// reads it and its edge marked as a sighted user sees it; F6 or Escape there gives it back, and
// the overlay takes no focus by itself again.
// Each key acts as it is let go, when a reader has had all of it.
void TestPipWindow::keyboardEntersAndLeaves_data()
{
    QTest::addColumn<int>("leaveKey");
    QTest::newRow("F6") << int(Qt::Key_F6);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestPipWindow::keyboardEntersAndLeaves()
{
    QFETCH(int, leaveKey);
    WindowFixture f;
    f.showSource();
    PipWindow &window = started(f);
    f.appWindow.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &f.appWindow);
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&window)->child(0);
    QVERIFY(shown->state().focusable);
    QVERIFY(!shown->state().focused);

    QTest::keyPress(&f.appWindow, Qt::Key_F6);
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::focusWindow(), &f.appWindow);
    QTest::keyRelease(&f.appWindow, Qt::Key_F6);
    QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
    QVERIFY(shown->state().focused);
    // While it has the keyboard, its edge says so.
    const QColor mark = QColor::fromRgb(PipWindow::keyboardMarkColor);
    QTRY_VERIFY2(DrawnFocus::edgeMarked(DrawnFocus::picture(window), mark), "no keyboard mark on the overlay's edge");

    QTest::keyPress(&window, Qt::Key(leaveKey));
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::focusWindow(), &window);
    QTest::keyRelease(&window, Qt::Key(leaveKey));
    QTRY_COMPARE(QGuiApplication::focusWindow(), &f.appWindow);
    QVERIFY(!shown->state().focused);
    QTRY_VERIFY2(!DrawnFocus::edgeMarked(DrawnFocus::picture(window), mark), "the keyboard mark stayed after the keyboard left");
    QVERIFY(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(window.isVisible());
}

void TestPipWindow::resizingKeepsTheAspectRatio()
{
    WindowFixture f;
    f.showSource();
    QList<QSizeF> sizes;
    f.content.onLayout = [&](const QSizeF &size) { sizes.append(size); };
    QSignalSpy started(&f.controller, &PipController::didStart);
    f.controller.startPictureInPicture();
    QTRY_COMPARE(started.size(), 1);
    PipWindow &window = f.controller.window();

    window.resizeToWidth(160);
    QTRY_COMPARE(window.size(), QSize(160, 120));
    QTRY_COMPARE(sizes.last(), QSizeF(160, 120)); // below the 170-point mark
    window.resizeToWidth(10);
    QTRY_COMPARE(window.size(), QSize(120, 90));
    window.resizeToWidth(5000);
    QTRY_COMPARE(window.size(), QSize(800, 600));

    // A layout change takes the new aspect ratio at the same scale.
    f.content.setLayoutMode(PipLayout::strip);
    QTRY_COMPARE(window.size(), QSize(840, 70));
    QTRY_COMPARE(sizes.last(), QSizeF(840, 70));
    window.resizeToWidth(0);
    QTRY_COMPARE(window.size(), QSize(336, 28));
}

void TestPipWindow::sizesOutsideTheLimitsAreCorrected_data()
{
    QTest::addColumn<PipLayout>("layout");
    QTest::addColumn<QSize>("given");
    QTest::addColumn<QSize>("corrected");
    QTest::newRow("block far too small") << PipLayout::block << QSize(50, 40) << QSize(120, 90);
    QTest::newRow("block too large") << PipLayout::block << QSize(2000, 1000) << QSize(800, 600);
    QTest::newRow("block wide and too low") << PipLayout::block << QSize(500, 60) << QSize(500, 90);
    QTest::newRow("strip far too small") << PipLayout::strip << QSize(50, 40) << QSize(336, 40);
    QTest::newRow("strip too low") << PipLayout::strip << QSize(400, 10) << QSize(400, 28);
}

// The window tells the window system its limits, the same as its own resizing keeps (each side
// on its own: the window manager may choose another aspect ratio); a size given outside them
// anyway, by a window manager that ignores them, is corrected, and the content is laid out at
// the corrected size.
void TestPipWindow::sizesOutsideTheLimitsAreCorrected()
{
    QFETCH(PipLayout, layout);
    QFETCH(QSize, given);
    QFETCH(QSize, corrected);
    WindowFixture f;
    f.content.setLayoutMode(layout);
    f.showSource();
    QSizeF laidOut;
    f.content.onLayout = [&](const QSizeF &size) { laidOut = size; };
    PipWindow &window = started(f);
    QCOMPARE(window.size(), pipPreferredContentSize(layout).toSize());
    QCOMPARE(window.minimumSize(), pipMinimumContentSize(layout).toSize());
    QCOMPARE(window.maximumSize(), 2 * pipPreferredContentSize(layout).toSize());

    window.resize(given); // as the platform reports a size the window manager chose
    QTRY_COMPARE(window.size(), corrected);
    QTRY_COMPARE(laidOut, QSizeF(corrected));
}

void TestPipWindow::dragMovesAndCornerResizes()
{
    WindowFixture f;
    f.showSource();
    QSignalSpy started(&f.controller, &PipController::didStart);
    f.controller.startPictureInPicture();
    QTRY_COMPARE(started.size(), 1);
    PipWindow &window = f.controller.window();
    window.setPosition(100, 100);
    QTRY_COMPARE(window.position(), QPoint(100, 100));

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(&window, QPoint(250, 170));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(200, 150)); // where the pointer is now
    QTRY_COMPARE(window.position(), QPoint(150, 120));
    QCOMPARE(window.size(), QSize(400, 300));

    // The bottom-right corner resizes with the top-left corner fixed.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(395, 295));
    QTest::mouseMove(&window, QPoint(295, 220));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(295, 220));
    QTRY_COMPARE(window.size(), QSize(300, 225));
    QCOMPARE(window.position(), QPoint(150, 120));
}

// Moved and shrunk by the user, closed: the next window (as after a new launch) opens at that
// size and place.
void TestPipWindow::reopensWhereTheUserLeftIt()
{
    QRect left;
    {
        WindowFixture f;
        f.showSource();
        PipWindow &window = started(f);
        QCOMPARE(window.size(), QSize(400, 300));
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(395, 295));
        QTest::mouseMove(&window, QPoint(181, 135));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(181, 135));
        QTRY_COMPARE(window.size(), QSize(186, 140));
        const QPoint before = window.position();
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(90, 70));
        QTest::mouseMove(&window, QPoint(40, 100));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(90, 70)); // where the pointer is now
        QTRY_COMPARE(window.position(), before + QPoint(-50, 30));
        left = window.geometry();
        window.close();
        QVERIFY(!window.isVisible());
    }
    WindowFixture f;
    f.showSource();
    PipWindow &window = started(f);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), left);
    QCOMPARE(window.size(), QSize(186, 140));
}

// The kept place as numbers: x, y, scale of the preferred width, of the preferred height.
static QList<double> keptPlace()
{
    const QVariantMap kept = UserDefaults(PipWindow::placeFilePath()).dictionary(QStringLiteral("place")).value_or(QVariantMap());
    QList<double> numbers;
    for (const char *key : {"x", "y", "scale", "heightScale"})
        numbers << kept.value(QString::fromLatin1(key), qQNaN()).toDouble();
    return numbers;
}

// The window manager moves and resizes the window without passing through its handlers (here
// the geometry is set directly, as the platform reports a move): the place is kept once the
// geometry has been still for the settle time, at the aspect ratio the window was given. A
// place still settling when the window goes away is kept then.
void TestPipWindow::keepsThePlaceOnceTheGeometrySettles()
{
    struct SharedTestClock
    {
        SharedTestClock() { Clock::setShared(&clock); }
        ~SharedTestClock() { Clock::setShared(nullptr); }
        TestClock clock;
    } shared;
    TestClock &clock = shared.clock;
    const double settle = PipWindow::placeSettleSeconds;
    {
        WindowFixture f;
        f.showSource();
        PipWindow &window = started(f);
        clock.advance(settle); // the first place, as it opened
        const QList<double> first = keptPlace();
        QCOMPARE(first.mid(2), QList<double>({1.0, 1.0}));

        // The platform reports each change as a window system event.
        const auto moved = [&](const QRect &to) {
            window.setGeometry(to);
            QCoreApplication::processEvents();
            QCOMPARE(window.geometry(), to);
        };
        moved(QRect(150, 120, 300, 300));
        clock.advance(settle * 0.8);
        QCOMPARE(keptPlace(), first);
        moved(QRect(160, 130, 300, 300)); // still moving: the wait starts again
        clock.advance(settle * 0.8);
        QCOMPARE(keptPlace(), first);
        clock.advance(settle * 0.4);
        QCOMPARE(keptPlace(), QList<double>({160, 130, 0.75, 1.0}));

        moved(QRect(200, 100, 300, 300));
    }
    QCOMPARE(keptPlace(), QList<double>({200, 100, 0.75, 1.0}));
    WindowFixture f;
    f.showSource();
    QCOMPARE(started(f).geometry(), QRect(200, 100, 300, 300));
}

void TestPipWindow::closeButtonLeavesTheDotVisible_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smallest") << QSize(120, 90);
    QTest::newRow("below the 170-point mark") << QSize(160, 120);
    QTest::newRow("preferred") << QSize(400, 300);
    QTest::newRow("largest") << QSize(800, 600);
    QTest::newRow("made wide by the window manager") << QSize(400, 120);
    QTest::newRow("made tall by the window manager") << QSize(150, 300);
}

// The close button shown while the pointer is over the window never covers the state dot.
void TestPipWindow::closeButtonLeavesTheDotVisible()
{
    QFETCH(QSize, size);
    WindowFixture f;
    f.showSource();
    QSizeF laidOut;
    f.content.onLayout = [&](const QSizeF &size) { laidOut = size; };
    PipWindow &window = started(f);
    window.resize(size);
    QTRY_COMPARE(laidOut, QSizeF(size));
    const QRectF button = window.closeButtonRect();
    const QRectF dot = f.content.dot().frame;
    QVERIFY(!dot.isEmpty());
    QVERIFY2(!button.intersects(dot), qPrintable(QStringLiteral("button %1,%2 %3×%3, dot %4,%5 %6×%6")
                                                     .arg(button.x()).arg(button.y()).arg(button.width())
                                                     .arg(dot.x()).arg(dot.y()).arg(dot.width())));
    QVERIFY(button.width() >= 8);
    QVERIFY(QRectF(QPointF(), QSizeF(size)).contains(button));
}

void TestPipWindow::keptPlaceOpensOnScreen_data()
{
    QTest::addColumn<QVariantMap>("kept");
    QTest::addColumn<QRect>("opens");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint firstPlace(screen.right() - 400 - 16, screen.top() + 16);
    QTest::newRow("beyond the bottom-right corner")
        << QVariantMap{{"x", 5000}, {"y", 5000}, {"scale", 0.5}}
        << QRect(screen.right() + 1 - 200, screen.bottom() + 1 - 150, 200, 150);
    QTest::newRow("above and left of the screen")
        << QVariantMap{{"x", -900}, {"y", -50}, {"scale", 1.0}} << QRect(screen.topLeft(), QSize(400, 300));
    QTest::newRow("larger than allowed, below the screen")
        << QVariantMap{{"x", 10}, {"y", 5000}, {"scale", 9.0}}
        << QRect(screen.left(), screen.bottom() + 1 - 600, 800, 600);
    QTest::newRow("not numbers") << QVariantMap{{"x", "left"}, {"y", "top"}, {"scale", "big"}, {"heightScale", "tall"}}
                                 << QRect(firstPlace, QSize(400, 300));
    QTest::newRow("another aspect ratio") << QVariantMap{{"x", 40}, {"y", 50}, {"scale", 0.75}, {"heightScale", 1.0}}
                                          << QRect(40, 50, 300, 300);
    QTest::newRow("far too small, kept by an earlier version")
        << QVariantMap{{"x", 40}, {"y", 50}, {"scale", 0.125}, {"heightScale", 40 / 300.0}} << QRect(40, 50, 120, 90);
    QTest::newRow("far too tall, below the screen") << QVariantMap{{"x", 40}, {"y", 5000}, {"scale", 0.5}, {"heightScale", 50.0}}
                                                    << QRect(40, screen.bottom() + 1 - 600, 200, 600);
}

// A kept place that no screen shows any more (another monitor, a smaller screen) or a kept
// value that makes no sense still opens the window wholly on the screen.
void TestPipWindow::keptPlaceOpensOnScreen()
{
    QFETCH(QVariantMap, kept);
    QFETCH(QRect, opens);
    QVERIFY(UserDefaults(PipWindow::placeFilePath()).set(QStringLiteral("place"), kept));
    WindowFixture f;
    f.showSource();
    PipWindow &window = started(f);
    QVERIFY(window.isVisible());
    QCOMPARE(window.geometry(), opens);
}

void TestPipWindow::sharedOverlayFromTheSourceItem()
{
    QQuickWindow appWindow;
    appWindow.resize(300, 300);
    auto *source = new PipSource(appWindow.contentItem());
    static_cast<QQmlParserStatus *>(source)->componentComplete();
    RemoteHUD &hud = RemoteHUD::shared();
    QVERIFY(hud.controller());
    QVERIFY(!hud.controller()->isPictureInPicturePossible());

    appWindow.show();
    appWindow.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&appWindow));
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    QVERIFY(hud.controller()->isPictureInPicturePossible());

    QList<bool> changes;
    hud.onActiveChange = [&](bool active) { changes.append(active); };
    hud.open();
    QTRY_VERIFY(hud.isActive());
    QCOMPARE(changes, QList<bool>({true}));
    QCOMPARE(hud.contentSize(), QSizeF(400, 300));

    // The stop request falls inside the debounce window: the back-off issues it.
    TestClock clock(0, Clock::shared().uptime());
    Clock::setShared(&clock);
    hud.stop();
    QCoreApplication::processEvents();
    QVERIFY(hud.isActive());
    clock.advance(2);
    QTRY_VERIFY(!hud.isActive());
    Clock::setShared(nullptr);
    QCOMPARE(changes, QList<bool>({true, false}));
    hud.onActiveChange = nullptr;
}

QTEST_MAIN(TestPipWindow)
#include "tst_pipwindow.moc"
