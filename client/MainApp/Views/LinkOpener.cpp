#include "LinkOpener.h"

#include "DiagLog.h"

#include <UrlOpener.h>

LinkOpener::LinkOpener(QObject *parent) : QObject(parent), m_opener(new UrlOpener(this))
{
    connect(m_opener, &UrlOpener::finished, this, [this](const QUrl &url, bool opened, const QStringList &openerSaid) {
        const QString address = url.toString();
        if (opened) {
            emit this->opened(address);
            return;
        }
        const DiagLog log = DiagLog::app(QStringLiteral("ui"));
        log.warning(QStringLiteral("无法打开链接 ") + address);
        // Why, in the opener's own words: its last line sums up the programs it tried before.
        if (!openerSaid.isEmpty())
            log.detail(openerSaid.last());
        emit failed(address);
    });
}

void LinkOpener::open(const QString &url)
{
    m_opener->open(QUrl(url));
}
