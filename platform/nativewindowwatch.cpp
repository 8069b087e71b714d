/*
 * Listens to the X events the application receives and starts a short timer when one unmaps or
 * destroys the watched window. When the timer runs out, the X server is asked for the window's
 * real state, and windowLost is emitted if the widget still counts as visible but its window is
 * not viewable. Another such event during the wait starts the wait again.
 */
#include "nativewindowwatch.h"

#include "xcbsupport.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

NativeWindowWatch::NativeWindowWatch(QWidget* window)
    : QObject(window)
    , window(window)
{
    settle.setSingleShot(true);
    settle.setInterval(SETTLE_MS);
    connect(&settle, &QTimer::timeout, this, &NativeWindowWatch::checkWindow);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowWatch::~NativeWindowWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool NativeWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !window->isVisible())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // internalWinId() gives 0 when there is no native window yet, whereas winId() would create one
    // from inside the event filter.
    const auto watched = xcb_window_t(window->internalWinId());
    xcb_window_t gone = XCB_NONE;
    // The top bit marks an event sent by another client: 0x92 becomes 0x12, which is
    // XCB_UNMAP_NOTIFY, so sent and real events are treated alike.
    switch (event->response_type & ~0x80) {
    case XCB_UNMAP_NOTIFY:
        gone = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        break;
    case XCB_DESTROY_NOTIFY:
        gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        break;
    default:
        return false;
    }
    if (watched != XCB_NONE && gone == watched)
        settle.start();
    // The event is only observed; false lets Qt handle it as usual.
    return false;
}

void NativeWindowWatch::checkWindow()
{
    if (window->isVisible() && !windowViewable())
        emit windowLost();
}

// Asked of the X server on Qt's own connection: a destroyed window gives an
// error, an unmapped one a map state other than viewable.
bool NativeWindowWatch::windowViewable() const
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const auto id = xcb_window_t(window->internalWinId());
    if (!x11 || id == XCB_NONE)
        return false;
    xcb_connection_t* connection = x11->connection();
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), &error));
    std::free(error);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}
