#pragma once
// The station's view of the operator's mouse and keyboard: raw relative mouse
// movement for a window, the key and button state whatever window has the
// focus, confining the pointer to a rectangle, the foreground window and the
// input method. The X11 layer serves the program; tests install their own.

#include <QRect>

#include <cstdint>
#include <functional>

class QWidget;

enum class InputKey { W, A, S, D, Up, Down, Left, Right, Shift, Ctrl, Q, E, LeftButton, RightButton };

constexpr int INPUT_KEY_COUNT = int(InputKey::RightButton) + 1;

// A set of InputKeys, bit (1 << key) each.
using InputKeySet = std::uint32_t;

constexpr InputKeySet inputKeyBit(InputKey key)
{
    return InputKeySet(1) << unsigned(key);
}

// One raw mouse record: the device's own deltas when relative, coordinates
// when the device reports absolute positions.
struct RawMouseMotion {
    int dx;
    int dy;
    bool relative;
};

class InputLayer {
public:
    virtual ~InputLayer();

    // The layer in use: the X11 one unless a test installed its own.
    static InputLayer& instance();
    // nullptr restores the X11 layer. The caller keeps ownership.
    static void setInstance(InputLayer* layer);

    // Raw mouse input for this window: every raw record, also while the window
    // is not focused, is handed to sink on the GUI thread until the window is
    // destroyed. false when it cannot be registered (no X server, no XInput2,
    // a platform other than xcb).
    using RawMouseSink = std::function<void(const RawMouseMotion&)>;
    virtual bool registerRawMouse(QWidget* window, RawMouseSink sink) = 0;

    // Whether a key or button is held now, whatever window has the focus.
    // Thread-safe: the control thread samples it every 10 ms.
    virtual bool isKeyHeld(InputKey key) = 0;
    // Every key and button held now, taken at one moment; thread-safe. The
    // default asks isKeyHeld once per key.
    virtual InputKeySet heldKeys();

    // Confine the pointer to a rectangle in screen coordinates inside the
    // window, and release it again.
    virtual void confinePointer(QWidget* window, const QRect& screenRect) = 0;
    virtual void releasePointer() = 0;

    // Whether the window is the active one; make it so.
    virtual bool isForeground(QWidget* window) = 0;
    virtual void bringToForeground(QWidget* window) = 0;
    // No input method composes keystrokes for the window.
    virtual void disableInputMethod(QWidget* window) = 0;

protected:
    // Input method off for the window and every widget in its top-level
    // (dialogs that are its children keep theirs, for names and chat).
    static void turnOffInputMethod(QWidget* window);
};
