#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One part of a multipart/form-data body.
struct MultipartPart
{
    QByteArray name;
    QByteArray filename; // empty for a plain field
    QByteArray contentType;
    QByteArray data;
};

// The boundary parameter of a multipart/form-data Content-Type; empty when there is none.
QByteArray multipartBoundary(const QByteArray &contentType);

// Splits a multipart/form-data body. Nothing, with `error` set, when it is not well formed:
// no leading delimiter, a part without headers or without a name, no closing delimiter.
std::optional<QList<MultipartPart>> parseMultipart(const QByteArray &body, const QByteArray &boundary,
                                                   QString *error);
