/*
 * Writes and reads plain text on the application's clipboard.
 */
#include "Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

void Pasteboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString Pasteboard::text() const
{
    return QGuiApplication::clipboard()->text();
}
