#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Truncation in the middle for wrapped text, which Qt's Text elides only at its end: a long
// account name keeps its beginning and its domain.
class VexMiddleElide final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(VexMiddleElide)
public:
    explicit VexMiddleElide(QObject *parent = nullptr) : QObject(parent) {}

    // `text` as a Text with `font` and Text.WrapAnywhere shows it in lines of `width`: the text
    // itself when it takes at most `maximumLineCount` lines, else as many of its first and last
    // characters around "…" as fit (the first half one longer when the count is odd).
    Q_INVOKABLE QString elided(const QString &text, const QFont &font, qreal width, int maximumLineCount) const;
    // The lines `text` takes when wrapped anywhere into `width`.
    static int lineCount(const QString &text, const QFont &font, qreal width);
};
