#include "EventLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

const QStringList secretWords = {
    QStringLiteral("token"), QStringLiteral("authorization"), QStringLiteral("password"),
    QStringLiteral("secret"), QStringLiteral("verify_code"),
};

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Escapes as the platform's JSON writer does: quote, backslash and "/" with a backslash,
// control characters as short or \u escapes, everything else as UTF-8.
void writeText(QByteArray &out, const QString &text)
{
    out += '"';
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        out += QStringView(text).mid(runStart, end - runStart).toUtf8();
        runStart = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char *escape = nullptr;
        switch (u) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'/': escape = "\\/"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        if (!escape && u >= 0x20)
            continue;
        flushRun(i);
        if (escape)
            out += escape;
        else
            out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    flushRun(text.size());
    out += '"';
}

bool writeValue(QByteArray &out, const QVariant &value);

bool writeObject(QByteArray &out, const QVariantMap &object)
{
    out += '{';
    bool first = true;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) { // QVariantMap is sorted
        if (!first)
            out += ',';
        first = false;
        writeText(out, it.key());
        out += ':';
        if (!writeValue(out, it.value()))
            return false;
    }
    out += '}';
    return true;
}

bool writeArray(QByteArray &out, const QVariantList &array)
{
    out += '[';
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0)
            out += ',';
        if (!writeValue(out, array.at(i)))
            return false;
    }
    out += ']';
    return true;
}

bool writeDouble(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        return false;
    if (value == std::trunc(value) && std::abs(value) < 9007199254740992.0)
        out += QByteArray::number(qint64(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    return true;
}

bool writeValue(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        out += QByteArray::number(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return writeDouble(out, value.toDouble());
    case QMetaType::QString:
        writeText(out, value.toString());
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return writeArray(out, value.toList());
    case QMetaType::QVariantMap:
        return writeObject(out, value.toMap());
    case QMetaType::QVariantHash:
        return writeObject(out, toMap(value.toHash()));
    case QMetaType::QJsonValue:
        return writeValue(out, value.toJsonValue().toVariant());
    case QMetaType::QJsonObject:
        return writeObject(out, value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return writeArray(out, value.toJsonArray().toVariantList());
    default:
        return false;
    }
}

QVariant redactValue(const QString &key, const QVariant &value)
{
    if (looksSecret(key)) {
        const qsizetype length = value.typeId() == QMetaType::QString ? characterCount(value.toString()) : 0;
        return QStringLiteral("<redacted:%1>").arg(length);
    }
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
    QByteArray out;
    if (!writeObject(out, object))
        return std::nullopt;
    return out;
}
