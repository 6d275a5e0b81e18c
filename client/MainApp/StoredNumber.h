#pragma once

#include <QVariant>

#include <optional>

// Numbers read from stores written by others (user defaults, the extension's record): a double
// becomes an integer only when it is finite, whole and within range, so no conversion is ever
// undefined. Booleans and texts are not numbers.
namespace StoredNumber {

std::optional<double> number(const QVariant &value);
std::optional<qint64> integer(const QVariant &value);
// An integer that also fits into int.
std::optional<int> smallInteger(const QVariant &value);
// Whether a finite double lies within the range of qint64 (so truncating it is defined).
bool fitsInt64(double value);

} // namespace StoredNumber
