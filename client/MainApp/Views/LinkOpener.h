#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class UrlOpener;

// Opens a screen's link through the system. When the system cannot open it, the day log says
// so, with the opener's own words, and failed() tells the screen, which offers the address
// another way.
class LinkOpener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(LinkOpener)
public:
    explicit LinkOpener(QObject *parent = nullptr);

    Q_INVOKABLE void open(const QString &url);

signals:
    void opened(const QString &url);
    void failed(const QString &url);

private:
    UrlOpener *m_opener;
};
