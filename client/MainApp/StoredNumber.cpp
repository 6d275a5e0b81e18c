/*
 * Turns QVariant values from stores into numbers. Only integer and floating types count as
 * numbers. integer() narrows further with range and wholeness checks, and smallInteger() narrows
 * that result to int.
 */
#include "StoredNumber.h"

#include <cmath>
#include <limits>

namespace StoredNumber {

namespace {

// 2^63 is exact as a double. The upper bound is exclusive because qint64 max (2^63 - 1) cannot be
// represented as a double, while -2^63 is exactly qint64 min.
constexpr double twoTo63 = 9223372036854775808.0;

bool isIntegerType(int type)
{
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong;
}

} // namespace

bool fitsInt64(double value)
{
    return std::isfinite(value) && value >= -twoTo63 && value < twoTo63;
}

std::optional<double> number(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float || isIntegerType(type))
        return value.toDouble();
    return std::nullopt;
}

std::optional<qint64> integer(const QVariant &value)
{
    const int type = value.typeId();
    // An unsigned value above qint64 max is rejected here, before it is converted.
    if (type == QMetaType::ULongLong) {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    if (isIntegerType(type))
        return value.toLongLong();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        // NaN and infinities fail fitsInt64. 3.5 fails the wholeness test, and 4.0 becomes 4.
        if (!fitsInt64(d) || std::trunc(d) != d)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

std::optional<int> smallInteger(const QVariant &value)
{
    const auto wide = integer(value);
    // For example, 2^31 is a valid qint64 but is rejected here.
    if (!wide || *wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*wide);
}

} // namespace StoredNumber
