#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>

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
    // nullptr when the name is empty, holds "/" or starts with ".".
    static UserDefaults *suite(const QString &name);

    explicit UserDefaults(QString filePath);

    QString filePath() const { return m_path; }

    // The stored value (QString, bool, qint64, double, QVariantList, QVariantMap) or an
    // invalid QVariant when absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // Text values as they are, numbers as their decimal text; none otherwise.
    std::optional<QString> string(const QString &key) const;
    // Platform coercions: absent reads false / 0; numbers and texts ("YES", "true", "1"...)
    // are converted as the platform does.
    bool boolValue(const QString &key) const;
    qint64 integer(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    QStringList keys() const;

    // Stores `value` (an invalid QVariant removes the key). Returns false when the file could
    // not be written (the value still holds in memory for this process).
    bool set(const QString &key, const QVariant &value);
    bool remove(const QString &key);

private:
    void reloadIfChanged() const;
    bool save();

    QString m_path;
    mutable QMutex m_mutex;
    mutable QVariantMap m_values;
    mutable QDateTime m_stamp;
    mutable qint64 m_size = -1;
};
