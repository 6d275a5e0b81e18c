#pragma once

#include "SecretServiceBound.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Generic-password items (service, account, data) in the freedesktop Secret Service, through
// libsecret. Items carry exactly the attributes "service" and "account" and lookups match on
// those two alone. There is no plaintext fallback: a keychain that cannot be reached is
// reported as Failure.
//
// As on the phone, where items are readable after the device's first unlock: the data of an
// item this process read or wrote stays readable for the process's life, also while the
// desktop keeps the keyring locked (idle, screen lock) or the service cannot be reached. A
// removal the keyring refuses (locked, unreachable) is remembered on disk and tried again by
// every later call on the item, in this start and the later ones; until it worked the item
// reads as absent.
//
// Storing may need the user: with no default keyring yet, or a locked one, the desktop asks
// them (choose a password for a new keyring, unlock it) and the call waits for the answer. The
// synchronous calls never ask and never wait for the user: add() is Failure at once when it
// would have to. storeAsync() and unlockAsync() run on the keychain's own thread and let the
// desktop ask. One of them that fails after the desktop asked (the user cancelled the prompt,
// or left it unanswered for promptTimeoutSec) makes the keychain unavailable for the rest of
// the process: every later call is Failure at once, so the user is asked at most once per start.
//
// No call waits longer than Secrets::callTimeoutMs for the service: one that runs out of time is a
// Failure, as a locked item is, and so is every later call while the service stays silent
// (SecretService.h holds that rule); whenAnswering() learns when it answers again.
namespace Keychain {

enum class Status {
    Success,
    ItemNotFound, // the platform's errSecItemNotFound (-25300)
    Failure,      // the service could not be reached, refused the call, or needs the user
};

struct ReadResult
{
    Status status = Status::Failure;
    QByteArray data;
    QString message; // the service's error text on Failure
    bool locked = false; // Failure: the item is there, in a keyring that is locked
    bool unanswered = false; // Failure: the service has not answered in time
};

// How long storeAsync() lets a prompt wait for the user before it dismisses it (Clock::shared()).
inline constexpr double promptTimeoutSec = 120;
// How long the application object's end waits for the store in progress to give up (its prompt
// dismissed) before it leaves the keychain's thread behind.
inline constexpr unsigned long stopWaitMs = 800;

// Tells `report` each time a call runs out of time waiting for the Secret Service (true) and each
// time the service answers again after that (false), on the thread that met it. Set it once,
// before the first call.
void setSilenceReport(std::function<void(bool silent)> report);

// Opens the session with the Secret Service on a thread of its own, so that the first calls
// find it open, or the service silent, instead of waiting for it themselves.
void connectAhead();

ReadResult read(const QString &service, const QString &account);
// Adds a new item; Failure when one exists already, when the service failed, or when storing
// would need the user.
Status add(const QString &service, const QString &account, const QByteArray &data);
// Replaces the data of an existing item; ItemNotFound when there is none.
Status update(const QString &service, const QString &account, const QByteArray &data);
// Deletes every item of service and account; ItemNotFound when there was none. Failure: the
// keyring refused it, and it is tried again later (the item reads as absent meanwhile).
Status remove(const QString &service, const QString &account);

// Sets the data of the item of service and account, adding one to the default keyring when there
// is none; the desktop may first ask the user to create or unlock the keyring. Runs on the
// keychain's own thread after the storeAsync() calls before it, and calls `done` there with the
// outcome (Success or Failure). When the application object goes away, a prompt still open is
// dismissed and the stores not yet run fail; later calls fail at once, on the calling thread.
void storeAsync(const QString &service, const QString &account, const QByteArray &data,
                std::function<void(Status)> done);
// Has the keyring unlock the items of `service` that it keeps locked; the desktop asks the user
// first. Runs on the keychain's own thread as storeAsync() does, and calls `done` there: Success
// once they are unlocked, ItemNotFound when `service` has no items, Failure otherwise.
void unlockAsync(const QString &service, std::function<void(Status)> done);
// Runs `then` on the keychain's own thread once the Secret Service answers again after a call
// that ran out of time; at once (on that thread too) when no call is waiting for it. Never once
// the application object went away.
void whenAnswering(std::function<void()> then);

} // namespace Keychain
