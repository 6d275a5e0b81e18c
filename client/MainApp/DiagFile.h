#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;
class DiagFileWriter;
class DiagFileQueue;

// The day log: one text file per calendar day in one folder. "diag.log" holds the current
// day; the first line after local midnight archives it as "diag-<yyyy-MM-dd>.log" and starts
// a new one with a marker line. A day's file is cut to its newer half when it grows past
// 4 MiB (the half is written to a file of its own and renamed over, so the end of the process
// at any moment never leaves less), and days older than a week are deleted. The files are
// made readable by their owner alone.
//
// A run of equal lines is written once, followed by a line under its tag with the count of its
// repeats when another line comes, every repeatCountSeconds while the repeats go on or once
// they stopped that long ago, and on flush().
//
// append() takes the time stamp on the caller's thread and queues the line for the writer's
// own thread "tavrin.diagfile"; lines are written there in call order. File errors never reach
// the caller: a line that cannot be written is lost, never written in part, and the next line
// that is written comes after a line with the count of the lines lost.
class DiagFile final
{
    Q_DISABLE_COPY_MOVE(DiagFile)

public:
    static constexpr qint64 trimThreshold = 4'194'304;
    static constexpr int archiveRetrySeconds = 60;
    static constexpr int keptDays = 7;
    static constexpr int repeatCountSeconds = 60;

    // One day's log files: the archive first, then "diag.log" when it belongs to that day.
    struct DayLog
    {
        QString day;       // "yyyy-MM-dd"
        QStringList files; // absolute paths
        qint64 bytes = 0;  // sum of the file sizes when listed
        bool operator==(const DayLog &) const = default;
    };

    // A line written later without a lock or an allocation (at the exit deadline, while another
    // thread may hold either): its text, the current file's path and the time zone's offset
    // from UTC are taken now; write() stamps the line with the current time at that offset and
    // appends it to the file with plain system calls, after whatever the writer's thread wrote.
    class PreparedLine
    {
    public:
        void write() const;
        // The line as write() writes it at `wallMs` (its stamp, a space, the text), cut at `size`
        // bytes: its length. No lock, no allocation.
        size_t lineAt(qint64 wallMs, char *out, size_t size) const;

    private:
        friend class DiagFile;
        QByteArray m_path;
        QByteArray m_text; // " " + the line + "\n"
        qint64 m_utcOffsetMs = 0;
    };
    PreparedLine prepareLine(const QString &text) const;

    // The process-wide writer over the documents folder (the temporary folder without one),
    // created on first use and kept until the process ends.
    static DiagFile &shared();

    // A writer over `folder` (tests and tools; the app uses shared()). Its start-up (archive of
    // an older file, archive of a file of another day, pruning) runs first on the writer's
    // thread.
    explicit DiagFile(const QString &folder);
    ~DiagFile();

    QString folder() const { return m_folder; }
    QString currentFilePath() const;

    // Stamps `text` with the current local time (Clock::shared()) and writes it as one line.
    void append(const QString &text);
    // Returns once every line appended before the call is on disk (or lost to an error),
    // repeats counted.
    void flush();

    // The day logs in the documents folder, newest day first. Runs on the caller's thread.
    static QList<DayLog> availableLogs();
    static QList<DayLog> availableLogs(const QString &folder);

    // "yyyy-MM-dd" of a moment in the device's time zone.
    static QString dayKey(const QDateTime &moment);
    static QString dayKey(qint64 wallMs);
    // "yyyy-MM-dd HH:mm:ss.SSS" of a moment in the device's time zone.
    static QString stamp(qint64 wallMs);

    // Moves or appends `file` to "diag-<day>.log" beside it; false when nothing was archived.
    static bool archive(const QString &file, const QString &day);
    // Deletes the archived days older than six days before `nowMs`.
    static void pruneOld(const QString &folder, qint64 nowMs);

private:
    QString m_folder;
    std::unique_ptr<DiagFileWriter> m_writer;
    std::unique_ptr<DiagFileQueue> m_queue;
    std::unique_ptr<QThread> m_thread;
};
