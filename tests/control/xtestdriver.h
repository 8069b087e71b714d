#pragma once
// Plays the operator on the test's X server through the XTest extension:
// pointer motion, keys and buttons as if a mouse and a keyboard sent them.

#include <QPoint>

#include <xcb/xcb.h>

class XTestDriver {
public:
    XTestDriver();
    ~XTestDriver();
    XTestDriver(const XTestDriver&) = delete;
    XTestDriver& operator=(const XTestDriver&) = delete;

    bool isConnected() const { return connection != nullptr; }

    void moveBy(int dx, int dy);
    void moveTo(int x, int y);
    // A key by its symbol (XK_w, XK_Shift_R); button 1 left, 3 right.
    void key(xcb_keysym_t symbol, bool press);
    void button(int number, bool press);
    QPoint pointerPosition();
    // Returns once the server has carried out everything sent before.
    void sync();

private:
    xcb_keycode_t keycodeOf(xcb_keysym_t symbol);

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
};
