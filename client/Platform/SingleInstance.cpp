/*
 * Decides whether this process is the app's one running instance. claim() holds a lock file beside
 * the socket path, tries to reach an instance already listening there and, if one answers, sends
 * it a one-line request and reports false; otherwise it clears any leftover socket and listens.
 * The listening side reads one line per connection and emits activationRequested() when that line
 * matches the request.
 */
#include "SingleInstance.h"

#include "AppPaths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcInstance, "tavrin.platform.instance")

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int lockTimeoutMs = 3000;
const QByteArray comeForwardRequest = QByteArrayLiteral("come forward\n");

// When Qt names no runtime location (an empty string), the socket goes in AppPaths::temporary()
// instead.
QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? AppPaths::temporary() : runtime;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_path(runtimeFolder() + QLatin1Char('/') + name)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    // Two starts at the same moment must not both find the name free and both listen. The
    // lock is held only while claiming; QLockFile takes over one left by a dead process.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // A lock not taken within 3 s only earns a warning: claiming goes on, so a stuck lock never
    // keeps the app from starting.
    if (!lock.tryLock(lockTimeoutMs))
        qCWarning(lcInstance).noquote() << "claiming" << m_path << "without its lock:" << lock.error();
    // A connection alone proves a live instance, so claim() reports false even when writing the
    // request failed.
    if (askRunningInstanceToComeForward())
        return false;
    listen();
    return true;
}

bool SingleInstance::askRunningInstanceToComeForward() const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(comeForwardRequest);
    if (!socket.waitForBytesWritten(connectTimeoutMs))
        qCWarning(lcInstance).noquote() << "the running instance did not take the request:" << socket.errorString();
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen()
{
    // Nobody answered: what is there was left by a crashed instance.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qCWarning(lcInstance).noquote() << "cannot listen on" << m_path << "(" << m_server->errorString()
                                        << "): a later start will run beside this one";
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptRequests);
}

void SingleInstance::acceptRequests()
{
    // Every pending connection is taken in one go, since one newConnection signal may stand for
    // several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line not yet complete waits for more bytes. The request is 13 bytes with its
            // newline, so more than 13 bytes with no newline cannot be it.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > comeForwardRequest.size())
                    socket->abort(); // not a request: nothing more is read from it
                return;
            }
            // Only the first line counts; the connection is closed after it, match or not.
            if (socket->readLine() == comeForwardRequest) {
                qCInfo(lcInstance) << "a later start asked this instance to come forward";
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}
