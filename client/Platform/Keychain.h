#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Generic-password items (service, account, data) in the freedesktop Secret Service, through
// libsecret's synchronous calls. Items carry exactly the attributes "service" and "account"
// and lookups match on those two alone. There is no plaintext fallback: a keychain that
// cannot be reached is reported as Failure.
namespace Keychain {

enum class Status {
    Success,
    ItemNotFound, // the platform's errSecItemNotFound (-25300)
    Failure,      // the service could not be reached or refused the call
};

struct ReadResult
{
    Status status = Status::Failure;
    QByteArray data;
    QString message; // the service's error text on Failure
};

ReadResult read(const QString &service, const QString &account);
// Adds a new item; Failure when one exists already or the service failed.
Status add(const QString &service, const QString &account, const QByteArray &data);
// Replaces the data of an existing item; ItemNotFound when there is none.
Status update(const QString &service, const QString &account, const QByteArray &data);
// Deletes every item of service and account; ItemNotFound when there was none.
Status remove(const QString &service, const QString &account);

} // namespace Keychain
