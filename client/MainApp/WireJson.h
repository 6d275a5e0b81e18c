#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// The app's JSON writer, for the gateway's messages and the event log's lines: compact, keys of
// every object sorted, integers as integers, "/" escaped as "\/", UTF-8. None for what is not
// valid JSON (a non-finite number, text that is not valid Unicode).
namespace WireJson {

std::optional<QByteArray> write(const QJsonObject &object);
std::optional<QByteArray> write(const QJsonValue &value);

// Whether a JSON number holds an integer rather than a double.
bool isInteger(const QJsonValue &number);
// The decimal text of a number as write() puts it: no fraction part when it is integral,
// however large (1e20 gives 100000000000000000000), else its shortest form.
QByteArray numberText(const QJsonValue &number);

} // namespace WireJson
