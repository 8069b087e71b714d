#include "windowplacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace {

// How long after a window is shown the window manager's framing of it is
// awaited; a window manager without frames never sends one.
constexpr qint64 kFramingWaitMs = 2000;

// Set on a shown window until its frame is known: the time (ms on the
// monotonic clock) at which waiting for it ends.
const char* const kAwaitingFrame = "karvonaAwaitingFrame";

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

bool isFrameless(const QWidget* window)
{
    return window->windowFlags() & Qt::FramelessWindowHint;
}

bool frameKnown(const QWidget* window)
{
    return isFrameless(window) || window->frameGeometry() != window->geometry();
}

QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// A new window gets the frame that the window manager gave the program's
// other windows; until one is framed, none is assumed.
QMargins expectedFrame(const QWidget* window)
{
    if (frameKnown(window))
        return frameMargins(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && !isFrameless(other) && frameKnown(other))
            return frameMargins(other);
    }
    return {};
}

} // namespace

void WindowPlacement::install()
{
    if (qApp->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new WindowPlacement(qApp));
}

void WindowPlacement::keepWithinScreen(QWidget* window)
{
    if (isPlaced(window))
        place(window, expectedFrame(window));
}

bool WindowPlacement::isPlaced(const QWidget* window)
{
    if (!window->isWindow())
        return false;
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
        break;
    default:
        return false;
    }
    return !(window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
}

void WindowPlacement::place(QWidget* window, const QMargins& frame)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QSize outer = window->size().grownBy(frame);
    if (outer.width() > area.width() || outer.height() > area.height()) {
        const QSize inner =
            area.size().shrunkBy(frame).boundedTo(window->size()).expandedTo(window->minimumSize());
        if (inner != window->size())
            window->resize(inner);
        outer = window->size().grownBy(frame);
    }
    // A window's position is that of its frame.
    const QPoint at = window->pos();
    const QPoint inside(qBound(area.left(), at.x(), area.x() + area.width() - outer.width()),
                        qBound(area.top(), at.y(), area.y() + area.height() - outer.height()));
    if (inside != at)
        window->move(inside);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Hide)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !window->isWindow())
        return false;

    if (type == QEvent::Show) {
        if (!isPlaced(window))
            return false;
        place(window, expectedFrame(window));
        if (!frameKnown(window))
            window->setProperty(kAwaitingFrame, monotonicMs() + kFramingWaitMs);
        return false;
    }
    const QVariant until = window->property(kAwaitingFrame);
    if (!until.isValid())
        return false;
    if (type == QEvent::Hide) {
        window->setProperty(kAwaitingFrame, QVariant());
        return false;
    }
    // Moved or resized while its frame was awaited: the window manager has
    // placed it, with its frame once that is known.
    if (!frameKnown(window) && monotonicMs() < until.toLongLong())
        return false;
    window->setProperty(kAwaitingFrame, QVariant());
    if (frameKnown(window) && isPlaced(window))
        place(window, frameMargins(window));
    return false;
}
