#include "DiagFile.h"

#include <AppPaths.h>
#include <Clock.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QTimeZone>
#include <QWaitCondition>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString currentName = QStringLiteral("diag.log");
const QString previousName = QStringLiteral("diag.prev.log");
// The trim's new "diag.log" until it holds the kept half and is renamed over the old one.
const QString trimName = QStringLiteral("diag.log.trim");

// The day log is the user's own: nobody else may read it.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// While the repeats of a line are waiting to be counted in the file, the writer looks at the
// clock this often when no line comes.
constexpr unsigned long repeatCheckMs = 1000;

// The count of a run's repeats, under the tag and level of the line repeated ("[uplink] ",
// "[app/WRN] "; none when the line has none).
QString repeatedLine(const QString &repeated, quint64 times)
{
    const qsizetype tagEnd = repeated.startsWith(QLatin1Char('[')) ? repeated.indexOf(QLatin1String("] ")) : -1;
    const QString tag = tagEnd < 0 ? QString() : repeated.left(tagEnd + 2);
    return tag + QStringLiteral("上条消息又重复 %1 次").arg(times);
}

// Like the day roll's marker, a line of the file's own.
QString lostLine(quint64 lines)
{
    return QStringLiteral("──── 写入失败,丢失 %1 行 ────").arg(lines);
}

bool endsWithLineFeed(const QString &file, qint64 size)
{
    QFile in(file);
    if (size <= 0 || !in.open(QIODevice::ReadOnly) || in.isSequential())
        return true;
    return in.seek(size - 1) && in.read(1) == "\n";
}

// The device's time zone. Looking it up costs microseconds, too much for every line, so it is
// kept and looked up again when TZ changes or after a minute. Never destroyed, like the shared
// file: lines are still stamped while the process's statics are torn down.
QTimeZone deviceZone()
{
    struct Kept
    {
        QMutex mutex;
        QByteArray zoneVariable;
        QTimeZone zone;
        QElapsedTimer age;
    };
    static Kept *const kept = new Kept;
    const QByteArray variable = qgetenv("TZ");
    QMutexLocker lock(&kept->mutex);
    if (!kept->age.isValid() || kept->age.hasExpired(60'000) || variable != kept->zoneVariable) {
        kept->zoneVariable = variable;
        kept->zone = QTimeZone::systemTimeZone();
        kept->age.start();
    }
    return kept->zone;
}

QDateTime localTime(qint64 wallMs)
{
    return QDateTime::fromMSecsSinceEpoch(wallMs, deviceZone());
}

QString dayText(QDate date)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text);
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
    const QDateTime next = localTime(wallMs).date().addDays(1).startOfDay(deviceZone());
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
class DiagFileWriter final
{
    Q_DISABLE_COPY_MOVE(DiagFileWriter)

public:
    explicit DiagFileWriter(QString folder)
        : m_folder(std::move(folder)), m_currentPath(QFile::encodeName(path(currentName)))
    {
    }

    void start(qint64 nowMs)
    {
        AppPaths::makeFolders(m_folder);
        QFile::remove(path(trimName)); // a trim that the end of the process cut short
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

    // A line equal to the one before it is only counted: the count is written when another line
    // comes, when the repeats have gone on for a while, and on settle().
    void appendLine(qint64 wallMs, const QString &stamp, const QString &text)
    {
        if (wallMs >= m_nextDayAt)
            rollDay(wallMs);
        if (m_run && m_run->text == text) {
            ++m_run->repeats;
            m_run->lastMs = wallMs;
            countRepeatsAfterAWhile(wallMs);
            return;
        }
        writeRepeats();
        m_run.reset();
        if (writeLine(stamp, text))
            m_run = Run{text, wallMs, wallMs, 0};
    }

    bool repeatsWaiting() const { return m_run && m_run->repeats > 0; }
    void countRepeatsAfterAWhile(qint64 nowMs)
    {
        if (repeatsWaiting() && nowMs - m_run->countedMs >= DiagFile::repeatCountSeconds * 1000)
            writeRepeats();
    }
    void settle() { writeRepeats(); }

private:
    // The last line written and how often it came again since it or its last count was written.
    struct Run
    {
        QString text;
        qint64 countedMs = 0;
        qint64 lastMs = 0;
        quint64 repeats = 0;
    };

    QString path(const QString &name) const { return m_folder + QLatin1Char('/') + name; }

    void writeRepeats()
    {
        if (!repeatsWaiting())
            return;
        const quint64 repeats = std::exchange(m_run->repeats, 0);
        m_run->countedMs = m_run->lastMs;
        writeLine(DiagFile::stamp(m_run->lastMs), repeatedLine(m_run->text, repeats));
    }

    // One line, preceded by the count of the lines lost since the last one that was written.
    // A write that fails or is cut short is taken back to the end of the last whole line.
    bool writeLine(const QString &stamp, const QString &text)
    {
        const QString head = stamp + QLatin1Char(' ');
        QByteArray bytes = (head + text + QLatin1Char('\n')).toUtf8();
        if (m_lost > 0)
            bytes.prepend((head + lostLine(m_lost) + QLatin1Char('\n')).toUtf8());
        if (m_handle && !handleIsAtPath())
            m_handle.reset();
        if (!m_handle && !openHandle()) {
            ++m_lost;
            return false;
        }
        if (m_startOnNewLine)
            bytes.prepend('\n');
        if (m_handle->write(bytes) != bytes.size()) {
            if (m_handle->size() > qint64(m_written))
                m_handle->resize(qint64(m_written)); // when this fails, the next open sees the cut line
            m_handle.reset();
            ++m_lost;
            return false;
        }
        m_lost = 0;
        m_startOnNewLine = false;
        m_written += quint64(bytes.size());
        if (m_written > quint64(DiagFile::trimThreshold))
            trimOverflow();
        return true;
    }

    bool openHandle()
    {
        auto file = std::make_unique<QFile>(path(currentName));
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownerOnly))
            return false;
        struct stat opened;
        if (::fstat(file->handle(), &opened) != 0)
            return false;
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        const qint64 end = file->size();
        m_written = end > 0 ? quint64(end) : 0;
        m_startOnNewLine = !endsWithLineFeed(file->fileName(), end);
        m_handle = std::move(file);
        return true;
    }

    // A second instance of the user's writes to the same folder: once it trimmed "diag.log"
    // (renamed a new file over it) or archived it, the handle holds a file nobody reads, and
    // the next line opens the one at the path. While both write to one file, the other's lines
    // count toward the cap too.
    bool handleIsAtPath()
    {
        struct stat atPath;
        if (::stat(m_currentPath.constData(), &atPath) != 0 || atPath.st_dev != m_device || atPath.st_ino != m_inode)
            return false;
        m_written = quint64(atPath.st_size);
        return true;
    }

    void trimOverflow()
    {
        m_handle.reset();
        QFile file(path(currentName));
        if (file.open(QIODevice::ReadOnly)) {
            const qint64 size = file.size();
            const QByteArray all = file.readAll();
            file.close();
            if (all.size() == size) {
                const qsizetype newline = all.indexOf('\n', all.size() / 2);
                const QByteArray kept = newline < 0 ? QByteArray() : all.mid(newline + 1);
                if (!replaceWith(kept))
                    cutInPlace(kept);
            }
        }
        openHandle();
    }

    // The kept half goes to a file of its own that is then renamed over "diag.log": the end of
    // the process at any moment leaves the old file or the new one.
    bool replaceWith(const QByteArray &kept)
    {
        const QString next = path(trimName);
        QFile::remove(next);
        QFile file(next);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered, ownerOnly))
            return false;
        const bool written = file.write(kept) == kept.size() && ::fdatasync(file.handle()) == 0;
        file.close();
        if (written && ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path(currentName)).constData()) == 0)
            return true;
        QFile::remove(next);
        return false;
    }

    // No room for a second file (a full disk): the kept half is moved to the front of
    // "diag.log", which is then cut after it. It lies after the middle, so it stays whole in the
    // file until its copy is in place.
    void cutInPlace(const QByteArray &kept)
    {
        QFile file(path(currentName));
        if (file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) && file.write(kept) == kept.size())
            file.resize(kept.size());
    }

    void rollDay(qint64 wallMs)
    {
        writeRepeats(); // they belong to the day that ends
        m_run.reset();
        m_handle.reset();
        if (!DiagFile::archive(path(currentName), m_currentDay)) {
            m_nextDayAt = wallMs + DiagFile::archiveRetrySeconds * 1000;
            return;
        }
        m_currentDay = DiagFile::dayKey(wallMs);
        m_nextDayAt = startOfNextDay(wallMs);
        DiagFile::pruneOld(m_folder, wallMs);
        writeLine(DiagFile::stamp(wallMs), QStringLiteral("──── 跨日续写 ") + m_currentDay + QStringLiteral(" ────"));
    }

    QString m_folder;
    QByteArray m_currentPath; // "diag.log", encoded for the file system
    std::unique_ptr<QFile> m_handle;
    dev_t m_device = 0; // of the file the handle holds
    ino_t m_inode = 0;
    quint64 m_written = 0;     // the end of the last whole line in "diag.log"
    bool m_startOnNewLine = false; // "diag.log" ends inside a line
    quint64 m_lost = 0;        // lines lost since the last line that was written
    std::optional<Run> m_run;
    QString m_currentDay;
    qint64 m_nextDayAt = 0;
};

// The lines waiting for the writer's thread, in call order. A plain queue rather than queued
// events: Qt delivers no events once the application object is being destroyed, and the last
// lines of a process must not be lost.
class DiagFileQueue final
{
    Q_DISABLE_COPY_MOVE(DiagFileQueue)

public:
    struct Item
    {
        enum class Kind { start, line, settle };
        Kind kind = Kind::line;
        qint64 wallMs = 0;
        QString stamp;
        QString text;
    };

    DiagFileQueue() = default;

    void post(Item item)
    {
        QMutexLocker lock(&m_mutex);
        m_items.push_back(std::move(item));
        ++m_posted;
        m_wake.wakeOne();
    }

    void waitUntilDone()
    {
        QMutexLocker lock(&m_mutex);
        const quint64 target = m_posted;
        while (m_done < target)
            m_drained.wait(&m_mutex);
    }

    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeOne();
    }

    // The writer's loop: runs every item until stop() and the queue is empty. While repeats of
    // a line wait to be counted, it looks at the clock now and then.
    void run(DiagFileWriter &writer)
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            while (m_items.empty() && !m_stopping) {
                if (!writer.repeatsWaiting()) {
                    m_wake.wait(&m_mutex);
                } else if (!m_wake.wait(&m_mutex, repeatCheckMs)) {
                    lock.unlock();
                    writer.countRepeatsAfterAWhile(Clock::shared().wallMs());
                    lock.relock();
                }
            }
            if (m_items.empty()) {
                lock.unlock();
                writer.settle();
                return;
            }
            std::deque<Item> batch;
            batch.swap(m_items);
            lock.unlock();
            for (const Item &item : batch) {
                switch (item.kind) {
                case Item::Kind::start: writer.start(item.wallMs); break;
                case Item::Kind::line: writer.appendLine(item.wallMs, item.stamp, item.text); break;
                case Item::Kind::settle: writer.settle(); break;
                }
            }
            lock.relock();
            m_done += batch.size();
            m_drained.wakeAll();
        }
    }

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_drained;
    std::deque<Item> m_items;
    quint64 m_posted = 0;
    quint64 m_done = 0;
    bool m_stopping = false;
};

// Never destroyed, so that loggers running during the process's own teardown still find it;
// the lines queued until then are written out at exit.
DiagFile &DiagFile::shared()
{
    static DiagFile *const instance = [] {
        auto *file = new DiagFile(documentsFolder());
        std::atexit([] { DiagFile::shared().flush(); });
        return file;
    }();
    return *instance;
}

DiagFile::DiagFile(const QString &folder)
    : m_folder(folder)
    , m_writer(std::make_unique<DiagFileWriter>(folder))
    , m_queue(std::make_unique<DiagFileQueue>())
{
    m_queue->post({DiagFileQueue::Item::Kind::start, Clock::shared().wallMs(), {}, {}});
    m_thread.reset(QThread::create([queue = m_queue.get(), writer = m_writer.get()] { queue->run(*writer); }));
    m_thread->setObjectName(QStringLiteral("tavrin.diagfile"));
    m_thread->start(QThread::LowPriority);
}

DiagFile::~DiagFile()
{
    m_queue->stop();
    m_thread->wait();
}

DiagFile::PreparedLine DiagFile::prepareLine(const QString &text) const
{
    PreparedLine line;
    line.m_path = QFile::encodeName(currentFilePath());
    line.m_text = ' ' + text.toUtf8() + '\n';
    line.m_utcOffsetMs = qint64(localTime(Clock::shared().wallMs()).offsetFromUtc()) * 1000;
    return line;
}

namespace {

// Writes `value` as `digits` decimal digits at `at`; returns the end.
char *putDigits(char *at, qint64 value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
    return at + digits;
}

} // namespace

size_t DiagFile::PreparedLine::lineAt(qint64 wallMs, char *out, size_t size) const
{
    const qint64 localMs = wallMs + m_utcOffsetMs;
    // The civil date of a day count since 1970-01-01 (the proleptic Gregorian calendar).
    const qint64 days = localMs >= 0 ? localMs / 86'400'000 : (localMs - 86'399'999) / 86'400'000;
    const qint64 msOfDay = localMs - days * 86'400'000;
    const qint64 z = days + 719'468;
    const qint64 era = (z >= 0 ? z : z - 146'096) / 146'097;
    const qint64 dayOfEra = z - era * 146'097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    char stamp[24];
    char *at = putDigits(stamp, year, 4);
    *at++ = '-';
    at = putDigits(at, month, 2);
    *at++ = '-';
    at = putDigits(at, day, 2);
    *at++ = ' ';
    at = putDigits(at, msOfDay / 3'600'000, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 60'000 % 60, 2);
    *at++ = ':';
    at = putDigits(at, msOfDay / 1000 % 60, 2);
    *at++ = '.';
    at = putDigits(at, msOfDay % 1000, 3);
    const size_t stampBytes = std::min(size_t(at - stamp), size);
    std::memcpy(out, stamp, stampBytes);
    const size_t textBytes = std::min(size_t(m_text.size()), size - stampBytes);
    std::memcpy(out + stampBytes, m_text.constData(), textBytes);
    return stampBytes + textBytes;
}

void DiagFile::PreparedLine::write() const
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char line[512];
    line[0] = '\n'; // sent only after a line that a failed write cut short
    const size_t length = lineAt(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000, line + 1, sizeof line - 1);
    const char *at = line + 1 + length;

    const int fd = ::open(m_path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat file{};
    char last = '\n';
    if (::fstat(fd, &file) == 0 && file.st_size > 0 && ::pread(fd, &last, 1, file.st_size - 1) != 1)
        last = '\n';
    const char *from = last == '\n' ? line + 1 : line;
    [[maybe_unused]] const ssize_t n = ::write(fd, from, size_t(at - from));
    ::close(fd);
}

QString DiagFile::currentFilePath() const
{
    return m_folder + QLatin1Char('/') + currentName;
}

void DiagFile::append(const QString &text)
{
    const qint64 now = Clock::shared().wallMs();
    m_queue->post({DiagFileQueue::Item::Kind::line, now, stamp(now), text});
}

void DiagFile::flush()
{
    if (QThread::currentThread() == m_thread.get())
        return;
    m_queue->post({DiagFileQueue::Item::Kind::settle, 0, {}, {}});
    m_queue->waitUntilDone();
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
    return dayText(localTime(wallMs).date());
}

QString DiagFile::stamp(qint64 wallMs)
{
    const QDateTime local = localTime(wallMs);
    const QDate date = local.date();
    const QTime time = local.time();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second(), time.msec());
    return QString::fromLatin1(text);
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
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return false;
    const qint64 end = out.size();
    if (out.write(bytes) != bytes.size()) {
        out.resize(end); // a full disk: the next try appends the whole file again
        return false;
    }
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
    const QString cutoff = dayText(first.isValid() ? first : today);
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names) {
        if (const auto day = archivedDay(name); day && *day < cutoff)
            QFile::remove(dir.filePath(name));
    }
}
