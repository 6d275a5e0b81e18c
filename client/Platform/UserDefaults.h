#pragma once

#include <QMutex>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// The platform's user defaults: typed values (bool, integer, double, text, arrays,
// dictionaries) kept as one JSON object per suite, keys verbatim. Safe from any thread;
// every write goes to disk atomically; a change written by another process is seen by the
// next read. A file that does not parse is moved aside and the suite starts empty.
//
// standard():    QStandardPaths::GenericConfigLocation + "/Tavrin/defaults.json"
// suite(name):   QStandardPaths::GenericConfigLocation + "/Tavrin/suites/<name>.json"
class UserDefaults
{
public:
    static UserDefaults &standard();
    // nullptr when the name is empty, holds "/" or starts with ".". The same object for the
    // same name, kept for the process.
    static UserDefaults *suite(const QString &name);

    explicit UserDefaults(QString filePath);

    QString filePath() const { return m_path; }

    // The stored value (QString, bool, qint64, double, QVariantList, QVariantMap) or an
    // invalid QVariant when absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // Text values as they are, numbers as their decimal text (Booleans "1" / "0"); none otherwise.
    std::optional<QString> string(const QString &key) const;
    // Platform coercions: absent reads false / 0; numbers and texts ("YES", "true", "1"...)
    // are converted as the platform does.
    bool boolValue(const QString &key) const;
    qint64 integer(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    QStringList keys() const;

    // Stores `value` (an invalid QVariant removes the key). Accepted: QString, bool, the integer
    // types, float/double (finite), QStringList, QVariantList, QVariantMap and QVariantHash of
    // those. Returns false for any other value (nothing is stored) and when the file could not
    // be written (the value still holds in memory for this process).
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);

    // Where problems with the files are told besides stderr (the app's day log): a file moved
    // aside and where to, a file that cannot be moved aside, read or written. Each is told once
    // per file and process start; those met before a report is set wait for it, so nothing met
    // while the app starts is lost. The report runs on the thread that met the problem, inside
    // the store's lock: it must not use the user defaults.
    static void setProblemReport(std::function<void(const QString &message)> report);

    // Text coercions of the platform, exposed for the readers that share them.
    static bool boolFromText(const QString &text);
    static qint64 integerFromText(const QString &text);
    static double doubleFromText(const QString &text);

private:
    struct FileStamp
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const FileStamp &) const = default;
    };

    static FileStamp stampOf(const QString &path);
    static FileStamp stampOf(int fd);
    void reloadIfChanged() const;
    bool save();
    void moveAsideLocked(const FileStamp &stamp) const;

    QString m_path;
    mutable QMutex m_mutex;
    mutable QVariantMap m_values;
    mutable bool m_loaded = false;
    mutable FileStamp m_stamp;
    mutable qint64 m_stampTakenNs = 0; // wall time when m_stamp was taken
    mutable QByteArray m_hash;         // of the content m_values came from
    mutable bool m_writeBlocked = false; // an unreadable file could not be moved aside
};
