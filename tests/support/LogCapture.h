/*
 * Swaps in a Qt message handler for as long as it lives: messages of the chosen category are kept
 * with the shared Clock's uptime, whatever their level, and every other message goes on to the
 * handler that was installed before. The handler is a static function and reaches the capture only
 * through a static pointer, so one capture is current at a time.
 */
#pragma once

#include <Clock.h>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

// Collects the system-log records of one logging category (e.g. "com.tavrin.app.pip") with
// the uptime at which each was written, while it exists.
class LogCapture
{
public:
    struct Line
    {
        double uptime;
        QString message;
    };

    explicit LogCapture(const QString &category)
        : m_category(category)
    {
        // The pointer is set before the handler is installed, so the first message the handler
        // sees already finds the capture.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    const std::vector<Line> &lines() const { return m_lines; }
    QStringList messages() const
    {
        QStringList all;
        for (const Line &line : m_lines)
            all.append(line.message);
        return all;
    }
    QStringList messagesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const Line &line : m_lines) {
            if (line.message.startsWith(prefix))
                found.append(line.message);
        }
        return found;
    }
    void clear() { m_lines.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Categories are matched by exact name; when no handler was installed before, messages of
        // other categories are dropped.
        if (s_current && context.category && s_current->m_category == QLatin1String(context.category))
            s_current->m_lines.push_back({Clock::shared().uptime(), message});
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline LogCapture *s_current = nullptr;
    QString m_category;
    QtMessageHandler m_previous = nullptr;
    std::vector<Line> m_lines;
};
