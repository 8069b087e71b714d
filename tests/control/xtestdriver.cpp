/*
 * Feeds fake pointer, key and button events to an X server over an xcb connection of its own. Each
 * event is followed by a round trip, so that the server has processed it when the call returns.
 * Key symbols are turned into keycodes through the server's current mapping at each call.
 */
#include "xtestdriver.h"

#include "xcbsupport.h"

#include <xcb/xtest.h>


XTestDriver::XTestDriver()
{
    connection = openDisplay(&root);
}

XTestDriver::~XTestDriver()
{
    if (connection)
        xcb_disconnect(connection);
}

void XTestDriver::moveBy(int dx, int dy)
{
    // For motion the detail argument picks the meaning of the coordinates: 1 makes them an offset
    // from the current position, 0 in moveTo a position on the root window.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, std::int16_t(dx),
                        std::int16_t(dy), 0);
    sync();
}

void XTestDriver::moveTo(int x, int y)
{
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(x), std::int16_t(y),
                        0);
    sync();
}

void XTestDriver::key(xcb_keysym_t symbol, bool press)
{
    xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycodeOf(symbol), XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    sync();
}

void XTestDriver::button(int number, bool press)
{
    xcb_test_fake_input(connection, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(number),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

QPoint XTestDriver::pointerPosition()
{
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
}

void XTestDriver::sync()
{
    // The answer itself is discarded. The server handles one connection's requests in order, so
    // its arrival shows that the earlier events are done.
    XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_keycode_t XTestDriver::keycodeOf(xcb_keysym_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int i = 0; i < count * mapping->keysyms_per_keycode; ++i) {
        // The table holds keysyms_per_keycode entries for each keycode in turn: with a minimum of
        // 8 and 7 entries each, index 30 lies in row 4, keycode 12.
        if (symbols[i] == symbol)
            return xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
    }
    return 0;
}
