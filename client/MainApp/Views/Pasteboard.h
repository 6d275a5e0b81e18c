#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The general pasteboard, for the screens' copy buttons.
class Pasteboard final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_DISABLE_COPY_MOVE(Pasteboard)
public:
    explicit Pasteboard(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
};
