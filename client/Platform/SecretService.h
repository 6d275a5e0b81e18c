#pragma once

// GLib's headers use identifiers that Qt defines as macros: include this header first.
#include <libsecret/secret.h>

#include "SecretServiceBound.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The conversation with the freedesktop Secret Service on the session bus, through libsecret.
// Its rule, for whoever meets a desktop keyring that misbehaves:
// - One call's time is bounded: a keychain operation, every request to the bus and to the
//   service included, gives up after callTimeoutMs.
// - Whoever let a call run out of time is silent: the program on the service's name, nobody
//   (the bus still starting a program for it), or the bus itself. While it stays so, every call
//   fails at once; a probe in the background waits until the service answers, and
//   whenAnswering() hears of it.
// - A restarted daemon (another program on the name) is opened anew.
namespace Secrets {

inline constexpr const char *noAnswer = "the secret service did not answer in time";

struct ObjectDeleter { void operator()(gpointer object) const { g_object_unref(object); } };
using ServicePtr = std::unique_ptr<SecretService, ObjectDeleter>;
using CancellablePtr = std::unique_ptr<GCancellable, ObjectDeleter>;

// The process's two clients: quiet never shows a prompt (a call that would need one fails at
// once, its prompt dismissed unseen); asking shows the desktop's prompts and notes it did.
// Quiet is used one call at a time, asking on the keychain's own thread only.
enum class Client { quiet, asking };

struct Connection
{
    ServicePtr service;
    QString error;          // why there is no service
    bool unanswered = false; // the service, or the bus, has not answered in time
};

// Whom a call talks to: the program that owns the service's name, nobody (no program on it, or
// one still starting), or the bus itself when it did not tell in time.
struct Party
{
    enum class Kind { owner, nobody, bus };
    Kind kind = Kind::nobody;
    QString owner; // its unique bus name
    bool operator==(const Party &) const = default;
};

// One keychain operation's time with the Secret Service: its requests are cancelled once
// callTimeoutMs have passed (or when `follow` is cancelled), and whoever let it run out
// of time is silent from then on.
class BoundedCall
{
public:
    explicit BoundedCall(GCancellable *follow = nullptr);
    ~BoundedCall();
    Q_DISABLE_COPY_MOVE(BoundedCall)

    GCancellable *cancellable() const { return m_cancellable.get(); }
    // The client's session with the service for this operation; none when the bus or the
    // service cannot be reached, or is silent.
    Connection connect(Client client);
    // The operation ran out of time, or found the service silent.
    bool unanswered();

private:
    bool expired();

    CancellablePtr m_cancellable;
    GCancellable *m_follow;
    gulong m_followed = 0;
    std::optional<Party> m_party; // looked up by the first connect()
    bool m_foundSilent = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    bool m_expired = false;
    std::thread m_watch;
};

// Runs `then` once the Secret Service answers after a silence, on the probe's thread; at once,
// on the calling thread, when it is not silent.
void whenAnswering(std::function<void()> then);

// Whether the asking client showed a prompt since the last call; clears the note.
bool takePrompted();

// See Keychain::setSilenceReport().
void setSilenceReport(std::function<void(bool silent)> report);

} // namespace Secrets
