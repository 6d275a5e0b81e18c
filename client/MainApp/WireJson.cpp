/*
 * Writes QJsonValue trees as compact bytes by recursion: writeValue dispatches on the value's
 * type, strings go through writeString and numbers through numberText. A failure at any depth
 * returns false all the way up, and write then gives nullopt instead of the partial bytes. Numbers
 * stored as integers print through toInteger, integral doubles print all their digits, and other
 * doubles print in shortest form.
 */
#include "WireJson.h"

#include <QCborValue>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Below this magnitude a double converts to qint64 exactly; at or above it the cast would
// overflow, so the digits come from the exponent form instead.
constexpr double int64Limit = 9223372036854775808.0; // 2^63

// The decimal text of an integral double, however large: its shortest digits that read back as
// the same number, padded with zeros (1e20 gives 100000000000000000000).
QByteArray integralText(double d)
{
    if (std::fabs(d) < int64Limit)
        return QByteArray::number(qint64(d));
    // 1e20 gives "1e+20": exponent 20, digits "1", plus 20 zeros. -1.5e20 gives digits "-15", sign
    // 1, so 20+1+1-3 = 19 zeros.
    QByteArray digits = QByteArray::number(d, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = digits.indexOf('e');
    const int exponent = digits.mid(e + 1).toInt();
    digits.truncate(e);
    digits.replace('.', QByteArray());
    const int sign = digits.startsWith('-') ? 1 : 0;
    // d.ddd with `exponent` digits after the first one; never fewer than written, since d >= 2^63.
    return digits + QByteArray(exponent + 1 + sign - digits.size(), '0');
}

void appendEscaped(QByteArray &out, char32_t c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
    out.append(buf);
}

bool writeString(QByteArray &out, const QString &s)
{
    out.append('"');
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied as one four-byte UTF-8 sequence; a lone high or low surrogate
        // fails the whole write.
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !s.at(i + 1).isLowSurrogate())
                return false;
            out.append(QStringView(s).mid(i, 2).toUtf8());
            ++i;
            continue;
        }
        if (c.isLowSurrogate())
            return false;
        switch (u) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20)
                appendEscaped(out, u);
            else if (u < 0x80)
                out.append(char(u));
            else
                out.append(QStringView(&c, 1).toUtf8());
        }
    }
    out.append('"');
    return true;
}

bool writeValue(QByteArray &out, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        out.append("null");
        return true;
    case QJsonValue::Bool:
        out.append(v.toBool() ? "true" : "false");
        return true;
    case QJsonValue::Double:
        // NaN and infinities have no JSON spelling, so they fail the write.
        if (!WireJson::isInteger(v) && !std::isfinite(v.toDouble()))
            return false;
        out.append(WireJson::numberText(v));
        return true;
    case QJsonValue::String:
        return writeString(out, v.toString());
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue &element : v.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            if (!writeValue(out, element))
                return false;
        }
        out.append(']');
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = v.toObject();
        QStringList keys = object.keys();
        // Sorting makes objects with the same content produce the same bytes.
        std::sort(keys.begin(), keys.end()); // UTF-16 code unit order
        out.append('{');
        bool first = true;
        for (const QString &key : keys) {
            if (!first)
                out.append(',');
            first = false;
            if (!writeString(out, key))
                return false;
            out.append(':');
            if (!writeValue(out, object.value(key)))
                return false;
        }
        out.append('}');
        return true;
    }
    // An undefined value fails the write.
    case QJsonValue::Undefined:
        break;
    }
    return false;
}

} // namespace

namespace WireJson {

std::optional<QByteArray> write(const QJsonValue &value)
{
    QByteArray out;
    // On failure the partial output is dropped.
    if (!writeValue(out, value))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> write(const QJsonObject &object)
{
    return write(QJsonValue(object));
}

bool isInteger(const QJsonValue &number)
{
    // True when the CBOR conversion reports the number as an integer.
    return QCborValue::fromJsonValue(number).isInteger();
}

QByteArray numberText(const QJsonValue &number)
{
    // Integers print exactly, without passing through a double.
    if (isInteger(number))
        return QByteArray::number(number.toInteger());
    const double d = number.toDouble();
    // 3.0 gives "3" and 1e20 gives 21 digits; 0.5 fails this test and gets "0.5" below.
    if (std::isfinite(d) && d == std::trunc(d))
        return integralText(d);
    return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace WireJson
