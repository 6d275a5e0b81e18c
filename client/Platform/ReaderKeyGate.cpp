/*
 * Turns each key the window system sends into an at-spi device event and asks the accessibility
 * registry, on the accessibility bus, whether a listener takes it. The call is asynchronous: the
 * gate keeps its own copy of the key and a watcher for the answer in a queue, and the app sees
 * nothing yet. As answers arrive, keys leave from the front in arrival order; consumed keys are
 * dropped and the rest are sent again to their receivers. The application's notify first replaces
 * a key with the repeat HeldKeys makes of it, then passes the result through the gate.
 */
#include "ReaderKeyGate.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>

namespace {

// A key as the accessibility registry passes it to its listeners (at-spi's device event).
struct DeviceEvent
{
    quint32 type = 0; // 0 pressed, 1 released
    qint32 keysym = 0;
    qint16 keycode = 0;
    qint16 modifiers = 0;
    qint32 timestamp = 0;
    QString name;
    bool isText = false;
};

// The order of fields here and in the reader below is the wire order of the structure; changing
// one side only breaks the registry call.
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
    // Keys found here are sent by name. The keypad name is used when the event carries
    // KeypadModifier: Enter gives "KP_Enter" from the keypad and "Return" otherwise.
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
    // Unlisted keys are named by their text, which is empty for keys such as Shift; that empty
    // name also makes isText false below.
    if (found == names.constEnd())
        return key.text();
    return QString::fromLatin1(key.modifiers() & Qt::KeypadModifier ? found->keypad : found->main);
}

DeviceEvent deviceEvent(const QKeyEvent &key)
{
    // at-spi's modifier bits.
    enum { shift = 0, shiftLock = 1, control = 2, alt = 3, meta = 4 };
    // Caps Lock is not a Qt modifier, so it is read from the native modifier bits.
    constexpr quint32 capsLockMask = 0x2; // X's lock modifier
    DeviceEvent event;
    event.type = key.type() == QEvent::KeyPress ? 0 : 1;
    event.keysym = qint32(key.nativeVirtualKey());
    event.keycode = qint16(key.nativeScanCode());
    event.timestamp = qint32(key.timestamp());
    event.name = keyName(key);
    event.isText = !event.name.isEmpty();
    const Qt::KeyboardModifiers held = key.modifiers();
    // A held modifier counts only when the key is not that modifier itself, so Shift pressed alone
    // carries no shift bit. Control held while pressing A sets bit 2, giving modifiers 0x4.
    const auto add = [&](Qt::KeyboardModifier modifier, Qt::Key itself, int bit) {
        if ((held & modifier) && key.key() != itself)
            event.modifiers |= qint16(1 << bit);
    };
    add(Qt::ShiftModifier, Qt::Key_Shift, shift);
    add(Qt::ControlModifier, Qt::Key_Control, control);
    add(Qt::AltModifier, Qt::Key_Alt, alt);
    add(Qt::MetaModifier, Qt::Key_Meta, meta);
    if (key.nativeModifiers() & capsLockMask)
        event.modifiers |= qint16(1 << shiftLock);
    return event;
}

// The connection is opened under this name so the destructor can close it by name.
const QString busConnectionName = QStringLiteral("tavrin.readerkeys");

} // namespace

Q_DECLARE_METATYPE(DeviceEvent)

ReaderKeyGate::ReaderKeyGate()
{
    // Registration is needed before a DeviceEvent can be put in the message arguments in hold.
    qDBusRegisterMetaType<DeviceEvent>();
}

ReaderKeyGate::~ReaderKeyGate()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(busConnectionName);
}

QDBusConnection &ReaderKeyGate::bus()
{
    // The bus is opened on the first key. When GetAddress gives no reply, the address is empty and
    // the connection stays unconnected, so hold lets keys through. That result is kept for every
    // later key.
    if (!m_bus) {
        // The session bus says where the accessibility bus is.
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
        const QString where = address.type() == QDBusMessage::ReplyMessage && !address.arguments().isEmpty()
            ? address.arguments().constFirst().toString()
            : QString();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(where, busConnectionName));
    }
    return *m_bus;
}

bool ReaderKeyGate::hold(QObject *receiver, QEvent *event)
{
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // Only window-system keys are held, and only while accessibility is active. The keys release
    // sends again are not spontaneous, so they pass straight through.
    if (!key || !event->spontaneous() || !QAccessible::isActive() || !bus().isConnected())
        return false;
    const auto *pressed = static_cast<QKeyEvent *>(event);
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("NotifyListenersSync"));
    ask.setArguments({QVariant::fromValue(deviceEvent(*pressed))});
    // The watcher is parented to the gate, and its finished signal is matched to the held key by
    // pointer in answered.
    auto *answer = new QDBusPendingCallWatcher(bus().asyncCall(ask, answerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, &ReaderKeyGate::answered);
    // The gate stores a copy, since the event passed in belongs to the caller of notify.
    m_held.push_back({receiver,
                   std::make_unique<QKeyEvent>(pressed->type(), pressed->key(), pressed->modifiers(),
                                               pressed->nativeScanCode(), pressed->nativeVirtualKey(),
                                               pressed->nativeModifiers(), pressed->text(), pressed->isAutoRepeat(),
                                               pressed->count()),
                   answer});
    // The copy gets the original timestamp separately, because the constructor used above takes
    // none.
    m_held.back().event->setTimestamp(pressed->timestamp());
    return true;
}

void ReaderKeyGate::answered(QDBusPendingCallWatcher *answer)
{
    // deleteLater is used because this runs inside the watcher's own finished signal.
    answer->deleteLater();
    for (HeldKey &key : m_held) {
        if (key.answer != answer)
            continue;
        const QDBusPendingReply<bool> reply = *answer;
        key.answered = true;
        // No answer (the registry gone): nobody can have taken the key.
        key.consumed = reply.isValid() && reply.value();
        break;
    }
    // If B's answer comes before A's, release stops at A. When A is answered, both go, A first.
    release();
}

void ReaderKeyGate::release()
{
    while (!m_held.empty() && m_held.front().answered) {
        HeldKey key = std::move(m_held.front());
        m_held.pop_front();
        // Delivered as the app's own event: neither the gate nor the bridge asks about it again.
        if (!key.consumed && key.receiver)
            QCoreApplication::sendEvent(key.receiver, key.event.get());
    }
}

ReaderKeyGatedApplication::ReaderKeyGatedApplication(int &argc, char **argv)
    : QGuiApplication(argc, argv)
{
    m_heldKeys.watchTheApplicationsDisplay();
}

ReaderKeyGatedApplication::~ReaderKeyGatedApplication() = default;

bool ReaderKeyGatedApplication::notify(QObject *receiver, QEvent *event)
{
    // The replacement repeat goes through this same notify, so it also passes the gate. Its
    // acceptance is copied back to the event Qt sent.
    if (const std::unique_ptr<QKeyEvent> repeat = m_heldKeys.repeatOf(*event)) {
        const bool handled = notify(receiver, repeat.get());
        // Qt reads the answer from the event it sent (a shortcut check taken, a key used).
        event->setAccepted(repeat->isAccepted());
        return handled;
    }
    if (m_gate.hold(receiver, event))
        return true;
    return QGuiApplication::notify(receiver, event);
}
