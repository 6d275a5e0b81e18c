/*
 * Loads QML into a window it owns, using a shared engine, and drives that window for view tests.
 * load() and loadFile() both go through place(), which sizes the window, creates the root item,
 * shows the window, waits for it to be exposed and then settles. The lookup helpers search by
 * objectName through both visual children and QObject children. tap() lays the scene out first,
 * then clicks at the item's centre.
 */
#include "ViewHarness.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QTest>

ViewHarness::ViewHarness(QQmlEngine &engine) : m_engine(engine), m_window(std::make_unique<QQuickWindow>()) {}

ViewHarness::~ViewHarness()
{
    // The root is deleted before the window, and the deferred deletions both of these trigger are
    // then flushed.
    delete m_root;
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem *ViewHarness::load(const QString &qml, int width, int height)
{
    QQmlComponent component(&m_engine);
    // The imports are prepended so snippets can be written without them; the .qml URL puts
    // "Harness.qml:N" locations in snippet warnings, which is the pattern failOnQmlWarnings
    // matches.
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
    // Only inside a running test function; any message containing ".qml:" followed by digits then
    // fails the test.
    if (QTest::currentTestFunction())
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:\\d+")));
}

QQuickItem *ViewHarness::place(QQmlComponent &component, int width, int height)
{
    // Registered before create() so warnings raised while the component is created also fail the
    // test.
    failOnQmlWarnings();
    m_window->resize(width, height);
    QObject *object = component.create();
    // On failure the errors are logged and m_root keeps its previous value.
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    m_root = qobject_cast<QQuickItem *>(object);
    m_root->setParentItem(m_window->contentItem());
    m_root->setSize(QSizeF(width, height));
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    settle();
    return m_root;
}

static QObject *findIn(QObject *object, const QString &name)
{
    // Depth-first search returning the first match: visual children first, then QObject children.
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
    // The search starts at the content item's parent when there is one, so items placed beside the
    // content item are found too.
    return findIn(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem(),
                  objectName);
}

QQuickItem *ViewHarness::within(QObject *root, const QString &objectName)
{
    // Only descendants are searched, never root itself; a match that is not a QQuickItem yields
    // nullptr.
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

static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    // Walks the visual tree only, in tree order, with the starting item included.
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

QQuickItem *ViewHarness::shownItem(const QString &objectName) const
{
    for (QQuickItem *candidate : all(objectName))
        if (shown(candidate))
            return candidate;
    return nullptr;
}

QVariant ViewHarness::attached(QObject *object, const QString &name)
{
    // Read through the object's QML context, so QML-only property names resolve.
    return QQmlProperty(object, name, qmlContext(object)).read();
}

bool ViewHarness::shown(const QQuickItem *item)
{
    // isVisible() already accounts for hidden ancestors.
    return item && item->isVisible() && item->opacity() > 0;
}

void ViewHarness::tap(QQuickItem *item)
{
    if (!item)
        return;
    // Lay out what earlier taps changed first (a synchronous frame polishes every item), so
    // the tap lands where the item really is now.
    m_window->grabWindow();
    // The centre point mapped to scene coordinates and truncated to whole pixels.
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at);
    settle();
}

void ViewHarness::settle()
{
    // Runs three rounds, because handling events can post new ones and queue new deletions.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
