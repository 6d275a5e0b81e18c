// Screens with statuses, changed step by step as the arguments say, at a desktop whose screen
// reader is on: prints the statuses announced in the turn of the last step as one line,
// "announced NAME...", and exits 0. What the app tells a reader is taken where the reader's
// side of Qt would get it (an update handler installed before the app's notices).
//
//   status_announcement_probe STEP... [-- STEP...]   (the steps after "--" are the ones reported)
//
// Steps: showNote, hideNote, renameNote, showPlain, pushPage, popPage, openSheet; otherWindow
// (another window of the app takes the keyboard, as the broadcast sheet does) and
// backFromOtherWindow (it closes and the screens' window is active again).

#include <ScreenReaderTree.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QTest>

#include <cstdio>

namespace {

QStringList g_announced;

void record(QAccessibleEvent *event)
{
    const QObject *object = event->object();
    if (object && event->type() == QAccessible::ObjectShow)
        g_announced << object->objectName();
}

// A page stack whose first page has a status that comes and goes and a text that is no status,
// a second page that comes with its own status, and a sheet with one.
const char *const screens = R"(import QtQuick
import QtQuick.Controls.Basic
Item {
    id: root
    width: 390; height: 844
    property bool noteShown: false
    property string noteWords: "录屏识别进行中"
    property bool plainShown: false
    component Status: Text {
        property bool accessibleStatus: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Column {
            Button { objectName: "firstButton"; text: "first"; focus: true }
            Status { objectName: "note"; visible: root.noteShown; text: root.noteWords }
            Text { objectName: "plain"; visible: root.plainShown; text: "plain"; Accessible.role: Accessible.StaticText }
        }
    }
    Component {
        id: secondPage
        Column {
            Button { text: "second" }
            Status { objectName: "pageNote"; text: "请调整牌桌" }
        }
    }
    Popup {
        id: sheet
        modal: true
        contentItem: Column {
            Button { text: "done" }
            Status { objectName: "sheetNote"; text: "还不能保存" }
        }
    }
    function showNote() { noteShown = true }
    function hideNote() { noteShown = false }
    function renameNote() { noteWords = "登录请求进行中" }
    function showPlain() { plainShown = true }
    function pushPage() { stack.push(secondPage, {}, StackView.Immediate); stack.currentItem.children[0].forceActiveFocus() }
    function popPage() { stack.pop(StackView.Immediate); stack.currentItem.children[0].forceActiveFocus() }
    function openSheet() { sheet.open(); sheet.contentItem.children[0].forceActiveFocus() }
}
)";

int fail(const QString &message)
{
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QAccessible::installUpdateHandler(record);
    ScreenReaderTree::install();
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 60000))
        return fail(QStringLiteral("the screen reader's side of Qt never came on"));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(screens, QUrl());
    QQuickWindow window;
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        return fail(component.errorString());
    root->setParent(&window);
    root->setParentItem(window.contentItem());
    window.resize(390, 844);
    window.show();
    window.requestActivate();
    auto *first = root->findChild<QQuickItem *>(QStringLiteral("firstButton"));
    first->forceActiveFocus();
    if (!QTest::qWaitFor([&] { return window.activeFocusItem() == first; }, 60000))
        return fail(QStringLiteral("the first page never took the focus"));
    // Every element met once, as a reader meets the screen it is on.
    for (QQuickItem *item : root->findChildren<QQuickItem *>())
        QAccessible::queryAccessibleInterface(item);

    QRasterWindow other;
    other.resize(200, 100);
    // Steps of the windows, else the screens' function of that name.
    const auto take = [&](const QString &step) {
        if (step == QLatin1String("otherWindow")) {
            other.show();
            other.requestActivate();
            return QTest::qWaitForWindowActive(&other, 60000);
        }
        if (step == QLatin1String("backFromOtherWindow")) {
            other.close();
            window.requestActivate();
            return QTest::qWaitForWindowActive(&window, 60000) && window.activeFocusItem() == first;
        }
        return QMetaObject::invokeMethod(root, qPrintable(step));
    };
    // Each step, waited for until its turn was told: the notices tell a turn's changes in a
    // call queued as the first change came, so a call queued after the step runs after them.
    const auto turn = [&](const QString &step) {
        g_announced.clear();
        if (!step.isEmpty() && !take(step))
            return false;
        bool told = false;
        QMetaObject::invokeMethod(&app, [&told] { told = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&told] { return told; }, 60000);
    };
    if (!turn({}))
        return fail(QStringLiteral("the first turn was never told"));
    QStringList reported;
    for (const QString &step : app.arguments().mid(1)) {
        if (step == QLatin1String("--")) {
            reported.clear();
            continue;
        }
        if (!turn(step))
            return fail(QStringLiteral("the step %1 failed or was never told").arg(step));
        reported << g_announced;
    }
    std::puts(qPrintable(QStringLiteral("announced ") + reported.join(QLatin1Char(' '))));
    return 0;
}
