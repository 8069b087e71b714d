#include "windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Once a window is shown, its frame is looked for this often, for at most
// this long: the window manager frames it when it gets to it (later on a
// busy machine); without one no frame comes.
constexpr int kFramePollMs = 50;
constexpr int kFrameWaitMs = 10000;

bool isFrameless(const QWidget* window)
{
    return window->windowFlags() & Qt::FramelessWindowHint;
}

// No window manager draws a frame side wider than this; a larger figure is a
// frame Qt has only half learnt (seen while a window is framed).
constexpr int kWidestFrameSide = 100;

QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool frameKnown(const QWidget* window)
{
    if (isFrameless(window))
        return true;
    const QMargins frame = frameMargins(window);
    const auto plausible = [](int side) { return side >= 0 && side <= kWidestFrameSide; };
    return !frame.isNull() && plausible(frame.left()) && plausible(frame.top()) && plausible(frame.right())
        && plausible(frame.bottom());
}

} // namespace

void WindowPlacement::install()
{
    if (qApp->findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new WindowPlacement(qApp));
}

// Under X a window not framed yet is placed once it is: moved or resized
// before, Qt may take the frame's size from the window manager's frame while
// that is still being made (seen with openbox on a busy machine) and keep
// it. Elsewhere (Qt's offscreen screens) a window has the frame it shows with.
void WindowPlacement::keepWithinScreen(QWidget* window)
{
    if (!isPlaced(window))
        return;
    if (frameKnown(window))
        place(window, frameMargins(window));
    else if (QGuiApplication::platformName() == QLatin1String("xcb"))
        awaitFrame(window, 0);
    else
        place(window, QMargins());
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
        else
            place(window, QMargins());   // no window manager frames it
    });
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    if (auto* window = qobject_cast<QWidget*>(watched))
        keepWithinScreen(window);
    return false;
}
