#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The app's information dictionary: the Info.plist (XML property list, top-level dict) in the
// folder of the running executable, read once. Text values are <string>; every other value
// type reads as "not text".
class InfoDictionary
{
public:
    static const InfoDictionary &main();
    // Tests only: replaces the main dictionary (std::nullopt goes back to the file).
    static void setMainForTesting(std::optional<InfoDictionary> dictionary);

    static InfoDictionary fromFile(const QString &path);
    static InfoDictionary fromXml(const QByteArray &xml);
    static InfoDictionary fromStrings(const QHash<QString, QString> &strings);
    // Any property-list values: QString, bool, integers, double, QDateTime, QByteArray,
    // QVariantList and QVariantMap.
    static InfoDictionary fromValues(const QVariantMap &values);

    // The dictionary as an XML property list, and written to a file (atomically).
    QByteArray toXml() const;
    bool writeFile(const QString &path) const;
    // The Info.plist path of the running executable.
    static QString mainPath();

    // The text value of `key`, or none when absent or not a <string>.
    std::optional<QString> string(const QString &key) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QVariantMap values() const { return m_values; }

    bool operator==(const InfoDictionary &other) const = default;

private:
    QVariantMap m_values; // <string> as QString; other types as non-string QVariants
};
