#include "x11keystate.h"

#include "xcbsupport.h"

#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <ctime>
#include <poll.h>

namespace {

struct KeySymbols {
    InputKey key;
    xcb_keysym_t first;
    xcb_keysym_t second;
};

const KeySymbols keySymbols[] = {
    {InputKey::W, XK_w, XK_W},
    {InputKey::A, XK_a, XK_A},
    {InputKey::S, XK_s, XK_S},
    {InputKey::D, XK_d, XK_D},
    {InputKey::Up, XK_Up, XK_Up},
    {InputKey::Down, XK_Down, XK_Down},
    {InputKey::Left, XK_Left, XK_Left},
    {InputKey::Right, XK_Right, XK_Right},
    {InputKey::Shift, XK_Shift_L, XK_Shift_R},
    {InputKey::Ctrl, XK_Control_L, XK_Control_R},
    {InputKey::Q, XK_q, XK_Q},
    {InputKey::E, XK_e, XK_E},
};

bool keycodeDown(const xcb_query_keymap_reply_t& keymap, xcb_keycode_t keycode)
{
    return (keymap.keys[keycode / 8] >> (keycode % 8)) & 1;
}

// One reply, if it has come: true once the request is answered (an error
// answers it too, leaving no reply).
template <typename Reply>
bool pollReply(xcb_connection_t* connection, unsigned int sequence, bool* answered, XcbReply<Reply>* reply)
{
    if (*answered)
        return true;
    void* received = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(connection, sequence, &received, &error))
        return false;
    std::free(error);
    reply->reset(static_cast<Reply*>(received));
    *answered = true;
    return true;
}

} // namespace

X11KeyState::~X11KeyState()
{
    if (connection)
        xcb_disconnect(connection);
}

InputKeySet X11KeyState::heldKeys()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!ensureConnected())
        return 0;
    if (xcb_connection_has_error(connection)) {
        // The X server has gone: nothing is held any more.
        lastAnswer = 0;
        return 0;
    }
    takeMappingChanges();
    // An answer that came after the last sample's wait is taken first; then a
    // fresh question, whose answer is waited for a little while.
    if (!asking || takeAnswer())
        ask();
    waitForAnswer();
    if (std::chrono::steady_clock::now() - lastAnswerAt > KEY_STATE_STALE)
        return 0;
    return lastAnswer;
}

void X11KeyState::ask()
{
    // Both questions go out before either answer is awaited.
    keymapCookie = xcb_query_keymap(connection);
    pointerCookie = xcb_query_pointer(connection, root);
    xcb_flush(connection);
    asking = true;
}

// Takes both answers once both have come; false while one is missing. A
// question answered with an error counts as nothing held.
bool X11KeyState::takeAnswer()
{
    if (!pollReply(connection, keymapCookie.sequence, &keymapAnswered, &keymap)
        || !pollReply(connection, pointerCookie.sequence, &pointerAnswered, &pointer))
        return false;
    InputKeySet held = 0;
    if (keymap) {
        for (int key = 0; key < INPUT_KEY_COUNT; ++key) {
            for (xcb_keycode_t keycode : keycodes[std::size_t(key)]) {
                if (keycodeDown(*keymap, keycode))
                    held |= inputKeyBit(InputKey(key));
            }
        }
    }
    if (pointer && (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1))
        held |= inputKeyBit(InputKey::LeftButton);
    if (pointer && (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_3))
        held |= inputKeyBit(InputKey::RightButton);
    lastAnswer = held;
    lastAnswerAt = std::chrono::steady_clock::now();
    asking = keymapAnswered = pointerAnswered = false;
    keymap.reset();
    pointer.reset();
    return true;
}

void X11KeyState::waitForAnswer()
{
    const auto deadline = std::chrono::steady_clock::now() + KEY_STATE_WAIT;
    while (asking && !takeAnswer()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection))
            return;
        pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
        const timespec wait{0, long(left.count())};
        ppoll(&socket, 1, &wait, nullptr);
    }
}

// The station reads the keyboard of the X server it shows its window on;
// on any other platform (offscreen) nothing is held.
bool X11KeyState::ensureConnected()
{
    if (connectTried)
        return connection != nullptr;
    connectTried = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    connection = openDisplay(&root);
    if (!connection)
        return false;
    loadKeyMapping();
    return true;
}

void X11KeyState::loadKeyMapping()
{
    for (auto& codes : keycodes)
        codes.clear();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (!mapping)
        return;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int index = 0; index < count; ++index) {
        const xcb_keycode_t keycode = xcb_keycode_t(setup->min_keycode + index);
        // The first two symbols are the key's unshifted and shifted meaning.
        for (int column = 0; column < perKeycode && column < 2; ++column) {
            const xcb_keysym_t symbol = symbols[index * perKeycode + column];
            for (const KeySymbols& entry : keySymbols) {
                auto& codes = keycodes[std::size_t(entry.key)];
                if ((symbol == entry.first || symbol == entry.second) && (codes.empty() || codes.back() != keycode))
                    codes.push_back(keycode);
            }
        }
    }
}

// The keyboard mapping is read again when the server announces a change
// (every client is told; this connection selects nothing else).
void X11KeyState::takeMappingChanges()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY)
            changed = true;
        std::free(event);
    }
    if (changed)
        loadKeyMapping();
}
