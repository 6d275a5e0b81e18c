/*
 * Turns an event's type and fields into one JSON line of the "event" logger. log() first redacts
 * the fields: any field whose key contains a secret word is replaced by a length marker, and
 * nested maps and hashes are redacted by their own keys. It then adds the type and serializes the
 * result through WireJson. When any value has no JSON form, the whole event is written as its bare
 * type with a note in place of its fields.
 */
#include "EventLog.h"

#include "WireJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

const QStringList secretWords = {
    QStringLiteral("token"), QStringLiteral("authorization"), QStringLiteral("password"),
    QStringLiteral("secret"), QStringLiteral("verify_code"),
};

// A case-insensitive substring match, so "accessToken" and "X-Authorization" both count, as does
// any key that merely contains one of the words.
bool looksSecret(const QString &key)
{
    const QString lower = key.toLower();
    return std::any_of(secretWords.begin(), secretWords.end(),
                       [&lower](const QString &word) { return lower.contains(word); });
}

QVariantMap toMap(const QVariantHash &hash)
{
    QVariantMap map;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The number of user-perceived characters (grapheme clusters) of a text.
qsizetype characterCount(const QString &text)
{
    // Each boundary after the start closes one cluster. An empty text has none and counts 0, and
    // "e" followed by a combining accent counts 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

std::optional<QJsonValue> toJson(const QVariant &value);

// A single element without a JSON form fails the whole list, and with it the whole event.
std::optional<QJsonValue> toJson(const QVariantList &list)
{
    QJsonArray array;
    for (const QVariant &element : list) {
        const std::optional<QJsonValue> json = toJson(element);
        if (!json)
            return std::nullopt;
        array.append(*json);
    }
    return array;
}

// Keys keep the map's sorted order; any value without a form makes the object fail like a list.
std::optional<QJsonValue> toJson(const QVariantMap &map)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const std::optional<QJsonValue> json = toJson(it.value());
        if (!json)
            return std::nullopt;
        object.insert(it.key(), *json);
    }
    return object;
}

// The JSON form of a field's value; none for a value JSON has no form for (a date, binary
// data...). WireJson refuses what has a form but no valid text (a non-finite number).
std::optional<QJsonValue> toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QJsonValue(value.toLongLong());
    // Values above the qint64 maximum fall back to a double, which keeps only about 53 bits of
    // precision.
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        return n <= qulonglong(std::numeric_limits<qint64>::max()) ? QJsonValue(qint64(n)) : QJsonValue(double(n));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return toJson(value.toList());
    case QMetaType::QVariantMap:
        return toJson(value.toMap());
    case QMetaType::QVariantHash:
        return toJson(toMap(value.toHash()));
    case QMetaType::QJsonValue:
        return value.toJsonValue();
    case QMetaType::QJsonObject:
        return value.toJsonObject();
    case QMetaType::QJsonArray:
        return value.toJsonArray();
    default:
        return std::nullopt;
    }
}

QVariant redactValue(const QString &key, const QVariant &value)
{
    if (looksSecret(key)) {
        // Only a string secret keeps its length, counted in user-perceived characters: "abc"
        // becomes "<redacted:3>", and a number under a secret key becomes "<redacted:0>".
        const qsizetype length = value.typeId() == QMetaType::QString ? characterCount(value.toString()) : 0;
        return QStringLiteral("<redacted:%1>").arg(length);
    }
    // A hash is converted to a map before redaction, so it comes back as a map.
    if (value.typeId() == QMetaType::QVariantMap)
        return EventLog::redact(value.toMap());
    if (value.typeId() == QMetaType::QVariantHash)
        return EventLog::redact(toMap(value.toHash()));
    return value;
}

} // namespace

EventLog &EventLog::shared()
{
    static EventLog instance;
    return instance;
}

EventLog::EventLog()
    : m_log(DiagLog::app(QStringLiteral("event")))
{
}

void EventLog::log(const QString &type, const QVariantMap &fields) const
{
    QVariantMap object = redact(fields);
    // Inserted after redaction: a field named "type" is overwritten, and the type itself is never
    // redacted.
    object.insert(QStringLiteral("type"), type);
    if (const auto json = serialize(object))
        m_log.log(QString::fromUtf8(*json));
    else
        m_log.log(type + QStringLiteral("(字段不可序列化,已丢弃)"));
}

QVariantMap EventLog::redact(const QVariantMap &fields)
{
    QVariantMap redacted;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        redacted.insert(it.key(), redactValue(it.key(), it.value()));
    return redacted;
}

std::optional<QByteArray> EventLog::serialize(const QVariantMap &object)
{
    const std::optional<QJsonValue> json = toJson(object);
    // WireJson may still refuse a value it cannot write, such as a non-finite number, which also
    // yields none.
    return json ? WireJson::write(*json) : std::nullopt;
}
