/*
 * Sends at-spi object events by hand on the accessibility bridge's own connection, addressed by a
 * path built from the element's Qt accessibility id, so a reader takes them as the bridge's own.
 * sendObjectEvent() builds and sends each signal, and the children-changed helpers wrap it,
 * passing the child as a service-and-path reference.
 */
#include "ReaderBus.h"

#include "ReaderQt64.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QString>

namespace {

QString pathOf(QAccessibleInterface *element)
{
    // Both sendObjectEvent() and sendChildrenChanged() name an element by this path, so one
    // element has the same path as a sender and as a child.
    return QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element));
}

// An element as the bus names it: the application's connection and the element's path.
struct ElementReference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ElementReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ElementReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ElementReference)

QDBusConnection ReaderBus::bridgeConnection()
{
    return QDBusConnection(ReaderQt64::bridgeConnectionName);
}

void ReaderBus::sendObjectEvent(QAccessibleInterface *element, const QString &member, const QString &detail,
                                int detail1, const QVariant &value)
{
    const QDBusConnection bridge = bridgeConnection();
    // A null element or a disconnected bridge sends nothing, and the caller is not told.
    if (!element || !bridge.isConnected())
        return;
    QDBusMessage event =
        QDBusMessage::createSignal(pathOf(element), QStringLiteral("org.a11y.atspi.Event.Object"), member);
    // The event body is the detail string, two integers (the second always 0 here), the value
    // wrapped as a D-Bus variant, and an empty property map.
    event << detail << detail1 << 0 << QVariant::fromValue(QDBusVariant(value)) << QVariantMap();
    bridge.send(event);
}

namespace {

void sendChildrenChanged(QAccessibleInterface *parent, const QString &change, int index, QAccessibleInterface *child)
{
    // The function-local static registers the reference's D-Bus type once, before the first
    // ElementReference is marshalled; the value is kept only to make that call.
    static const QMetaType registered = qDBusRegisterMetaType<ElementReference>();
    Q_UNUSED(registered);
    const QDBusConnection bridge = ReaderBus::bridgeConnection();
    // The child is named by this connection's unique name, the same connection the event is sent
    // on.
    if (parent && child && bridge.isConnected())
        ReaderBus::sendObjectEvent(
            parent, QStringLiteral("ChildrenChanged"), change, index,
            QVariant::fromValue(ElementReference{bridge.baseService(), QDBusObjectPath(pathOf(child))}));
}

} // namespace

void ReaderBus::sendChildAdded(QAccessibleInterface *parent, int index, QAccessibleInterface *child)
{
    sendChildrenChanged(parent, QStringLiteral("add"), index, child);
}

void ReaderBus::sendChildRemoved(QAccessibleInterface *parent, QAccessibleInterface *child)
{
    // A removed child is sent with index -1.
    sendChildrenChanged(parent, QStringLiteral("remove"), -1, child);
}
