#include "windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Once a window is shown, its frame is looked for this often, for at most
// this long: the window manager frames it when it gets to it (later on a
// busy machine), and one without frames never does.
constexpr int kFramePollMs = 50;
constexpr int kFrameWaitMs = 10000;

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

// Once the window manager has framed (and so placed) a shown window, it is
// placed again with its real frame.
void WindowPlacement::awaitFrame(QWidget* window, int waitedMs)
{
    QTimer::singleShot(kFramePollMs, window, [window, waitedMs] {
        if (!window->isVisible() || !isPlaced(window))
            return;
        if (frameKnown(window))
            place(window, frameMargins(window));
        else if (waitedMs + kFramePollMs < kFrameWaitMs)
            awaitFrame(window, waitedMs + kFramePollMs);
    });
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !isPlaced(window))
        return false;
    place(window, expectedFrame(window));
    if (!frameKnown(window))
        awaitFrame(window, 0);
    return false;
}
