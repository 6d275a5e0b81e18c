#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class BroadcastPicker;

// The broadcast-picker state of one root screen: the trigger counter that every record and
// stop button increments, and the fallback flag set once a programmatic press found no button.
class BroadcastStarter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(BroadcastStarter)
    Q_PROPERTY(qint64 trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
    Q_PROPERTY(bool needsManualTap READ needsManualTap NOTIFY needsManualTapChanged)
    Q_PROPERTY(QString extensionID READ extensionID CONSTANT)
public:
    explicit BroadcastStarter(QObject *parent = nullptr);

    qint64 trigger() const { return m_trigger; }
    void setTrigger(qint64 trigger);
    bool needsManualTap() const { return m_needsManualTap; }
    QString extensionID() const { return m_extensionID; }

    // The information dictionary's "BroadcastExtensionID" when it is non-empty text, else the
    // bundle identifier followed by ".broadcast".
    static QString configuredExtensionID();

    // A programmatic press found no button: from now on the screens offer the manual row.
    Q_INVOKABLE void requireManualTap();

signals:
    void triggerChanged();
    void needsManualTapChanged();

private:
    qint64 m_trigger = 0;
    bool m_needsManualTap = false;
    const QString m_extensionID;
};

// The system broadcast picker on a screen. Whenever `trigger` changes it presses the
// picker's own button once (changes within one turn of the event loop count as one); a picker
// created while the counter already holds a value presses nothing until it changes. When the
// picker has no button, `triggerFailed` is emitted afterwards on the main thread. The user may
// also tap the picker directly.
class BroadcastPickerView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_DISABLE_COPY_MOVE(BroadcastPickerView)
    Q_PROPERTY(QString preferredExtension READ preferredExtension WRITE setPreferredExtension NOTIFY preferredExtensionChanged)
    Q_PROPERTY(bool showsMicrophoneButton READ showsMicrophoneButton WRITE setShowsMicrophoneButton NOTIFY showsMicrophoneButtonChanged)
    Q_PROPERTY(qint64 trigger READ trigger WRITE setTrigger NOTIFY triggerChanged)
    Q_PROPERTY(bool hasButton READ hasButton CONSTANT)
public:
    explicit BroadcastPickerView(QQuickItem *parent = nullptr);
    ~BroadcastPickerView() override;

    QString preferredExtension() const { return m_preferredExtension; }
    void setPreferredExtension(const QString &extensionID);
    bool showsMicrophoneButton() const { return m_showsMicrophoneButton; }
    void setShowsMicrophoneButton(bool shows);
    qint64 trigger() const { return m_trigger; }
    void setTrigger(qint64 trigger);
    bool hasButton() const;

    BroadcastPicker *picker() const { return m_picker; }

    void paint(QPainter *painter) override;

signals:
    void preferredExtensionChanged();
    void showsMicrophoneButtonChanged();
    void triggerChanged();
    void triggerFailed();

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void scheduleUpdate();
    void pressOnTriggerChange();

    BroadcastPicker *m_picker;
    QString m_preferredExtension;
    bool m_showsMicrophoneButton = false;
    qint64 m_trigger = 0;
    qint64 m_lastTrigger = 0; // the trigger value this picker has already acted on
    bool m_updateScheduled = false;
};
