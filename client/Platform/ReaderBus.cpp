/*
 * Emits an at-spi object event for one element over the connection named a11y; nothing is sent for
 * a null element or an unconnected bus.
 */
#include "ReaderBus.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

void ReaderBus::sendObjectEvent(QAccessibleInterface *element, const QString &member, const QString &detail,
                                int detail1, const QVariant &value)
{
    const QDBusConnection bridge(QStringLiteral("a11y"));
    if (!element || !bridge.isConnected())
        return;
    QDBusMessage event = QDBusMessage::createSignal(
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element)),
        QStringLiteral("org.a11y.atspi.Event.Object"), member);
    // The second detail integer is always 0, and the value travels wrapped as a D-Bus variant.
    event << detail << detail1 << 0 << QVariant::fromValue(QDBusVariant(value)) << QVariantMap();
    bridge.send(event);
}
