#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running app per user. The first start listens on a local socket in the user's runtime
// folder; a later start finds it there, asks it to come forward and leaves before it opens
// anything the running one owns. A socket left behind by a crashed instance answers no
// connection and is replaced. Main thread.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // `name`: the socket's file name in the runtime folder.
    explicit SingleInstance(QString name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the instance: it listens from now on (or, when it cannot,
    // says so and runs alone). False when another instance runs; it was asked to come forward.
    bool claim();

    // The socket's full path.
    QString serverPath() const { return m_path; }

signals:
    // A later start asked this instance to come forward.
    void activationRequested();

private:
    bool askRunningInstanceToComeForward() const;
    void listen();
    void acceptRequests();

    QString m_path;
    QLocalServer *m_server = nullptr;
};
