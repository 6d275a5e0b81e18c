#include "BroadcastSheet.h"

#include "BroadcastExtensionProcess.h"
#include "DrawnWindowAccessible.h"
#include "InfoDictionary.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The sheet's elements as a screen reader meets them (the order of DrawnElements below).
enum Element { titleElement, nameElement, messageElement, primaryElement, cancelElement };

const QColor kBackground(28, 28, 30);
const QColor kText(245, 245, 247);
const QColor kDim(152, 152, 157);
const QColor kStart(48, 209, 88);
const QColor kStop(255, 69, 58);
}

BroadcastSheet &BroadcastSheet::shared()
{
    static auto *sheet = new BroadcastSheet;
    return *sheet;
}

BroadcastSheet::BroadcastSheet()
{
    setTitle(QStringLiteral("屏幕直播"));
    // A system sheet: it comes up over everything, the floating overlay included.
    setFlag(Qt::WindowStaysOnTopHint);
    resize(340, 260);
    readAs<BroadcastSheet, DrawnWindowAccessible::Kind::dialog, &BroadcastSheet::drawnElements>();
    connect(&BroadcastExtensionProcess::shared(), &BroadcastExtensionProcess::runningChanged, this,
            [this] { tellChanged(); });
}

QList<DrawnElement> BroadcastSheet::drawnElements(BroadcastSheet *sheet)
{
    return {{QAccessible::Heading, [sheet] { return sheet->title(); }, [sheet] { return sheet->titleRect(); }, {}, {}},
            {QAccessible::StaticText, [sheet] { return sheet->shownName(); }, [sheet] { return sheet->nameRect(); }, {}, {}},
            {QAccessible::StaticText, [sheet] { return sheet->m_message; },
             [sheet] { return sheet->m_message.isEmpty() ? QRect() : sheet->messageRect(); }, {}, {}},
            {QAccessible::PushButton, [sheet] { return sheet->primaryTitle(); }, [sheet] { return sheet->primaryRect(); },
             [sheet] { sheet->pressPrimary(); }, [sheet] { return sheet->m_focused == primaryElement; }},
            {QAccessible::PushButton, [] { return QStringLiteral("取消"); }, [sheet] { return sheet->cancelRect(); },
             [sheet] { sheet->cancel(); }, [sheet] { return sheet->m_focused == cancelElement; }}};
}

void BroadcastSheet::tellChanged()
{
    update();
    // A closed sheet tells nothing (a reader still on its button would speak the label it has
    // once the broadcast stopped): it tells its words as it is presented again.
    if (!isVisible())
        return;
    DrawnWindowAccessible::notifyNameChanged(this, nameElement);
    DrawnWindowAccessible::notifyNameChanged(this, messageElement);
    DrawnWindowAccessible::notifyNameChanged(this, primaryElement);
}

void BroadcastSheet::present(const QString &extensionID)
{
    m_extensionID = extensionID;
    m_message.clear();
    m_focused = primaryElement;
    // Over the window it was asked from; with no window focused (nothing took the focus back
    // when the sheet last closed), over the one it was shown over last.
    QWindow *over = QGuiApplication::focusWindow();
    if (!over || over == this)
        over = transientParent();
    centreOver(over);
    show();
    tellChanged();
    raise();
    requestActivate();
    emit presented(extensionID);
}

void BroadcastSheet::centreOver(QWindow *window)
{
    const QRect area = window ? window->geometry() : screen()->availableGeometry();
    setTransientParent(window);
    setPosition(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

QString BroadcastSheet::shownName() const
{
    const QString name = InfoDictionary::main().string(QStringLiteral("CFBundleDisplayName")).value_or(QString());
    return name.isEmpty() ? m_extensionID : name;
}

bool BroadcastSheet::broadcasting() const
{
    const auto &process = BroadcastExtensionProcess::shared();
    return process.isRunning() && process.runningExtension() == m_extensionID;
}

void BroadcastSheet::startBroadcast()
{
    auto &process = BroadcastExtensionProcess::shared();
    if (!process.start(m_extensionID)) {
        m_message = process.lastError();
        tellChanged();
        return;
    }
    dismiss();
}

void BroadcastSheet::stopBroadcast()
{
    // Closed first: the label its button takes as the broadcast stops is no news to a reader.
    dismiss();
    BroadcastExtensionProcess::shared().stop();
}

void BroadcastSheet::cancel()
{
    dismiss();
}

void BroadcastSheet::dismiss()
{
    hide();
    if (QWindow *opener = transientParent(); opener && opener->isVisible())
        opener->requestActivate();
}

void BroadcastSheet::moveFocus()
{
    m_focused = m_focused == primaryElement ? cancelElement : primaryElement;
    update();
    DrawnWindowAccessible::notifyFocus(this, m_focused);
}

QRect BroadcastSheet::focusedRect() const
{
    return m_focused == primaryElement ? primaryRect() : cancelRect();
}

void BroadcastSheet::focusInEvent(QFocusEvent *event)
{
    QRasterWindow::focusInEvent(event);
    update(); // the focused button's ring
    // After the window's own activation has reached a screen reader: then the focused button.
    QMetaObject::invokeMethod(this, [this] {
        if (isActive())
            DrawnWindowAccessible::notifyFocus(this, m_focused);
    }, Qt::QueuedConnection);
}

void BroadcastSheet::focusOutEvent(QFocusEvent *event)
{
    QRasterWindow::focusOutEvent(event);
    update();
}

void BroadcastSheet::pressPrimary()
{
    broadcasting() ? stopBroadcast() : startBroadcast();
}

QRect BroadcastSheet::titleRect() const
{
    return QRect(0, 24, width(), 28);
}

QRect BroadcastSheet::nameRect() const
{
    return QRect(16, 60, width() - 32, 40);
}

QRect BroadcastSheet::messageRect() const
{
    return QRect(16, 100, width() - 32, 36);
}

QString BroadcastSheet::primaryTitle() const
{
    return broadcasting() ? QStringLiteral("停止直播") : QStringLiteral("开始直播");
}

QRect BroadcastSheet::primaryRect() const
{
    return QRect(24, height() - 116, width() - 48, 48);
}

QRect BroadcastSheet::cancelRect() const
{
    return QRect(24, height() - 60, width() - 48, 40);
}

void BroadcastSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), size()), kBackground);

    QFont heading = p.font();
    heading.setPixelSize(18);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(kText);
    p.drawText(titleRect(), Qt::AlignCenter, title());

    QFont body = p.font();
    body.setPixelSize(13);
    body.setBold(false);
    p.setFont(body);
    p.setPen(kDim);
    p.drawText(nameRect(), Qt::AlignCenter | Qt::TextWordWrap, shownName());
    if (!m_message.isEmpty()) {
        p.setPen(kStop);
        p.drawText(messageRect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }

    const bool running = broadcasting();
    QPainterPath button;
    button.addRoundedRect(primaryRect(), 12, 12);
    p.fillPath(button, running ? kStop : kStart);
    QFont label = body;
    label.setPixelSize(16);
    label.setBold(true);
    p.setFont(label);
    p.setPen(Qt::white);
    p.drawText(primaryRect(), Qt::AlignCenter, primaryTitle());
    p.setFont(body);
    p.setPen(kDim);
    p.drawText(cancelRect(), Qt::AlignCenter, QStringLiteral("取消"));
    // Where Space acts, from the sheet's opening on, while the sheet has the keyboard.
    if (isActive()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(focusedRect()).adjusted(-3, -3, 3, 3), 14, 14);
        p.strokePath(ring, QPen(QColor::fromRgb(focusRingColor), 2));
    }
}

void BroadcastSheet::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (primaryRect().contains(at))
        pressPrimary();
    else if (cancelRect().contains(at))
        cancel();
}

void BroadcastSheet::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held key presses once: a repeat would retry a failed start again and again.
        if (!event->isAutoRepeat())
            pressPrimary();
        break;
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            m_focused == primaryElement ? pressPrimary() : cancel();
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        moveFocus();
        break;
    case Qt::Key_Escape:
        cancel();
        break;
    default:
        QRasterWindow::keyPressEvent(event);
    }
}
