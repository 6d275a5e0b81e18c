#include "PipWindow.h"

#include "AppPaths.h"
#include "DrawnWindowAccessible.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPip, "tavrin.platform.pip")

namespace {

constexpr qreal cornerGrip = 14;     // points from a corner that resize instead of move
constexpr qreal maximumScale = 2;    // of the preferred size
constexpr qreal screenMargin = 16;
constexpr int unlimited = (1 << 24) - 1; // Qt's largest window side
const QString placeKey = QStringLiteral("place");
const QString xKey = QStringLiteral("x");
const QString yKey = QStringLiteral("y");
const QString scaleKey = QStringLiteral("scale");             // width / preferred width
const QString heightScaleKey = QStringLiteral("heightScale"); // height / preferred height

Qt::Corner opposite(Qt::Corner corner)
{
    switch (corner) {
    case Qt::TopLeftCorner: return Qt::BottomRightCorner;
    case Qt::TopRightCorner: return Qt::BottomLeftCorner;
    case Qt::BottomLeftCorner: return Qt::TopRightCorner;
    case Qt::BottomRightCorner: return Qt::TopLeftCorner;
    }
    return Qt::TopLeftCorner;
}

QPoint cornerOf(const QRect &rect, Qt::Corner corner)
{
    switch (corner) {
    case Qt::TopLeftCorner: return rect.topLeft();
    case Qt::TopRightCorner: return QPoint(rect.x() + rect.width(), rect.y());
    case Qt::BottomLeftCorner: return QPoint(rect.x(), rect.y() + rect.height());
    case Qt::BottomRightCorner: return QPoint(rect.x() + rect.width(), rect.y() + rect.height());
    }
    return rect.topLeft();
}

// Where `rect` comes to lie wholly inside the available area of the screen that shows most of
// it (the primary screen when none does); at the area's top-left corner when it is larger.
QPoint insideScreens(const QRect &rect)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestOverlap = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect overlap = screen->availableGeometry().intersected(rect);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestOverlap) {
            best = screen;
            bestOverlap = area;
        }
    }
    if (!best)
        return rect.topLeft();
    const QRect area = best->availableGeometry();
    return QPoint(std::max(area.left(), std::min(rect.left(), area.left() + area.width() - rect.width())),
                  std::max(area.top(), std::min(rect.top(), area.top() + area.height() - rect.height())));
}

} // namespace

PipWindow::PipWindow(PipContentView *content)
    : m_content(content)
    , m_placeStore(placeFilePath())
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
             | Qt::WindowDoesNotAcceptFocus);
    setTitle(QStringLiteral("Tavrin HUD"));
    m_preferred = content->preferredContentSize();
    m_minimum = content->minimumContentSize();
    setSizeLimits(m_preferred.toSize());
    readAs<PipWindow, DrawnWindowAccessible::Kind::window, &PipWindow::drawnElements>();
    connect(content, &PipContentView::needsDisplay, this, [this] {
        update();
        // Once the content has finished the change it announced.
        QMetaObject::invokeMethod(this, &PipWindow::tellShownText, Qt::QueuedConnection);
    });
    connect(content, &PipContentView::preferredContentSizeChanged, this,
            &PipWindow::adoptPreferredSize);
    // However the app ends (SIGTERM, its main window closed), the last place is kept.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_keepTimer)
            m_keepTimer->stop();
        if (m_placeRestored)
            keepPlace();
    });
}

PipWindow::~PipWindow()
{
    keepPendingPlace();
}

QList<DrawnElement> PipWindow::drawnElements(PipWindow *window)
{
    // A paragraph, not a label: a reader keeps silent about a label's name changes, and each
    // new advice must be spoken while the reader is in the overlay.
    return {{QAccessible::Paragraph, [window] { return window->m_content ? window->m_content->shownText() : QString(); },
             [window] { return QRect(QPoint(0, 0), window->size()); }, {}, [] { return true; }}};
}

void PipWindow::tellShownText()
{
    const QString text = m_content ? m_content->shownText() : QString();
    if (text == m_toldText)
        return;
    m_toldText = text;
    DrawnWindowAccessible::notifyNewWords(this, 0);
}

qreal PipWindow::aspectRatio() const
{
    return m_preferred.height() > 0 ? m_preferred.width() / m_preferred.height() : 4.0 / 3.0;
}

QSize PipWindow::sizeAtWidth(qreal width) const
{
    return QSize(qRound(width), qRound(width / aspectRatio()));
}

QSize PipWindow::minimumAllowedSize() const
{
    return sizeAtWidth(std::max(m_minimum.width(), m_minimum.height() * aspectRatio()));
}

QSize PipWindow::largestSize() const
{
    return sizeAtWidth(std::max<qreal>(minimumAllowedSize().width(), m_preferred.width() * maximumScale));
}

QSize PipWindow::allowedSize(const QSize &size) const
{
    return size.expandedTo(minimumAllowedSize()).boundedTo(largestSize());
}

QSize PipWindow::allowedSizeAtWidth(qreal width) const
{
    return sizeAtWidth(std::clamp<qreal>(width, minimumAllowedSize().width(), largestSize().width()));
}

// The window manager obeys only the limits it is told (as the X size hints): the same as the
// app's own resizing keeps. They bound each side on its own, since the window manager may give
// the window another aspect ratio; the content stays centred at its own.
void PipWindow::setSizeLimits(const QSize &allowed)
{
    // Lifted first, so that no step between the old and the new limits resizes the window.
    setMinimumSize(QSize());
    setMaximumSize(QSize(unlimited, unlimited));
    resize(allowed);
    setMinimumSize(minimumAllowedSize());
    setMaximumSize(largestSize());
}

void PipWindow::resizeToWidth(qreal width, Qt::Corner fixedCorner)
{
    QRect next(geometry().topLeft(), allowedSizeAtWidth(width));
    next.moveTopLeft(next.topLeft() + cornerOf(geometry(), fixedCorner) - cornerOf(next, fixedCorner));
    setGeometry(next);
}

QString PipWindow::placeFilePath()
{
    return AppPaths::platformStateFile(QStringLiteral("pip-window.json"));
}

void PipWindow::restorePlace()
{
    const QVariantMap kept = m_placeStore.dictionary(placeKey).value_or(QVariantMap());
    const auto number = [&kept](const QString &key) -> std::optional<double> {
        bool ok = false;
        const double value = kept.value(key).toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
    };
    const std::optional<double> keptX = number(xKey), keptY = number(yKey);
    const std::optional<double> scale = number(scaleKey), heightScale = number(heightScaleKey);
    // A place kept by an earlier version, or by a window manager that ignored the limits, opens
    // within them.
    if (scale && *scale > 0) {
        resizeToWidth(m_preferred.width() * *scale);
        // The window manager may have given it another aspect ratio than the content's.
        if (heightScale && *heightScale > 0)
            resize(width(), qRound(std::clamp<qreal>(m_preferred.height() * *heightScale,
                                                     minimumAllowedSize().height(), largestSize().height())));
    }
    QPoint place;
    if (keptX && keptY) {
        constexpr double far = 1e6; // beyond every screen, still an int
        place = QPoint(int(std::clamp(*keptX, -far, far)), int(std::clamp(*keptY, -far, far)));
    } else {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        place = QPoint(area.right() - width() - int(screenMargin), area.top() + int(screenMargin));
    }
    setPosition(insideScreens(QRect(place, size())));
    m_placeRestored = true;
}

// The window manager moves and resizes the window too (a drag with a modifier key, the
// keyboard, a tiling rule, a screen that went away), without passing through this window's
// handlers: the place is kept once the geometry has settled, however it changed.
void PipWindow::placeChanged()
{
    if (m_placeRestored)
        m_keepTimer = Clock::shared().after(this, placeSettleSeconds, [this] { keepPlace(); });
}

void PipWindow::keepPendingPlace()
{
    if (m_keepTimer && m_keepTimer->isActive()) {
        m_keepTimer->stop();
        keepPlace();
    }
}

// Kept as the scale of the preferred size, so a launch whose content has another layout
// opens at the same scale.
void PipWindow::keepPlace()
{
    if (m_preferred.width() <= 0 || m_preferred.height() <= 0)
        return;
    m_placeStore.set(placeKey, QVariantMap{{xKey, x()},
                                           {yKey, y()},
                                           {scaleKey, width() / m_preferred.width()},
                                           {heightScaleKey, height() / m_preferred.height()}});
}

// The content changed its layout: keep the window's scale, take the new aspect ratio.
void PipWindow::adoptPreferredSize()
{
    const qreal scale = m_preferred.width() > 0 ? width() / m_preferred.width() : 1;
    if (m_content) {
        m_preferred = m_content->preferredContentSize();
        m_minimum = m_content->minimumContentSize();
    }
    setSizeLimits(allowedSizeAtWidth(m_preferred.width() * scale));
}

QRectF PipWindow::closeButtonRect() const
{
    // A strip is too low for a band above its content: the button sits at its left end.
    if (width() > 2 * height()) {
        const qreal side = std::clamp(height() - 4.0, 8.0, 18.0);
        return QRectF(4, (std::min<qreal>(height(), 26) - side) / 2, side, side);
    }
    // A block keeps it in the band above its first row (the state dot starts an eighth of the
    // height down), so that it covers nothing at any size.
    const qreal side = std::min(height() / 10.0, 18.0);
    return QRectF(side / 4.5, side / 4.5, side, side);
}

void PipWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_content)
        painter.drawImage(QPointF(), m_content->render(devicePixelRatio()));
    if (m_hover) {
        const QRectF button = closeButtonRect();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawEllipse(button);
        painter.setPen(QPen(Qt::white, std::max(1.0, button.width() / 10)));
        const QRectF cross = button.adjusted(button.width() * 0.3, button.height() * 0.3,
                                             -button.width() * 0.3, -button.height() * 0.3);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    if (isActive())
        drawKeyboardMark(painter);
}

void PipWindow::drawKeyboardMark(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgb(keyboardMarkColor), keyboardMarkWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const qreal inset = keyboardMarkWidth / 2.0;
    painter.drawRect(QRectF(QPointF(), size()).adjusted(inset, inset, -inset, -inset));
}

void PipWindow::resizeEvent(QResizeEvent *event)
{
    QRasterWindow::resizeEvent(event);
    // A window manager that ignores the limits is asked once for the nearest size within them;
    // when it gives the same size again, that size is its to keep.
    const QSize allowed = allowedSize(size());
    if (allowed != size() && size() != m_refusedSize) {
        m_refusedSize = size();
        resize(allowed);
    }
    if (m_content)
        m_content->setViewSize(QSizeF(size()));
    placeChanged();
}

void PipWindow::moveEvent(QMoveEvent *event)
{
    QRasterWindow::moveEvent(event);
    placeChanged();
}

void PipWindow::enterByKeyboard(QWindow *returnTo)
{
    if (!isVisible())
        return;
    m_returnTo = returnTo;
    setFlag(Qt::WindowDoesNotAcceptFocus, false);
    requestActivate();
}

bool PipWindow::letsGoOf(const QEvent *event, Qt::Key key)
{
    if (event->type() != QEvent::KeyRelease)
        return false;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    return keyEvent->key() == key && !keyEvent->isAutoRepeat() && keyEvent->modifiers() == Qt::NoModifier;
}

void PipWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (!letsGoOf(event, enterKey) && !letsGoOf(event, Qt::Key_Escape)) {
        QRasterWindow::keyReleaseEvent(event);
        return;
    }
    if (m_returnTo && m_returnTo->isVisible())
        m_returnTo->requestActivate();
}

void PipWindow::focusInEvent(QFocusEvent *event)
{
    QRasterWindow::focusInEvent(event);
    update(); // the keyboard's mark
    // After the window's own activation has reached a screen reader: then what it shows.
    QMetaObject::invokeMethod(this, [this] {
        if (isActive())
            DrawnWindowAccessible::notifyFocus(this, 0);
    }, Qt::QueuedConnection);
}

void PipWindow::focusOutEvent(QFocusEvent *event)
{
    QRasterWindow::focusOutEvent(event);
    update();
    // However the user left it, it takes no focus again until F6.
    setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

bool PipWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // The window manager's close: hide, never destroy; the controller reports the stop.
        event->ignore();
        if (isVisible() && onUserClose)
            onUserClose();
        return true;
    case QEvent::Enter:
    case QEvent::Leave:
        m_hover = event->type() == QEvent::Enter;
        update();
        break;
    case QEvent::NativeGesture: {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            resizeToWidth(width() * (1 + gesture->value()), Qt::TopLeftCorner);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QRasterWindow::event(event);
}

void PipWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    if (closeButtonRect().contains(at)) {
        if (onUserClose)
            onUserClose();
        return;
    }
    m_pressGlobal = event->globalPosition();
    m_pressGeometry = geometry();
    const bool left = at.x() < cornerGrip, right = at.x() > width() - cornerGrip;
    const bool top = at.y() < cornerGrip, bottom = at.y() > height() - cornerGrip;
    if ((left || right) && (top || bottom)) {
        m_drag = Drag::resize;
        m_resizeCorner = top ? (left ? Qt::TopLeftCorner : Qt::TopRightCorner)
                             : (left ? Qt::BottomLeftCorner : Qt::BottomRightCorner);
    } else {
        m_drag = Drag::move;
    }
}

void PipWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF delta = event->globalPosition() - m_pressGlobal;
    if (m_drag == Drag::move) {
        setPosition(m_pressGeometry.topLeft() + delta.toPoint());
    } else if (m_drag == Drag::resize) {
        const bool growsRight = m_resizeCorner == Qt::TopRightCorner
                                || m_resizeCorner == Qt::BottomRightCorner;
        setGeometry(m_pressGeometry);
        resizeToWidth(m_pressGeometry.width() + (growsRight ? delta.x() : -delta.x()),
                      opposite(m_resizeCorner));
    }
}

void PipWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_drag = Drag::none;
}

void PipWindow::wheelEvent(QWheelEvent *event)
{
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        resizeToWidth(width() * std::pow(1.1, steps), Qt::TopLeftCorner);
}

PipWindowController::PipWindowController(QQuickItem *sourceView, PipContentView *content,
                                         AppLifecycle &lifecycle)
    : m_source(sourceView)
    , m_content(content)
    , m_lifecycle(lifecycle)
    , m_window(content)
{
    m_window.onUserClose = [this] {
        qCInfo(lcPip) << "window closed by the user";
        finishStop();
    };
    if (sourceView)
        connect(sourceView, &QQuickItem::windowChanged, this, &PipWindowController::watchSourceWindow);
    connect(&m_lifecycle, &AppLifecycle::stateChanged, this, [this](AppState state) {
        if (state != AppState::active && m_autoStart && !m_active && m_possible) {
            qCInfo(lcPip) << "automatic start, app state" << int(state);
            begin(true);
        }
    });
    watchSourceWindow();
}

PipWindowController::~PipWindowController()
{
    if (m_sourceWindow)
        m_sourceWindow->removeEventFilter(this);
}

void PipWindowController::watchSourceWindow()
{
    disconnect(m_sourceWindowVisible);
    if (m_sourceWindow)
        m_sourceWindow->removeEventFilter(this);
    m_sourceWindow = m_source ? m_source->window() : nullptr;
    if (m_sourceWindow) {
        m_sourceWindowVisible = connect(m_sourceWindow, &QWindow::visibleChanged, this,
                                        &PipWindowController::updatePossible);
        m_sourceWindow->installEventFilter(this);
    }
    updatePossible();
}

bool PipWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sourceWindow && PipWindow::letsGoOf(event, PipWindow::enterKey)) {
        m_window.enterByKeyboard(m_sourceWindow);
        return true;
    }
    return PipController::eventFilter(watched, event);
}

void PipWindowController::updatePossible()
{
    const bool possible = m_source && m_sourceWindow && m_sourceWindow->isVisible();
    if (possible == m_possible)
        return;
    m_possible = possible;
    emit possibleChanged(possible);
}

bool PipWindowController::isPictureInPicturePossible() const
{
    return m_possible;
}

bool PipWindowController::isPictureInPictureActive() const
{
    return m_active;
}

bool PipWindowController::canStartPictureInPictureAutomaticallyFromInline() const
{
    return m_autoStart;
}

void PipWindowController::setCanStartPictureInPictureAutomaticallyFromInline(bool allowed)
{
    m_autoStart = allowed;
}

void PipWindowController::startPictureInPicture()
{
    begin(false);
}

// Starts on the next turn of the event loop; a start from the foreground needs the app to
// be active, an automatic one is what happens when it is leaving.
void PipWindowController::begin(bool automatic)
{
    if (m_pending || m_active)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this, automatic] {
        m_pending = false;
        if (m_active)
            return;
        if (!automatic && m_lifecycle.state() != AppState::active) {
            emit failedToStart({QStringLiteral("The application is not in the foreground."),
                                QString::fromLatin1(errorDomain), notActiveError});
            return;
        }
        if (!m_possible) {
            emit failedToStart({QStringLiteral("Picture in picture is not possible now."),
                                QString::fromLatin1(errorDomain), notPossibleError});
            return;
        }
        if (!m_placed) {
            m_placed = true;
            m_window.restorePlace();
        }
        m_content->loadViewIfNeeded();
        m_content->viewWillAppear();
        m_window.show();
        m_content->setViewSize(QSizeF(m_window.size()));
        m_active = true;
        emit didStart();
    }, Qt::QueuedConnection);
}

void PipWindowController::stopPictureInPicture()
{
    QMetaObject::invokeMethod(this, [this] { finishStop(); }, Qt::QueuedConnection);
}

void PipWindowController::finishStop()
{
    if (!m_active)
        return;
    m_window.hide();
    m_active = false;
    emit didStop();
}

PipWindowPlatform &PipWindowPlatform::shared()
{
    static PipWindowPlatform *platform = new PipWindowPlatform;
    return *platform;
}

PipWindowPlatform::PipWindowPlatform()
    : m_lifecycle(std::make_unique<QtAppLifecycle>())
{
}

bool PipWindowPlatform::isPictureInPictureSupported() const
{
    return qGuiApp != nullptr;
}

AppLifecycle &PipWindowPlatform::lifecycle()
{
    return *m_lifecycle;
}

std::unique_ptr<PipController> PipWindowPlatform::makeController(QQuickItem *sourceView,
                                                                 PipContentView *content)
{
    return std::make_unique<PipWindowController>(sourceView, content, *m_lifecycle);
}
