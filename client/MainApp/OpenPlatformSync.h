#pragma once

#include "SettingKeys.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class UserDefaults;

// The two pure functions of the open-platform exchange.
namespace ClientConfig {

// The server's HTTP base of a gateway address: ws/http become http, wss/https become https;
// host and port and the path without trailing "/" are kept; query, fragment and user
// information are dropped. None for an empty text, another scheme or no host.
std::optional<QString> httpBase(const QString &serverBase);
// The cleaned list of a valid document {"schema": 1, "open_platforms": [...]} answered with
// status 200: entries trimmed, empty and repeated ones dropped, in the server's order.
std::optional<QStringList> openPlatforms(int status, const QByteArray &body);

} // namespace ClientConfig

// One HTTP reply as the transport saw it.
struct HttpReply
{
    std::optional<QByteArray> body;
    std::optional<int> status; // none without an HTTP response
    std::optional<QString> error; // the error's description, none without one
    bool timedOut = false;
};

// Fetches the list of open platforms that the gateway server publishes at "/client/config",
// caches the last good list per server in the user defaults and reports one outcome per
// refresh. Main thread; outcomes always arrive asynchronously, on the main thread.
class OpenPlatformSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenPlatformSync)

public:
    struct Outcome
    {
        enum class Kind { Fetched, Failed, Busy, Unconfigured };
        Kind kind = Kind::Unconfigured;
        QStringList list; // Fetched
        QString text;     // Failed
        bool operator==(const Outcome &) const = default;
    };

    using Completion = std::function<void(const HttpReply &)>;
    using Transport = std::function<void(const QNetworkRequest &, Completion)>;

    static constexpr double timeoutSeconds = 5.0;
    // The document lists a few platform keys: a longer body is cut off and read as no body.
    static constexpr qint64 documentLimit = 64 * 1024;

    // Over the standard user defaults and sessionTransport().
    OpenPlatformSync();
    OpenPlatformSync(UserDefaults &defaults, Transport transport);
    ~OpenPlatformSync() override;

    // GET "<http base>/client/config"; `completion` gets the outcome once, later, unless this
    // object is destroyed first.
    void refresh(const QString &serverBase, std::function<void(const Outcome &)> completion);
    // The cached list of that address's HTTP base.
    std::optional<QStringList> cached(const QString &serverBase) const;
    // The classification of one reply; a valid document is cached under `base`.
    Outcome outcome(const QString &base, const HttpReply &reply);

    bool inFlight() const { return m_inFlight; }

    // One QNetworkAccessManager for the process: no cookies, no cache, no redirects followed,
    // a five-second limit on the Clock.
    static Transport sessionTransport();
    static QString cacheKey(const QString &base) { return SettingKeys::openPlatformsPrefix + base; }

private:
    void deliver(std::function<void(const Outcome &)> completion, const Outcome &outcome);

    UserDefaults &m_defaults;
    Transport m_transport;
    bool m_inFlight = false;
};
