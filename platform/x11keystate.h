#pragma once
// The keys and buttons held on the X server, whatever window has the focus,
// from its keymap and pointer queries on a connection of its own, so that the
// control thread never shares Qt's connection.
//
// A tick must not wait on a busy X server: each sample asks anew and waits
// at most KEY_STATE_WAIT for the answer; a later answer serves the next
// sample, and meanwhile the last answer stands, for KEY_STATE_STALE at most:
// a server that has stopped answering holds no keys, so the robot stops.

#include "inputlayer.h"
#include "xcbsupport.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

constexpr std::chrono::microseconds KEY_STATE_WAIT{1000};
constexpr std::chrono::milliseconds KEY_STATE_STALE{100};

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
    void ask();
    bool takeAnswer();
    void waitForAnswer();

    std::mutex mutex;
    bool connectTried = false;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    // The keycodes that produce each key (an arrow, a letter, either Shift).
    std::array<std::vector<xcb_keycode_t>, INPUT_KEY_COUNT> keycodes;

    // The question on its way, and what the last answer said.
    bool asking = false;
    xcb_query_keymap_cookie_t keymapCookie{};
    xcb_query_pointer_cookie_t pointerCookie{};
    bool keymapAnswered = false;
    bool pointerAnswered = false;
    XcbReply<xcb_query_keymap_reply_t> keymap;
    XcbReply<xcb_query_pointer_reply_t> pointer;
    InputKeySet lastAnswer = 0;
    std::chrono::steady_clock::time_point lastAnswerAt;
};
