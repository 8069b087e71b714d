#pragma once
// The keys and buttons held on the X server, whatever window has the focus:
// one keymap query and one pointer query on a connection of its own, so that
// the control thread never shares Qt's connection.

#include "inputlayer.h"

#include <xcb/xcb.h>

#include <array>
#include <mutex>
#include <vector>

class X11KeyState {
public:
    X11KeyState() = default;
    ~X11KeyState();
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    // Thread-safe. Nothing is held when there is no X server.
    InputKeySet heldKeys();

private:
    bool ensureConnected();
    void loadKeyMapping();
    void takeMappingChanges();

    std::mutex mutex;
    bool connectTried = false;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    // The keycodes that produce each key (an arrow, a letter, either Shift).
    std::array<std::vector<xcb_keycode_t>, INPUT_KEY_COUNT> keycodes;
};
