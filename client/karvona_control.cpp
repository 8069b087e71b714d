// The window's side of the control record: raw mouse movement into the
// record, mouse capture, and keeping the station's window in front.
#include "karvona.h"

#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "inputlayer.h"
#include "scopedlock.h"

#include <QCursor>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kMouseIdleMs = 10;

// The low 16 bits of a raw delta.
std::int16_t low16(int delta)
{
    return std::int16_t(std::uint16_t(unsigned(delta) & 0xFFFFu));
}

void setApplicationCursor(Qt::CursorShape shape)
{
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
}

} // namespace

void Karvona::registerRawMouse()
{
    const bool registered = InputLayer::instance().registerRawMouse(
        this, [this](const RawMouseMotion& motion) { onRawMouseMotion(motion); });
    if (!registered) {
        std::printf("Error registering input \n");
        std::fflush(stdout);
    }
}

void Karvona::onRawMouseMotion(const RawMouseMotion& motion)
{
    // Absolute positions (a tablet, a remote desktop) leave the deltas alone.
    if (!bMouseCaptured || !motion.relative)
        return;
    {
        // Each movement replaces the last: the record carries the latest one.
        ScopedLock lock(&controlStatusLock);
        ctrlHandler->stControlStatus.mouseDX = low16(motion.dx);
        ctrlHandler->stControlStatus.mouseDY = low16(motion.dy);
    }
    mouseIdleTimer.start(kMouseIdleMs, this);
}

void Karvona::onActiveWindow()
{
    setMouseCapture(true);
}

void Karvona::setMouseCapture(bool on)
{
    bMouseCaptured = on;
    InputLayer& input = InputLayer::instance();
    if (on) {
        setApplicationCursor(Qt::BlankCursor);
        setMouseTracking(true);
        input.confinePointer(this, QRect(ui.centralWidget->mapToGlobal(QPoint(0, 0)), ui.centralWidget->size()));
    } else {
        setApplicationCursor(Qt::ArrowCursor);
        setMouseTracking(false);
        input.releasePointer();
    }
    ctrlHandler->setControlActive(bMouseCaptured);
}

void Karvona::forceForeground()
{
    InputLayer& input = InputLayer::instance();
    if (!input.isForeground(this))
        input.bringToForeground(this);
    input.disableInputMethod(this);
}
