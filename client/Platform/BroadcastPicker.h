#pragma once

#include <QList>
#include <QObject>
#include <QString>

class BroadcastPickerButton;

// The system broadcast picker: a small view whose own button opens the system broadcast
// sheet for the preferred extension. Its buttons are the picker's direct subviews of button
// type; the system may lay out none, which the switch below reproduces for tests.
class BroadcastPicker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastPicker)
public:
    explicit BroadcastPicker(QObject *parent = nullptr);
    ~BroadcastPicker() override;

    QString preferredExtension() const { return m_preferredExtension; }
    void setPreferredExtension(const QString &extensionID) { m_preferredExtension = extensionID; }
    bool showsMicrophoneButton() const { return m_showsMicrophoneButton; }
    void setShowsMicrophoneButton(bool shows) { m_showsMicrophoneButton = shows; }

    // The picker's direct button subviews, in order; empty when the system laid out none.
    QList<BroadcastPickerButton *> buttons() const { return m_buttons; }

    // Tests: pickers created while this is set have no button.
    static void setButtonMissingForTesting(bool missing);

private:
    QString m_preferredExtension;
    bool m_showsMicrophoneButton = true;
    QList<BroadcastPickerButton *> m_buttons;
};

// The picker's button. A touch-up-inside presents the system broadcast sheet for the
// picker's preferred extension.
class BroadcastPickerButton final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BroadcastPickerButton)
public:
    explicit BroadcastPickerButton(BroadcastPicker *picker);

    void sendTouchUpInside();

signals:
    void touchedUpInside(const QString &preferredExtension);

private:
    BroadcastPicker *m_picker;
};
