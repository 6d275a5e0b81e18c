#include "HeldKeys.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

// xkb.h names a member "explicit", which C++ keeps for itself.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

Q_LOGGING_CATEGORY(lcHeldKeys, "tavrin.platform.keys")

namespace {

// A key event as the window system sent it, flagged as a repeat.
class RepeatedKey final : public QKeyEvent
{
public:
    explicit RepeatedKey(const QKeyEvent &key) : QKeyEvent(key) { m_autoRepeat = true; }
};

// Asks the server to send a held key as presses without releases between them, for this
// client alone; whether it did. Qt has already opened the XKB extension on its connection.
bool askForDetectableAutoRepeat(xcb_connection_t *connection)
{
    constexpr uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const xcb_xkb_per_client_flags_cookie_t cookie
        = xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0);
    xcb_generic_error_t *error = nullptr;
    xcb_xkb_per_client_flags_reply_t *reply = xcb_xkb_per_client_flags_reply(connection, cookie, &error);
    const bool granted = reply && (reply->supported & detectable) && (reply->value & detectable);
    std::free(reply);
    std::free(error);
    return granted;
}

} // namespace

void HeldKeys::watchTheApplicationsDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_flagging = askForDetectableAutoRepeat(x11->connection());
    if (!m_flagging)
        qCWarning(lcHeldKeys) << "the X server has no detectable auto-repeat: a held key may press a button again";
}

std::unique_ptr<QKeyEvent> HeldKeys::repeatOf(const QEvent &event)
{
    const QEvent::Type type = event.type();
    if (type == QEvent::ApplicationStateChange) {
        // Keys that go up while another app has the keyboard are released there.
        if (static_cast<const QApplicationStateChangeEvent &>(event).applicationState() != Qt::ApplicationActive)
            m_down.clear();
        return nullptr;
    }
    const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    // Only the window system's own events: the reader's gate delivers the keys it held later,
    // as the app's own.
    if (!m_flagging || !key || !event.spontaneous())
        return nullptr;
    const auto &pressed = static_cast<const QKeyEvent &>(event);
    const quint32 code = pressed.nativeScanCode();
    if (type == QEvent::KeyRelease) {
        m_down.remove(code);
        return nullptr;
    }
    if (pressed.isAutoRepeat())
        return nullptr;
    const auto down = m_down.constFind(code);
    if (down == m_down.cend()) {
        m_down.insert(code, pressed.timestamp());
        return nullptr;
    }
    if (*down == pressed.timestamp())
        return nullptr;
    return std::make_unique<RepeatedKey>(pressed);
}
