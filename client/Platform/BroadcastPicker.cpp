/*
 * A picker gets one button at construction unless the test switch was set. The button's
 * touch-up-inside reads the picker's preferred extension, emits it and presents the shared
 * broadcast sheet for it.
 */
#include "BroadcastPicker.h"

#include "BroadcastSheet.h"

namespace {
// Read only in the constructor, so pickers made before it changes keep their state.
bool g_buttonMissing = false;
}

BroadcastPicker::BroadcastPicker(QObject *parent) : QObject(parent)
{
    if (!g_buttonMissing)
        m_buttons.append(new BroadcastPickerButton(this));
}

BroadcastPicker::~BroadcastPicker() = default;

void BroadcastPicker::setButtonMissingForTesting(bool missing)
{
    g_buttonMissing = missing;
}

BroadcastPickerButton::BroadcastPickerButton(BroadcastPicker *picker)
    : QObject(picker), m_picker(picker)
{
}

void BroadcastPickerButton::sendTouchUpInside()
{
    const QString extensionID = m_picker->preferredExtension();
    emit touchedUpInside(extensionID);
    BroadcastSheet::shared().present(extensionID);
}
