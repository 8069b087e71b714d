/*
 * Serves raw mouse movement, key state, pointer confinement and window activation on X11, and does
 * nothing or answers false where Qt runs on another platform. Confinement is a small state
 * machine: confinePointer() records the window and rectangle, tryConfine() creates the confining
 * window once and repeats the grab on a timer until it succeeds, and releasePointer() undoes both.
 * A generation number, raised by each release, tells a late timer that its confinement is over.
 * Activation and the foreground test share one cached atom.
 */
#include "x11inputlayer.h"

#include "x11rawmotion.h"
#include "xcbsupport.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>

namespace {

// A pointer grab refused (the window is not viewable yet, another client
// holds a grab) is tried again this often until it holds or is given up.
constexpr int CONFINE_RETRY_MS = 100;

// _NET_ACTIVE_WINDOW source indication of a pager: the window manager treats
// the request as the user's own choice.
constexpr std::uint32_t ACTIVE_REQUEST_FROM_PAGER = 2;

// Qt's connection when the application runs on the X server, else null.
xcb_connection_t* qtConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? geometry->root : XCB_NONE;
}

} // namespace

bool X11InputLayer::registerRawMouse(QWidget* window, RawMouseSink sink)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // The QPointer is null if the old reader went with its window, so this deletes nothing then.
    // The old reader goes before the new one starts; if that start fails, none is registered.
    delete rawMotion;
    auto* reader = new X11RawMotionReader(window);
    if (!reader->start(std::move(sink))) {
        delete reader;
        return false;
    }
    rawMotion = reader;
    return true;
}

bool X11InputLayer::isKeyHeld(InputKey key)
{
    return keyState.heldKeys() & inputKeyBit(key);
}

InputKeySet X11InputLayer::heldKeys()
{
    return keyState.heldKeys();
}

void X11InputLayer::confinePointer(QWidget* window, const QRect& screenRect)
{
    // Raises the generation and clears confineWindow, so that the new rectangle gets a window of
    // its own. With a null window the call amounts to a release.
    releasePointer();
    if (!window || !qtConnection())
        return;
    confinedWindow = window->window();
    confineRect = screenRect;
    tryConfine(confineGeneration);
}

void X11InputLayer::tryConfine(unsigned generation)
{
    xcb_connection_t* connection = qtConnection();
    QWidget* topLevel = confinedWindow;
    // Stops a retry left over from an earlier confinement: if the first call ran as generation 1
    // and a second made it 2, the timer still carrying 1 ends here.
    if (generation != confineGeneration || !connection || !topLevel)
        return;
    const xcb_window_t topLevelId = xcb_window_t(topLevel->winId());
    // Made on the first attempt only; retries of the same confinement use it again.
    if (confineWindow == XCB_NONE && !createConfineWindow(connection, topLevelId))
        return;
    const std::uint16_t eventMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
        | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    // The 1 is owner_events: events over the application's own windows are still reported to those
    // windows as usual, not all to the grabbing one.
    XcbReply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 1, topLevelId, eventMask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         confineWindow, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS)
        return;
    // With the top-level window as its context, the timer is dropped when that window is
    // destroyed.
    QTimer::singleShot(CONFINE_RETRY_MS, topLevel, [this, generation] { tryConfine(generation); });
}

bool X11InputLayer::createConfineWindow(xcb_connection_t* connection, xcb_window_t topLevel)
{
    QWidget* window = confinedWindow;
    const qreal scale = window->devicePixelRatioF();
    // Qt works in logical coordinates and X in device pixels, so the area is clipped first and
    // scaled when the window is created: at a ratio of 2, a 300x200 area at (100, 50) becomes
    // 600x400 at (200, 100).
    QRect area(window->mapFromGlobal(confineRect.topLeft()), confineRect.size());
    area = area.intersected(window->rect());
    // A rectangle wholly outside the window leaves nothing after clipping, and X refuses a window
    // of zero width or height, so the whole window is used.
    if (area.isEmpty())
        area = window->rect();
    confineWindow = xcb_generate_id(connection);
    xcb_create_window(connection, 0, confineWindow, topLevel, std::int16_t(area.x() * scale),
                      std::int16_t(area.y() * scale), std::uint16_t(area.width() * scale),
                      std::uint16_t(area.height() * scale), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The server refuses a grab whose confining window is not viewable, so it has to be mapped
    // before tryConfine() asks.
    xcb_map_window(connection, confineWindow);
    return true;
}

void X11InputLayer::releasePointer()
{
    // Comes before everything else, so that pending retries are void even when there is no grab to
    // undo.
    ++confineGeneration;
    xcb_connection_t* connection = qtConnection();
    if (connection && confineWindow != XCB_NONE) {
        // Waited for, so that the pointer is free when this returns.
        XcbReply<xcb_generic_error_t>(
            xcb_request_check(connection, xcb_ungrab_pointer_checked(connection, XCB_CURRENT_TIME)));
        // A destroyed window took its child along.
        if (confinedWindow)
            xcb_destroy_window(connection, confineWindow);
        xcb_flush(connection);
    }
    confineWindow = XCB_NONE;
    confinedWindow = nullptr;
}

// The window manager's active window; without a window manager that keeps
// it, the window with the input focus.
bool X11InputLayer::isForeground(QWidget* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!window || !connection)
        return false;
    const xcb_window_t own = xcb_window_t(window->window()->winId());
    XcbReply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, rootOf(connection, own), activeWindowAtom(connection),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // A property that does not exist comes back with type XCB_NONE. The request asked for one
    // 32-bit unit, hence the 4 bytes.
    if (active && active->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(active.get()) == 4) {
        xcb_window_t activeWindow = 0;
        std::memcpy(&activeWindow, xcb_get_property_value(active.get()), sizeof activeWindow);
        // Once the property is there its answer is final, even if the input focus says otherwise.
        return activeWindow == own;
    }
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && focus->focus == own;
}

// Asks the window manager to activate the window, then raises it; without a
// window manager the input focus is set directly.
void X11InputLayer::bringToForeground(QWidget* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!window || !connection)
        return;
    const xcb_window_t own = xcb_window_t(window->window()->winId());
    const xcb_window_t root = rootOf(connection, own);
    const xcb_atom_t activeAtom = activeWindowAtom(connection);

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = own;
    request.type = activeAtom;
    request.data.data32[0] = ACTIVE_REQUEST_FROM_PAGER;
    request.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root window with the substructure masks, which is how a window manager receives
    // requests from clients. The data fields not filled in stay zero.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection, own, XCB_CONFIG_WINDOW_STACK_MODE, &above);

    XcbReply<xcb_get_property_reply_t> managed(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The property's absence on the root is taken to mean that no window manager handles the
    // message above.
    if (!managed || managed->type != XCB_ATOM_WINDOW)
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, own, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

void X11InputLayer::disableInputMethod(QWidget* window)
{
    turnOffInputMethod(window);
}

// Asks the server once and keeps the atom. A failed request leaves XCB_NONE, so the next call asks
// again.
xcb_atom_t X11InputLayer::activeWindowAtom(xcb_connection_t* connection)
{
    if (netActiveWindow != XCB_NONE)
        return netActiveWindow;
    static const char name[] = "_NET_ACTIVE_WINDOW";
    // The 0 has the server create the atom if it is unknown. The length leaves out the terminating
    // zero: 18 characters of a 19-byte array.
    XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr));
    if (atom)
        netActiveWindow = atom->atom;
    return netActiveWindow;
}
