/*
 * A frameless, always-on-top tool window that shows itself while the broadcast extension process
 * runs and hides when it stops, following the process's runningChanged signal. When it shows, it
 * centres itself at the top of the primary screen's available area. It paints a dot, a label and a
 * stop button whose rectangle stopRect derives from the window's size. A left-button release
 * inside that rectangle asks the process to stop.
 */
#include "BroadcastIndicator.h"

#include "BroadcastExtensionProcess.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

Q_LOGGING_CATEGORY(lcIndicator, "tavrin.platform.broadcast")

namespace {
const QColor kBackground(28, 28, 30);
const QColor kText(245, 245, 247);
const QColor kStop(255, 69, 58);
constexpr int kTopMargin = 6;
}

BroadcastIndicator::BroadcastIndicator(BroadcastExtensionProcess &process)
    : m_process(process)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
             | Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("屏幕直播中"));
    resize(236, 40);
    connect(&process, &BroadcastExtensionProcess::runningChanged, this, &BroadcastIndicator::follow);
    // Takes the current state at once, so a window built while a broadcast already runs shows
    // without waiting for the next signal.
    follow(process.isRunning());
}

void BroadcastIndicator::follow(bool running)
{
    if (!running) {
        hide();
        return;
    }
    // At the top of the screen, in the middle, where the phone shows its recording mark.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // With an available area at x 0 and 1920 wide, and the window 236 wide, x is (1920 - 236)
        // / 2 = 842 and y is 6 below the area's top.
        setPosition(area.x() + (area.width() - width()) / 2, area.y() + kTopMargin);
    }
    show();
    raise();
    update();
}

QRect BroadcastIndicator::stopRect() const
{
    // At the 236 by 40 size this is (140, 6, 90, 28): a 6 px margin on the right (140 + 90 = 230),
    // at the top and at the bottom.
    return QRect(width() - 96, 6, 90, height() - 12);
}

void BroadcastIndicator::stopBroadcast()
{
    qCInfo(lcIndicator) << "broadcast stopped from the recording indicator";
    m_process.stop();
}

void BroadcastIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), size()), kBackground);

    const int dot = 10;
    p.setPen(Qt::NoPen);
    p.setBrush(kStop);
    // Vertically centred: (40 - 10) / 2 = 15.
    p.drawEllipse(QRect(12, (height() - dot) / 2, dot, dot));

    QFont body = p.font();
    body.setPixelSize(13);
    body.setBold(true);
    p.setFont(body);
    p.setPen(kText);
    // The label runs from x 30, past the dot at 12 to 22, up to 6 px before the button: width 140
    // - 36 = 104, ending at 134.
    p.drawText(QRect(30, 0, stopRect().left() - 36, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("屏幕直播中"));

    QPainterPath button;
    button.addRoundedRect(stopRect(), 8, 8);
    p.fillPath(button, kStop);
    p.setPen(Qt::white);
    p.drawText(stopRect(), Qt::AlignCenter, QStringLiteral("停止直播"));
}

void BroadcastIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the release point counts: a press outside the button that is released inside it still
    // stops the broadcast.
    if (event->button() == Qt::LeftButton && stopRect().contains(event->position().toPoint()))
        stopBroadcast();
}
