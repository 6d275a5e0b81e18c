#pragma once

#include <QObject>
#include <QString>
#include <QtGui/qtguiglobal.h>

// What the screen reader's layer relies on in Qt 6.4 (6.4.2 on Debian 12) beyond Qt's
// documented API, in one place. A Qt of another version may differ in any of it: check each
// fact here, and the suites of the layer (tst_screenreader, tst_orca, tst_readerkeygate,
// tst_statusannouncements, tst_screenreaderteardown), before building on it.
#if QT_VERSION < QT_VERSION_CHECK(6, 4, 0) || QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#warning "The screen reader's layer is written for Qt 6.4: check what client/Reader/ReaderQt64.h lists against this Qt"
#endif

namespace ReaderQt64 {

// Qt Quick's private classes, known by their class names (QObject::inherits()).
// What an `Accessible` attached property in QML makes: a child of the item it is attached to.
inline constexpr char accessibleAttached[] = "QQuickAccessibleAttached";
// Every Qt Quick Controls button.
inline constexpr char abstractButton[] = "QQuickAbstractButton";
// A popup's item; its QObject parent is the popup, whose property "modal" says whether it is.
inline constexpr char popupItem[] = "QQuickPopupItem";
// The layer of the window's content that holds the popups' items.
inline constexpr char overlay[] = "QQuickOverlay";
// A page stack; its properties "busy" (a page moving in or out) and "currentItem".
inline constexpr char stackView[] = "QQuickStackView";
// A scroll frame (Flickable, and ScrollView's inside).
inline constexpr char flickable[] = "QQuickFlickable";

// The accessibility bridge (at-spi):
// - Its connection to the accessibility bus has this name in Qt D-Bus. Qt asks the session bus
//   for the bus's address without waiting and connects before it turns accessibility on:
//   while QAccessible::isActive(), the connection is there.
inline const QString bridgeConnectionName = QStringLiteral("a11y");
// - It asks the registry about every key from an application event filter, waits 100 ms for
//   the answer, and then hands the key and every key still waiting to the app, consumed or not;
//   a key sent by the app itself (not spontaneous) it lets pass unasked. It asks about presses
//   and releases, not about the shortcut check Qt makes ahead of a press (ShortcutOverride).
// - It tells the registry of the app once (org.a11y.atspi.Socket.Embed of the root
//   "/org/a11y/atspi/accessible/root"), as it connects, and never again.
// - It tells a child added with its parent's child count in place of the child's index, a
//   child removed only when it is gone for good, and a name change with the element, not the
//   name, as the event's value.
// - QAccessible::queryAccessibleInterface() asks the newest installed factory first, and the
//   interface a factory makes is cached for its object (ScreenReaderTree.h says how the layer's
//   wrappers live with that cache).

} // namespace ReaderQt64

// Qt Gui's shortcut check of a key press, as it makes it for the window system's keys: the
// window's ShortcutOverride, then its shortcuts; true when a shortcut took the key. Exported
// for Qt Test (qtestkeyboard.h declares it the same way).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text, bool autorep, ushort count);
