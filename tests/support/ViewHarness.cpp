/*
 * Drives QML screens in an offscreen QQuickWindow for tests. load() and loadFile() build a
 * component, and place() parents its root under the window's content item, shows the window and
 * settles the event loop. The finders walk the item and object trees by objectName. The input
 * helpers lay out with grabWindow() before mapping an item's centre to scene coordinates, and
 * settle after each event. keyboardFaults() presses Tab through the focus chain, checks each stop
 * with focusFault(), then compares the order of the stops with the layout and lists controls that
 * Tab never reaches.
 */
#include "ViewHarness.h"

#include <ScreenReaderTree.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QWheelEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <optional>
#include <utility>

ViewHarness::ViewHarness(QQmlEngine &engine) : m_engine(engine), m_window(std::make_unique<QQuickWindow>()) {}

ViewHarness::~ViewHarness()
{
    // The root goes before the focus keeper and the window, and flushing deferred deletes
    // afterwards leaves no queued deletion that could reach the destroyed window.
    delete m_root;
    m_focusKeeper.reset();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem *ViewHarness::load(const QString &qml, int width, int height)
{
    QQmlComponent component(&m_engine);
    // The given QML gets three imports in front; the qrc URL gives the component a base for
    // relative imports and a .qml file name in warnings, which failOnQmlWarnings() matches.
    component.setData(QStringLiteral("import QtQuick\nimport Tavrin\nimport Tavrin.Views\n").toUtf8() + qml.toUtf8(),
                      QUrl(QStringLiteral("qrc:/tests/views/Harness.qml")));
    return place(component, width, height);
}

QQuickItem *ViewHarness::loadFile(const QString &path, int width, int height)
{
    QQmlComponent component(&m_engine, QUrl::fromLocalFile(path));
    return place(component, width, height);
}

void ViewHarness::failOnQmlWarnings()
{
    // Only inside a running test function: any warning naming a .qml file and line then fails that
    // test.
    if (QTest::currentTestFunction())
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
}

void ViewHarness::keepFocus()
{
    // Created once per harness; later loads reuse it.
    if (m_focusKeeper)
        return;
    QQmlComponent keeper(&m_engine);
    keeper.setData("import Tavrin.Views\nFocusKeeper {}", QUrl(QStringLiteral("qrc:/tests/views/FocusKeeper.qml")));
    m_focusKeeper.reset(keeper.create());
    // The keeper is handed the window through its `window` property.
    m_focusKeeper->setProperty("window", QVariant::fromValue(m_window.get()));
}

QQuickItem *ViewHarness::place(QQmlComponent &component, int width, int height)
{
    ScreenReaderTree::install(); // as the app does
    failOnQmlWarnings();
    m_window->resize(width, height);
    QObject *object = component.create();
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    m_root = qobject_cast<QQuickItem *>(object);
    // Parented under the content item so the root is drawn and receives input in this window.
    m_root->setParentItem(m_window->contentItem());
    keepFocus();
    // The root takes the same size as the window.
    m_root->setSize(QSizeF(width, height));
    m_window->show();
    // Waits for exposure so grabs and input reach a window that really renders; waitUntil() aborts
    // the run after waitBoundMs.
    waitUntil([this] { return m_window->isExposed(); });
    settle();
    return m_root;
}

// Depth first, visual children before QObject children, and the first match wins; an object in
// both lists may be visited twice, with the same result.
static QObject *findIn(QObject *object, const QString &name)
{
    if (!object)
        return nullptr;
    if (object->objectName() == name)
        return object;
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findIn(child, name))
                return found;
    }
    for (QObject *child : object->children())
        if (QObject *found = findIn(child, name))
            return found;
    return nullptr;
}

QObject *ViewHarness::find(const QString &objectName) const
{
    // Starts at the content item's parent when it has one, so items beside the content item are
    // searched too.
    return findIn(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem(),
                  objectName);
}

// Looks below `root` but never at `root` itself, QObject children before visual children; a match
// that is not a QQuickItem gives nullptr instead of searching on.
QQuickItem *ViewHarness::within(QObject *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    for (QObject *child : root->children())
        if (QObject *found = findIn(child, objectName))
            return qobject_cast<QQuickItem *>(found);
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findIn(child, objectName))
                return qobject_cast<QQuickItem *>(found);
    return nullptr;
}

// Visual tree only; every match, in depth-first order.
static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found << item;
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

QList<QQuickItem *> ViewHarness::all(const QString &objectName) const
{
    QList<QQuickItem *> found;
    collect(m_window->contentItem(), objectName, found);
    return found;
}

QQuickItem *ViewHarness::shownItem(const QString &objectName, const QQuickItem *within) const
{
    // `within` itself never matches, since isAncestorOf() is false for the item itself.
    for (QQuickItem *candidate : all(objectName))
        if (shown(candidate) && (!within || within->isAncestorOf(candidate)))
            return candidate;
    return nullptr;
}

QVariant ViewHarness::attached(QObject *object, const QString &name)
{
    // Read in the object's QML context so a name that needs QML lookup, such as an attached
    // property, resolves.
    return QQmlProperty(object, name, qmlContext(object)).read();
}

bool ViewHarness::shown(const QQuickItem *item)
{
    // isVisible() already accounts for hidden ancestors; only the item's own opacity is checked,
    // not that of its ancestors.
    return item && item->isVisible() && item->opacity() > 0;
}

QList<QQuickItem *> ViewHarness::shownTexts(QQuickItem *item)
{
    // A hidden item prunes its whole subtree.
    if (!shown(item))
        return {};
    QList<QQuickItem *> texts;
    if (item->inherits("QQuickText"))
        texts << item;
    for (QQuickItem *child : item->childItems())
        texts << shownTexts(child);
    return texts;
}

static QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(QPointF(0, 0), item->size()));
}

QList<QQuickItem *> ViewHarness::shownTextsInReadingOrder(QQuickItem *item)
{
    QList<QQuickItem *> texts = shownTexts(item);
    std::sort(texts.begin(), texts.end(), [](const QQuickItem *a, const QQuickItem *b) {
        const QRectF ra = sceneRect(a), rb = sceneRect(b);
        // Two texts share a line when their vertical spans overlap, e.g. tops 0 and 10 with
        // bottoms 20 and 30; on a line they sort left to right, otherwise top down.
        const bool sameLine = ra.top() < rb.bottom() && rb.top() < ra.bottom();
        return sameLine ? ra.left() < rb.left() : ra.top() < rb.top();
    });
    return texts;
}

QStringList ViewHarness::textLayoutFaults(QQuickItem *box)
{
    QStringList faults;
    const QList<QQuickItem *> texts = shownTexts(box);
    // Each text must lie inside the box, and each pair of texts is tested once for overlap.
    for (qsizetype a = 0; a < texts.size(); ++a) {
        if (!sceneRect(box).contains(sceneRect(texts[a])))
            faults << QStringLiteral("\"%1\" leaves its box").arg(text(texts[a]));
        for (qsizetype b = a + 1; b < texts.size(); ++b)
            if (sceneRect(texts[a]).intersects(sceneRect(texts[b])))
                faults << QStringLiteral("\"%1\" overlaps \"%2\"").arg(text(texts[a]), text(texts[b]));
    }
    return faults;
}

bool ViewHarness::readsMarkup(const QQuickItem *text)
{
    for (const QMetaObject *type = text->metaObject(); type; type = type->superClass()) {
        // A type whose class name starts with Symbol_QMLTYPE_ counts as plain text whatever its
        // textFormat; otherwise any format other than PlainText counts as reading markup.
        if (QByteArray(type->className()).startsWith("Symbol_QMLTYPE_"))
            return false;
    }
    return text->property("textFormat").toInt() != Qt::PlainText;
}

void ViewHarness::tap(QQuickItem *item)
{
    if (!item)
        return;
    // Lay out what earlier taps changed first (a synchronous frame polishes every item), so
    // the tap lands where the item really is now.
    m_window->grabWindow();
    // The item's centre, in window coordinates.
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
    settle();
}

void ViewHarness::wheel(QQuickItem *item, int notches)
{
    if (!item)
        return;
    m_window->grabWindow();
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // One notch is an angle delta of 120; the negative sign turns the wheel towards the user.
    QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A scroll frame tells a turn from the one before by the time between them, as a mouse's
    // events carry it.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    event.setTimestamp(ulong(clock.elapsed()));
    QCoreApplication::sendEvent(m_window.get(), &event);
    settle();
}

void ViewHarness::holdUntil(QQuickItem *item, const std::function<bool()> &done)
{
    // Unlike tap(), this does not lay out first and does not check for a null item; the press and
    // the release land on the same point.
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, at);
    waitUntil(done);
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, at);
}

void ViewHarness::waitUntil(const std::function<bool()> &condition, std::source_location step)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        // qFatal ends the whole test run, naming the caller's file and line taken from the default
        // source_location.
        if (waited.hasExpired(waitBoundMs))
            qFatal("waited %d s in vain at %s:%u", waitBoundMs / 1000, step.file_name(), unsigned(step.line()));
        QTest::qWait(10);
    }
}

void ViewHarness::settle()
{
    // Three rounds let events posted by handlers in one round be delivered in the next; deferred
    // deletions are sent explicitly so deleteLater() takes effect.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A key by its name in ViewHarness::keys, with its modifiers.
static std::optional<std::pair<Qt::Key, Qt::KeyboardModifiers>> namedKey(const QString &name)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named{
        {QStringLiteral("Tab"), {Qt::Key_Tab, Qt::NoModifier}},
        {QStringLiteral("Backtab"), {Qt::Key_Backtab, Qt::ShiftModifier}},
        {QStringLiteral("Return"), {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("Space"), {Qt::Key_Space, Qt::NoModifier}},
        {QStringLiteral("Shift+Space"), {Qt::Key_Space, Qt::ShiftModifier}},
        {QStringLiteral("Escape"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("Up"), {Qt::Key_Up, Qt::NoModifier}},
        {QStringLiteral("Down"), {Qt::Key_Down, Qt::NoModifier}},
        {QStringLiteral("Page Up"), {Qt::Key_PageUp, Qt::NoModifier}},
        {QStringLiteral("Page Down"), {Qt::Key_PageDown, Qt::NoModifier}},
        {QStringLiteral("Home"), {Qt::Key_Home, Qt::NoModifier}},
        {QStringLiteral("End"), {Qt::Key_End, Qt::NoModifier}},
    };
    const auto key = named.constFind(name);
    return key == named.constEnd() ? std::nullopt : std::optional(*key);
}

void ViewHarness::keys(const QString &keys)
{
    QWindow *window = m_window.get();
    // The whole string is tried as a key name first; otherwise each character is clicked as its
    // Latin-1 key, so "Tab" is one key and "abc" is three.
    if (const auto key = namedKey(keys))
        QTest::keyClick(window, key->first, key->second);
    else
        for (const QChar c : keys)
            QTest::keyClick(window, c.toLatin1());
    settle();
}

void ViewHarness::holdKey(const QString &key, int repeats, const std::function<bool()> &until)
{
    // value() throws std::bad_optional_access for a name that namedKey() does not know.
    const auto [code, modifiers] = namedKey(key).value();
    const QString text = QString(QLatin1Char(QTest::keyToAscii(code)));
    QWindow *window = m_window.get();
    // Press, an optional wait, then `repeats` auto-repeat release/press pairs, then the final
    // release; repeats 2 sends six events in all.
    QTest::simulateEvent(window, true, code, modifiers, text, false);
    settle();
    if (until)
        waitUntil(until);
    for (int i = 0; i < repeats; ++i) {
        QTest::simulateEvent(window, false, code, modifiers, text, true);
        QTest::simulateEvent(window, true, code, modifiers, text, true);
        settle();
    }
    QTest::simulateEvent(window, false, code, modifiers, text, false);
    settle();
}

QString ViewHarness::focusedAmong(const QStringList &names) const
{
    QQuickItem *focused = m_window->activeFocusItem();
    for (const QString &name : names) {
        QQuickItem *candidate = item(name);
        // The first name, in list order, whose item is the focused item or contains it; an empty
        // string when none does or nothing has the focus.
        if (candidate && focused && (candidate == focused || candidate->isAncestorOf(focused)))
            return name;
    }
    return {};
}

namespace {
// What a keyboard user can reach: buttons (switches, rows, …) and text fields, shown and
// enabled. Read-only text (a sentence with links) is no field.
bool isControl(const QQuickItem *item)
{
    // A text input or edit counts only when not read-only; opacity up to 0.05 counts as invisible.
    const bool field = (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        && !item->property("readOnly").toBool();
    return item->isVisible() && item->isEnabled() && item->opacity() > 0.05
        && (item->inherits("QQuickAbstractButton") || field);
}

void collectControls(QQuickItem *item, QList<QQuickItem *> &found)
{
    // A hidden item prunes its subtree.
    if (!item->isVisible())
        return;
    if (isControl(item))
        found << item;
    for (QQuickItem *child : item->childItems())
        collectControls(child, found);
}

// Where the item sits in its screen's layout, as if every scroll frame around it were at the
// top: the reading order does not change with the scrolling.
QRectF laidOut(const QQuickItem *item)
{
    QRectF rect = item->mapRectToScene(QRectF(QPointF(0, 0), item->size()));
    // Adds back the contentX and contentY of every Flickable around the item, undoing their
    // scrolling.
    for (const QQuickItem *frame = item->parentItem(); frame; frame = frame->parentItem())
        if (frame->inherits("QQuickFlickable"))
            rect.translate(frame->property("contentX").toReal(), frame->property("contentY").toReal());
    return rect;
}

// Where `item` sits for the reading order beside `other`: within the scroll frames they share,
// where it is laid out; inside a frame of its own (a page's content beside a fixed bar), where
// that frame is.
QRectF readingPlace(const QQuickItem *item, const QQuickItem *other)
{
    const QQuickItem *ownFrame = nullptr;
    // Ends at the outermost Flickable around `item` that does not also hold `other`.
    for (const QQuickItem *frame = item->parentItem(); frame; frame = frame->parentItem())
        if (frame->inherits("QQuickFlickable") && !frame->isAncestorOf(other))
            ownFrame = frame;
    return laidOut(ownFrame ? ownFrame : item);
}

// What shows the focused item's focus: a focus ring of its own or of the control it is part
// of, or the item itself (the focused look of the field chrome around it, a menu's highlight);
// nullptr when nothing does.
const QQuickItem *focusShownBy(const QQuickItem *item)
{
    if (item->inherits("QQuickMenuItem") && item->property("highlighted").toBool())
        return item;
    // Looks at the item and at most four of its ancestors: first their focused or editing flag,
    // then a visible focusRing among their children or in their background.
    for (int level = 0; item && level < 5; ++level, item = item->parentItem()) {
        if (item->property("focused").toBool() || item->property("editing").toBool())
            return item;
        for (const QQuickItem *child : item->childItems())
            if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
                return child;
        // A control's ring is drawn in its background.
        if (const auto *background = item->property("background").value<QQuickItem *>())
            for (const QQuickItem *child : background->childItems())
                if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
                    return child;
    }
    return nullptr;
}

QString describe(const QQuickItem *item)
{
    const QString text = item->property("text").toString();
    // The class name stands in when there is no objectName; the text is cut to 24 characters.
    return QStringLiteral("%1 \"%2\"").arg(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                                        : item->objectName(),
                                            text.left(24));
}
} // namespace

QString ViewHarness::focusFault() const
{
    m_window->grabWindow(); // lay out, as a frame on screen would
    const QQuickItem *focused = m_window->activeFocusItem();
    if (!focused)
        return QStringLiteral("nothing has the focus");
    const QRectF screen(QPointF(0, 0), m_window->size());
    const QRectF at = focused->mapRectToScene(QRectF(QPointF(0, 0), focused->size()));
    // The focused rectangle is shrunk by 1 px on each side, so an item whose edge touches the
    // window's edge still counts as on screen.
    if (!screen.contains(at.adjusted(1, 1, -1, -1)))
        return QStringLiteral("%1 has the focus off screen").arg(describe(focused));
    const QQuickItem *shownBy = focusShownBy(focused);
    if (!shownBy)
        return QStringLiteral("%1 shows no focus").arg(describe(focused));
    // The focus indicator, unlike the item, must lie fully inside the window.
    if (!screen.contains(shownBy->mapRectToScene(QRectF(QPointF(0, 0), shownBy->size()))))
        return QStringLiteral("%1 shows its focus cut off by the window's edge").arg(describe(focused));
    return {};
}

QStringList ViewHarness::keyboardFaults()
{
    QStringList faults;
    QList<QQuickItem *> chain;
    // From the control that has the focus already (a screen that opens with it in a field).
    if (QQuickItem *focused = m_window->activeFocusItem(); focused && isControl(focused)) {
        chain << focused;
        if (const QString fault = focusFault(); !fault.isEmpty())
            faults << fault;
    }
    // At most 200 presses; the walk stops when the focus is lost or comes back to the first stop
    // in the chain.
    for (int presses = 0; presses < 200; ++presses) {
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        settle();
        QQuickItem *focused = m_window->activeFocusItem();
        if (!focused || (!chain.isEmpty() && focused == chain.first()))
            break;
        if (!isControl(focused)) {
            faults << QStringLiteral("Tab gives the focus to %1, which is no control").arg(describe(focused));
            break;
        }
        chain << focused;
        if (const QString fault = focusFault(); !fault.isEmpty())
            faults << fault;
    }
    // In the order from the first control, where a walk from the top starts.
    QQuickItem *scope = openPopup() ? openPopup() : m_window->contentItem();
    // Rotates the chain to begin at the scope's first focus item; an index of -1 or 0 leaves it as
    // it is.
    if (const qsizetype first = chain.indexOf(scope->nextItemInFocusChain(true)); first > 0)
        std::rotate(chain.begin(), chain.begin() + first, chain.end());
    for (int i = 1; i < chain.size(); ++i) {
        const QRectF before = readingPlace(chain[i - 1], chain[i]);
        const QRectF after = readingPlace(chain[i], chain[i - 1]);
        // A step goes back when the next stop lies wholly above the one before, or on the same
        // line and wholly to its left.
        const bool above = after.bottom() <= before.top();
        const bool leftOnTheSameLine = after.top() < before.bottom() && before.top() < after.bottom()
            && after.right() <= before.left();
        if (above || leftOnTheSameLine)
            faults << QStringLiteral("Tab goes from %1 back to %2").arg(describe(chain[i - 1]), describe(chain[i]));
    }
    // A modal sheet keeps the focus to itself: what lies under it counts only without one.
    QList<QQuickItem *> controls;
    collectControls(scope, controls);
    for (QQuickItem *control : std::as_const(controls))
        if (!chain.contains(control))
            faults << QStringLiteral("Tab never reaches %1").arg(describe(control));
    return faults;
}

QQuickItem *ViewHarness::openPopup() const
{
    // The first visible popup in an overlay layer under the content item, or nullptr when none is
    // open.
    for (QQuickItem *layer : m_window->contentItem()->childItems())
        if (layer->inherits("QQuickOverlay"))
            for (QQuickItem *popup : layer->childItems())
                if (popup->inherits("QQuickPopupItem") && popup->isVisible())
                    return popup;
    return nullptr;
}
