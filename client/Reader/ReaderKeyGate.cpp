/*
 * Copies each spontaneous key into at-spi's device event, asks the registry about it on the
 * bridge's connection without blocking, and queues the key until the answer comes. hold() takes
 * keys and their ShortcutOverride, answered() records each outcome, and release() lets go of the
 * front of the queue while its keys are answered. deliver() first replays a taken shortcut check
 * and then sends the key. m_checkingShortcuts marks that replay, so sends() lets it through.
 */
#include "ReaderKeyGate.h"

#include "ReaderBus.h"
#include "ReaderQt64.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>

#include <utility>

namespace {

// A key as the accessibility registry passes it to its listeners (at-spi's device event).
struct DeviceEvent
{
    // The fields are marshalled in this order, and operator<< and operator>> below both follow it.
    quint32 type = 0; // 0 pressed, 1 released
    qint32 keysym = 0;
    qint16 keycode = 0;
    qint16 modifiers = 0;
    qint32 timestamp = 0;
    QString name;
    bool isText = false;
};

QDBusArgument &operator<<(QDBusArgument &argument, const DeviceEvent &event)
{
    argument.beginStructure();
    argument << event.type << event.keysym << event.keycode << event.modifiers << event.timestamp << event.name
             << event.isText;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DeviceEvent &event)
{
    argument.beginStructure();
    argument >> event.type >> event.keysym >> event.keycode >> event.modifiers >> event.timestamp >> event.name
        >> event.isText;
    argument.endStructure();
    return argument;
}

// The names a reader knows the keys by that type no text, as Qt's bridge names them (the
// keypad's keys with their own names).
QString keyName(const QKeyEvent &key)
{
    struct Names
    {
        const char *main;
        const char *keypad;
    };
    static const QHash<int, Names> names = {
        {Qt::Key_Tab, {"Tab", "Tab"}},
        {Qt::Key_Backtab, {"Backtab", "Backtab"}},
        {Qt::Key_Control, {"Control_L", "Control_L"}},
        {Qt::Key_Left, {"Left", "KP_Left"}},
        {Qt::Key_Right, {"Right", "KP_Right"}},
        {Qt::Key_Up, {"Up", "KP_Up"}},
        {Qt::Key_Down, {"Down", "KP_Down"}},
        {Qt::Key_Return, {"Return", "Return"}},
        {Qt::Key_Enter, {"Return", "KP_Enter"}},
        {Qt::Key_Backspace, {"BackSpace", "BackSpace"}},
        {Qt::Key_Delete, {"Delete", "KP_Delete"}},
        {Qt::Key_PageUp, {"Page_Up", "KP_Page_Up"}},
        {Qt::Key_PageDown, {"Page_Down", "KP_Page_Down"}},
        {Qt::Key_Home, {"Home", "KP_Home"}},
        {Qt::Key_End, {"End", "KP_End"}},
        {Qt::Key_Clear, {"Clear", "KP_Begin"}},
        {Qt::Key_Escape, {"Escape", "Escape"}},
        {Qt::Key_Space, {"space", "space"}},
        {Qt::Key_CapsLock, {"Caps_Lock", "Caps_Lock"}},
        {Qt::Key_NumLock, {"Num_Lock", "Num_Lock"}},
        {Qt::Key_Insert, {"Insert", "KP_Insert"}},
    };
    const auto found = names.constFind(key.key());
    // A key that is not in the table is named by its text, which is empty for a key that types
    // nothing.
    if (found == names.constEnd())
        return key.text();
    // KeypadModifier picks the keypad name: Enter gives "KP_Enter" with it and "Return" without
    // it.
    return QString::fromLatin1(key.modifiers() & Qt::KeypadModifier ? found->keypad : found->main);
}

DeviceEvent deviceEvent(const QKeyEvent &key)
{
    // at-spi's modifier bits.
    enum { shift = 0, shiftLock = 1, control = 2, alt = 3, meta = 4 };
    constexpr quint32 capsLockMask = 0x2; // X's lock modifier
    DeviceEvent event;
    // Any type other than KeyPress (here a KeyRelease) gives 1.
    event.type = key.type() == QEvent::KeyPress ? 0 : 1;
    event.keysym = qint32(key.nativeVirtualKey());
    event.keycode = qint16(key.nativeScanCode());
    event.timestamp = qint32(key.timestamp());
    event.name = keyName(key);
    // isText is false only when the key has no table name and no text.
    event.isText = !event.name.isEmpty();
    const Qt::KeyboardModifiers held = key.modifiers();
    // A modifier is not reported on its own key: Shift pressed alone sets no bit, while Shift held
    // over A sets bit 0 (value 1).
    const auto add = [&](Qt::KeyboardModifier modifier, Qt::Key itself, int bit) {
        if ((held & modifier) && key.key() != itself)
            event.modifiers |= qint16(1 << bit);
    };
    add(Qt::ShiftModifier, Qt::Key_Shift, shift);
    add(Qt::ControlModifier, Qt::Key_Control, control);
    add(Qt::AltModifier, Qt::Key_Alt, alt);
    add(Qt::MetaModifier, Qt::Key_Meta, meta);
    // Caps Lock is read from the native modifiers, not from Qt's, and sets bit 1 (value 2).
    if (key.nativeModifiers() & capsLockMask)
        event.modifiers |= qint16(1 << shiftLock);
    return event;
}

} // namespace

Q_DECLARE_METATYPE(DeviceEvent)

ReaderKeyGate::ReaderKeyGate()
{
    qDBusRegisterMetaType<DeviceEvent>();
}

ReaderKeyGate::~ReaderKeyGate() = default;

bool ReaderKeyGate::sends(const QEvent *event) const
{
    return m_checkingShortcuts && event->type() == QEvent::ShortcutOverride;
}

bool ReaderKeyGate::hold(QObject *receiver, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    // The gate's own deliveries go through sendEvent() and are not spontaneous, so they pass here
    // unheld.
    if (!key || !event->spontaneous() || !QAccessible::isActive())
        return false;
    const QDBusConnection bus = ReaderBus::bridgeConnection();
    if (!bus.isConnected())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken as the window's own key: Qt tries no shortcut now and sends the press, which
        // waits here with its shortcut check.
        event->accept();
        m_shortcutCheckTaken = true;
        return true;
    }
    const auto *pressed = static_cast<QKeyEvent *>(event);
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("NotifyListenersSync"));
    ask.setArguments({QVariant::fromValue(deviceEvent(*pressed))});
    // Ids start at 1 and only grow, so answered() finds the right key however the answers are
    // ordered.
    const quint64 id = m_nextId++;
    // The watcher is a child of the gate. When the 5 s timeout passes, the call finishes with an
    // invalid reply, which answered() takes as not consumed.
    auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(ask, answerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *watcher) {
        watcher->deleteLater();
        answered(id, *watcher);
    });
    HeldKey held;
    held.id = id;
    held.receiver = receiver;
    // The key is copied with its native codes, text, repeat and count, because the event passed in
    // belongs to its sender.
    held.event = std::make_unique<QKeyEvent>(pressed->type(), pressed->key(), pressed->modifiers(),
                                             pressed->nativeScanCode(), pressed->nativeVirtualKey(),
                                             pressed->nativeModifiers(), pressed->text(), pressed->isAutoRepeat(),
                                             pressed->count());
    held.event->setTimestamp(pressed->timestamp());
    // The flag is cleared on every key, and only a press takes the shortcut check, so a release
    // that follows a taken check does not carry it.
    held.checksShortcuts = std::exchange(m_shortcutCheckTaken, false) && type == QEvent::KeyPress;
    m_held.push_back(std::move(held));
    return true;
}

void ReaderKeyGate::answered(quint64 id, const QDBusPendingCallWatcher &answer)
{
    for (HeldKey &key : m_held) {
        if (key.id != id)
            continue;
        const QDBusPendingReply<bool> reply = answer;
        key.answered = true;
        // No answer (the registry gone): nobody can have taken the key.
        key.consumed = reply.isValid() && reply.value();
        break;
    }
    // Keys leave only from the front. With keys 1, 2 and 3 held, an answer for 3 releases nothing,
    // an answer for 1 then releases 1, and an answer for 2 then releases 2 and 3.
    release();
}

void ReaderKeyGate::release()
{
    while (!m_held.empty() && m_held.front().answered) {
        // The key is moved out and popped before it is delivered, so the deque is never being
        // iterated during delivery.
        HeldKey key = std::move(m_held.front());
        m_held.pop_front();
        // A receiver deleted while its key waited leaves a null QPointer, and the key is dropped.
        if (!key.consumed && key.receiver)
            deliver(key);
    }
}

void ReaderKeyGate::deliver(HeldKey &key)
{
    const QKeyEvent &event = *key.event;
    // The shortcut check is replayed only for a window receiver. m_checkingShortcuts is set around
    // it so that sends() recognises this ShortcutOverride.
    if (key.checksShortcuts && key.receiver->isWindowType()) {
        m_checkingShortcuts = true;
        const bool taken = qt_sendShortcutOverrideEvent(key.receiver, event.timestamp(), event.key(), event.modifiers(),
                                                        event.text(), event.isAutoRepeat(), event.count());
        m_checkingShortcuts = false;
        // Delivery stops if a shortcut took the key or if the receiver was deleted during the
        // check.
        if (taken || !key.receiver)
            return;
    }
    // Delivered as the app's own event: neither the gate nor the bridge asks about it again.
    QCoreApplication::sendEvent(key.receiver, key.event.get());
}
