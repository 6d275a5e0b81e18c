/*
 * Implements the QML-facing broadcast starter state and the painted item that wraps a
 * BroadcastPicker. BroadcastStarter fixes its extension identifier once, at construction, and
 * emits a change signal only when a value really changes. BroadcastPickerView forwards its
 * properties to the picker. After the component is complete, each trigger change queues at most
 * one pressOnTriggerChange call, which presses the picker's first button or queues triggerFailed.
 * A mouse press is accepted only while the picker has a button, so a release inside the item then
 * presses that button too.
 */
#include "BroadcastPickerView.h"

#include "BroadcastPicker.h"
#include "InfoDictionary.h"

#include <QMouseEvent>
#include <QPainter>

BroadcastStarter::BroadcastStarter(QObject *parent)
    : QObject(parent), m_extensionID(configuredExtensionID())
{
}

QString BroadcastStarter::configuredExtensionID()
{
    const InfoDictionary &info = InfoDictionary::main();
    // value_or turns a missing value into an empty string, which falls through to the derived
    // identifier below.
    const QString configured = info.string(QStringLiteral("BroadcastExtensionID")).value_or(QString());
    if (!configured.isEmpty())
        return configured;
    // Example: a bundle identifier "a.b" yields "a.b.broadcast"; an absent identifier yields just
    // ".broadcast".
    return info.string(QStringLiteral("CFBundleIdentifier")).value_or(QString()) + QStringLiteral(".broadcast");
}

void BroadcastStarter::setTrigger(qint64 trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    emit triggerChanged();
}

void BroadcastStarter::requireManualTap()
{
    if (m_needsManualTap)
        return;
    m_needsManualTap = true;
    emit needsManualTapChanged();
}

BroadcastPickerView::BroadcastPickerView(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_picker(new BroadcastPicker(this))
{
    setImplicitSize(60, 60);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Applies the member's initial value (false) to the picker, because the setter forwards only
    // on a change.
    m_picker->setShowsMicrophoneButton(m_showsMicrophoneButton);
}

BroadcastPickerView::~BroadcastPickerView() = default;

void BroadcastPickerView::setPreferredExtension(const QString &extensionID)
{
    if (extensionID == m_preferredExtension)
        return;
    m_preferredExtension = extensionID;
    m_picker->setPreferredExtension(extensionID);
    emit preferredExtensionChanged();
}

void BroadcastPickerView::setShowsMicrophoneButton(bool shows)
{
    if (shows == m_showsMicrophoneButton)
        return;
    m_showsMicrophoneButton = shows;
    m_picker->setShowsMicrophoneButton(shows);
    emit showsMicrophoneButtonChanged();
}

void BroadcastPickerView::setTrigger(qint64 trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    emit triggerChanged();
    // Before componentComplete nothing is queued; componentComplete then takes the current value
    // as already acted on.
    if (isComponentComplete())
        scheduleUpdate();
}

bool BroadcastPickerView::hasButton() const
{
    return !m_picker->buttons().isEmpty();
}

void BroadcastPickerView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // Appearing presses nothing: only later changes of the counter do.
    m_lastTrigger = m_trigger;
}

void BroadcastPickerView::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    // Queued, so several trigger changes in one event-loop turn lead to a single press;
    // m_updateScheduled keeps at most one call pending.
    QMetaObject::invokeMethod(this, &BroadcastPickerView::pressOnTriggerChange, Qt::QueuedConnection);
}

void BroadcastPickerView::pressOnTriggerChange()
{
    m_updateScheduled = false;
    // The current properties are applied to the picker again before any press.
    m_picker->setPreferredExtension(m_preferredExtension);
    m_picker->setShowsMicrophoneButton(m_showsMicrophoneButton);
    if (m_trigger == m_lastTrigger)
        return;
    // The value is used up before the press, so a failed press does not repeat.
    m_lastTrigger = m_trigger;
    const QList<BroadcastPickerButton *> buttons = m_picker->buttons();
    if (!buttons.isEmpty()) {
        buttons.first()->sendTouchUpInside();
        return;
    }
    // Queued, so triggerFailed reaches its listeners after this call has returned.
    QMetaObject::invokeMethod(this, &BroadcastPickerView::triggerFailed, Qt::QueuedConnection);
}

void BroadcastPickerView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes Qt deliver the matching release to this item; without a button the
    // press goes on to the items below.
    event->setAccepted(hasButton());
}

void BroadcastPickerView::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<BroadcastPickerButton *> buttons = m_picker->buttons();
    if (!buttons.isEmpty() && contains(event->position()))
        buttons.first()->sendTouchUpInside();
}

void BroadcastPickerView::paint(QPainter *painter)
{
    if (!hasButton())
        return;
    // The system's broadcast glyph: a ring around a dot, centred.
    const qreal side = qMin(width(), height()) * 0.5;
    const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, side * 0.09));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(ring);
    const qreal dot = side * 0.45;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QRectF(ring.center().x() - dot / 2, ring.center().y() - dot / 2, dot, dot));
}
