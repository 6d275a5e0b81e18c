#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

// The system's "open this address" service. On this machine the address goes to xdg-open,
// whose exit status tells whether a program took it and whose error output tells why not;
// without xdg-open, Qt's own opener tells only whether it found a browser to start. A relative
// address opens nothing. Main thread.
class UrlOpener final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UrlOpener)
public:
    explicit UrlOpener(QObject *parent = nullptr) : QObject(parent) {}

    // Hands `url` to the system; finished() follows once the system has answered (never
    // before this call returns), with the lines the opener wrote to its error output.
    void open(const QUrl &url);

signals:
    void finished(const QUrl &url, bool opened, const QStringList &openerSaid);
};
