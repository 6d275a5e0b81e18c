#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QDBusPendingCallWatcher;

// Keeps the keys that a screen reader takes for its own commands (Orca's "where am I" on the
// keypad's Enter) away from the app. Qt's accessibility bridge asks the reader about every key
// but hands the key to the app when no answer came within 100 ms, and on such a timeout it
// hands over every key still waiting, consumed or not; a reader on a busy machine answers
// later than that. The gate asks the accessibility registry itself, on the bridge's own
// connection and before the bridge sees the key, and holds each key until its answer: a
// consumed key is dropped, any other is delivered, in the order the keys came, whatever order
// the answers come in. A key's shortcut check (Qt's ShortcutOverride, which a QML Shortcut acts
// on ahead of the key) is held with it, so a shortcut acts in its turn and never on a key the
// reader took. The registry waits up to 3 s for each reader; the gate waits up to 5 s for the
// registry, so a key reaches the app without an answer only when the registry itself is gone
// or stuck. Nothing here waits on a bus.
class ReaderKeyGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderKeyGate)
public:
    ReaderKeyGate();
    ~ReaderKeyGate() override;

    // Takes a key or its shortcut check that the window system sent to `receiver` while a
    // screen reader may listen: true when the gate holds it (it delivers it later, or drops
    // it), false when it is the app's now.
    bool hold(QObject *receiver, QEvent *event);
    // Whether `event` is the shortcut check the gate itself sends for a key it lets go: it goes
    // to the app as it is.
    bool sends(const QEvent *event) const;

    // How long a key waits for the registry's answer.
    static constexpr int answerTimeoutMs = 5000;

private:
    struct HeldKey
    {
        quint64 id = 0;
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
        // Its shortcut check was taken from Qt, to be made when the key goes to the app.
        bool checksShortcuts = false;
        bool answered = false;
        bool consumed = false;
    };

    void answered(quint64 id, const QDBusPendingCallWatcher &answer);
    // Delivers or drops the held keys from the oldest on, up to the first still unanswered.
    void release();
    void deliver(HeldKey &key);

    std::deque<HeldKey> m_held;
    quint64 m_nextId = 1;
    // The last shortcut check came from the window system and was taken: the press that
    // follows it is the key it belongs to.
    bool m_shortcutCheckTaken = false;
    // The gate is making a key's shortcut check as the key goes to the app.
    bool m_checkingShortcuts = false;
};
