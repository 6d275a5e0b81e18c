#pragma once

#include <QDBusConnection>
#include <QVariant>

class QAccessibleInterface;
class QString;

// Events that Qt 6.4's accessibility bridge leaves untold or tells wrongly, sent on the bridge's
// own connection to the accessibility bus and on the element's path there,
// so that a screen reader takes them as the bridge's. Nothing is sent while no bridge is
// connected.
namespace ReaderBus {

// The bridge's connection to the accessibility bus; not connected while there is none.
QDBusConnection bridgeConnection();

// An org.a11y.atspi.Event.Object signal `member` ("StateChanged", "PropertyChange"...) about
// `element`, with the event's detail, numbers and value.
void sendObjectEvent(QAccessibleInterface *element, const QString &member, const QString &detail, int detail1,
                     const QVariant &value = 0);

// That `child` came into `parent`'s children at `index` (Qt 6.4 tells the parent's child count
// in place of the index, and a reader that keeps the children it read puts the child there or
// drops what it knew of them).
void sendChildAdded(QAccessibleInterface *parent, int index, QAccessibleInterface *child);
// That `child` left `parent`'s children, though it lives on (Qt tells that only of an element
// that is gone for good).
void sendChildRemoved(QAccessibleInterface *parent, QAccessibleInterface *child);

} // namespace ReaderBus
