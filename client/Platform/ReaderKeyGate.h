#pragma once

#include "HeldKeys.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <deque>
#include <memory>

class QDBusPendingCallWatcher;

// Keeps the keys that a screen reader takes for its own commands (Orca's "where am I" on the
// keypad's Enter) away from the app. Qt's accessibility bridge asks the reader about every key
// but hands the key to the app when no answer came within 100 ms, and on such a timeout it
// hands over every key still waiting, consumed or not; a reader on a busy machine answers
// later than that. The gate asks the accessibility registry itself, before the bridge sees the
// key, and holds each key until its answer: a consumed key is dropped, any other is delivered,
// in the order the keys came. It waits as long as the registry waits for a reader (3 s), so a
// key reaches the app without an answer only when the registry itself is gone.
class ReaderKeyGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderKeyGate)
public:
    ReaderKeyGate();
    ~ReaderKeyGate() override;

    // Takes a key the window system sent to `receiver` while a screen reader may listen: true
    // when the gate holds it (it delivers it later, or drops it), false when it is the app's now.
    bool hold(QObject *receiver, QEvent *event);

    // How long a key waits for the registry's answer.
    static constexpr int answerTimeoutMs = 5000;

private:
    struct HeldKey
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> event;
        QDBusPendingCallWatcher *answer = nullptr;
        bool answered = false;
        bool consumed = false;
    };

    // The accessibility bus, reached once a reader may listen; not connected when there is none.
    QDBusConnection &bus();
    void answered(QDBusPendingCallWatcher *answer);
    // Delivers or drops the held keys from the oldest on, up to the first still unanswered.
    void release();

    std::unique_ptr<QDBusConnection> m_bus;
    std::deque<HeldKey> m_held;
};

// The application object of the app: every key the window system sends is first flagged as
// the repeat it is where the window system left that out (HeldKeys), then passes the reader's
// gate, before anything else of the app (the accessibility bridge included) sees it.
class ReaderKeyGatedApplication final : public QGuiApplication
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReaderKeyGatedApplication)
public:
    ReaderKeyGatedApplication(int &argc, char **argv);
    ~ReaderKeyGatedApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

private:
    HeldKeys m_heldKeys;
    ReaderKeyGate m_gate;
};
