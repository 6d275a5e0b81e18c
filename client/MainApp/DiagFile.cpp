#include "DiagFile.h"

#include <AppPaths.h>
#include <Clock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace {

const QString currentName = QStringLiteral("diag.log");
const QString previousName = QStringLiteral("diag.prev.log");

QDateTime localTime(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs, QTimeZone::systemTimeZone());
}

// The day of an archive name "diag-<10 characters with exactly two '-'>.log", or none.
std::optional<QString> archivedDay(const QString &name)
{
    if (!name.startsWith(QLatin1String("diag-")) || !name.endsWith(QLatin1String(".log")))
        return std::nullopt;
    const QString middle = name.mid(5, name.size() - 5 - 4);
    if (middle.size() != 10 || middle.count(QLatin1Char('-')) != 2)
        return std::nullopt;
    return middle;
}

qint64 startOfNextDay(qint64 wallMs)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime next = localTime(wallMs).date().addDays(1).startOfDay(zone);
    if (!next.isValid())
        return wallMs + 86'400'000;
    return next.toMSecsSinceEpoch();
}

QString documentsFolder()
{
    const QString documents = AppPaths::documents();
    return documents.isEmpty() ? AppPaths::temporary() : documents;
}

} // namespace

// The file state of one day-log folder; lives on the writer's thread and is touched only there.
class DiagFileWriter final : public QObject
{
public:
    explicit DiagFileWriter(QString folder) : m_folder(std::move(folder)) {}

    void start(qint64 nowMs)
    {
        QDir().mkpath(m_folder);
        const QFileInfo previous(path(previousName));
        if (previous.exists() && previous.lastModified().isValid())
            DiagFile::archive(previous.filePath(), DiagFile::dayKey(previous.lastModified()));

        m_currentDay = DiagFile::dayKey(nowMs);
        m_nextDayAt = startOfNextDay(nowMs);
        const QFileInfo current(path(currentName));
        if (current.exists() && current.lastModified().isValid()) {
            const QString fileDay = DiagFile::dayKey(current.lastModified());
            if (fileDay != m_currentDay && !DiagFile::archive(current.filePath(), fileDay)) {
                m_currentDay = fileDay;
                m_nextDayAt = nowMs;
            }
        }
        DiagFile::pruneOld(m_folder, nowMs);
    }

    void appendLine(qint64 wallMs, const QString &line)
    {
        if (wallMs >= m_nextDayAt)
            rollDay(wallMs);
        write(line + QLatin1Char('\n'));
    }

    void closeHandle() { m_handle.reset(); }

private:
    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    void write(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        if (!m_handle && !openHandle())
            return;
        if (m_handle->write(bytes) != bytes.size()) {
            m_handle.reset();
            return;
        }
        m_written += quint64(bytes.size());
        if (m_written > quint64(DiagFile::trimThreshold))
            trimOverflow();
    }

    bool openHandle()
    {
        auto file = std::make_unique<QFile>(path(currentName));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const qint64 end = file->size();
        m_written = end > 0 ? quint64(end) : 0;
        m_handle = std::move(file);
        return true;
    }

    void trimOverflow()
    {
        m_handle.reset();
        QFile file(path(currentName));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            file.close();
            const qsizetype newline = all.indexOf('\n', all.size() / 2);
            const QByteArray kept = newline < 0 ? QByteArray() : all.mid(newline + 1);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(kept);
                file.close(); // on disk before the handle measures the file
            }
        }
        openHandle();
    }

    void rollDay(qint64 wallMs)
    {
        m_handle.reset();
        if (!DiagFile::archive(path(currentName), m_currentDay)) {
            m_nextDayAt = wallMs + DiagFile::archiveRetrySeconds * 1000;
            return;
        }
        m_currentDay = DiagFile::dayKey(wallMs);
        m_nextDayAt = startOfNextDay(wallMs);
        DiagFile::pruneOld(m_folder, wallMs);
        write(DiagFile::stamp(wallMs) + QStringLiteral(" ──── 跨日续写 ") + m_currentDay
              + QStringLiteral(" ────\n"));
    }

    QString m_folder;
    std::unique_ptr<QFile> m_handle;
    quint64 m_written = 0;
    QString m_currentDay;
    qint64 m_nextDayAt = 0;
};

DiagFile &DiagFile::shared()
{
    static DiagFile instance(documentsFolder());
    return instance;
}

DiagFile::DiagFile(const QString &folder)
    : m_folder(folder)
    , m_thread(new QThread)
    , m_writer(new DiagFileWriter(folder))
{
    m_thread->setObjectName(QStringLiteral("tavrin.diagfile"));
    m_writer->moveToThread(m_thread);
    m_thread->start(QThread::LowPriority);
    const qint64 now = Clock::shared().wallMs();
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, now] { writer->start(now); },
                              Qt::QueuedConnection);
}

DiagFile::~DiagFile()
{
    flush();
    QMetaObject::invokeMethod(m_writer, [writer = m_writer] {
        writer->closeHandle();
        writer->moveToThread(nullptr);
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_writer;
    delete m_thread;
}

QString DiagFile::currentFilePath() const
{
    return m_folder + QLatin1Char('/') + currentName;
}

void DiagFile::append(const QString &text)
{
    const qint64 now = Clock::shared().wallMs();
    QString line = stamp(now) + QLatin1Char(' ') + text;
    QMetaObject::invokeMethod(m_writer, [writer = m_writer, now, line = std::move(line)] {
        writer->appendLine(now, line);
    }, Qt::QueuedConnection);
}

void DiagFile::flush()
{
    if (QThread::currentThread() == m_thread)
        return;
    QMetaObject::invokeMethod(m_writer, [] {}, Qt::BlockingQueuedConnection);
}

QList<DiagFile::DayLog> DiagFile::availableLogs()
{
    const QString documents = AppPaths::documents();
    if (documents.isEmpty())
        return {};
    return availableLogs(documents);
}

QList<DiagFile::DayLog> DiagFile::availableLogs(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    QMap<QString, DayLog> groups;
    const auto add = [&groups](const QString &day, const QFileInfo &file) {
        DayLog &group = groups[day];
        group.day = day;
        group.files.append(file.absoluteFilePath());
        group.bytes += file.size();
    };
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (const auto day = archivedDay(entry.fileName()); day && entry.size() >= 1)
            add(*day, entry);
    }
    const QFileInfo current(dir.filePath(currentName));
    if (current.exists() && current.size() >= 1) {
        const QDateTime modified = current.lastModified();
        add(modified.isValid() ? dayKey(modified) : dayKey(Clock::shared().wallMs()), current);
    }
    QList<DayLog> logs = groups.values();
    std::reverse(logs.begin(), logs.end());
    return logs;
}

QString DiagFile::dayKey(const QDateTime &moment)
{
    return dayKey(moment.toMSecsSinceEpoch());
}

QString DiagFile::dayKey(qint64 wallMs)
{
    return QLocale::c().toString(localTime(wallMs).date(), QStringLiteral("yyyy-MM-dd"));
}

QString DiagFile::stamp(qint64 wallMs)
{
    return QLocale::c().toString(localTime(wallMs), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

bool DiagFile::archive(const QString &file, const QString &day)
{
    const QFileInfo source(file);
    const QString target = source.dir().filePath(QStringLiteral("diag-") + day + QStringLiteral(".log"));
    if (!QFileInfo::exists(target) && QFile::rename(file, target))
        return true;

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
        return false;
    if (out.write(bytes) != bytes.size())
        return false;
    if (!out.flush())
        return false;
    out.close();
    if (!QFile::remove(file) && in.open(QIODevice::WriteOnly | QIODevice::Truncate))
        in.close();
    return true;
}

void DiagFile::pruneOld(const QString &folder, qint64 nowMs)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QDate today = localTime(nowMs).date();
    const QDate first = today.addDays(-(keptDays - 1));
    const QString cutoff = QLocale::c().toString(first.isValid() ? first : today,
                                                 QStringLiteral("yyyy-MM-dd"));
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names) {
        if (const auto day = archivedDay(name); day && *day < cutoff)
            QFile::remove(dir.filePath(name));
    }
}
