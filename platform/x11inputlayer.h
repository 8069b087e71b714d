#pragma once
// The input layer of an X11 session. Raw movement comes from XInput2 raw
// motion events and the key state from keymap and pointer queries, each on an
// X connection of its own; confinement (a pointer grab), the foreground and
// raising go through Qt's own connection, so that the grab is the window's
// and Qt goes on receiving its pointer events while the pointer is confined.

#include "inputlayer.h"
#include "x11keystate.h"

#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

class X11RawMotionReader;

class X11InputLayer : public InputLayer {
public:
    X11InputLayer() = default;

    bool registerRawMouse(QWidget* window, RawMouseSink sink) override;
    bool isKeyHeld(InputKey key) override;
    InputKeySet heldKeys() override;
    void confinePointer(QWidget* window, const QRect& screenRect) override;
    void releasePointer() override;
    bool isForeground(QWidget* window) override;
    void bringToForeground(QWidget* window) override;
    void disableInputMethod(QWidget* window) override;

private:
    void tryConfine(unsigned generation);
    bool createConfineWindow(xcb_connection_t* connection, xcb_window_t topLevel);
    xcb_atom_t activeWindowAtom(xcb_connection_t* connection);

    X11KeyState keyState;
    QPointer<X11RawMotionReader> rawMotion; // a child of the registered window

    // The pointer stays inside an input-only child of the confined window that
    // covers the requested rectangle; it takes no events of its own, so they
    // reach the window beneath it.
    QPointer<QWidget> confinedWindow;
    QRect confineRect;
    xcb_window_t confineWindow = XCB_NONE;
    unsigned confineGeneration = 0;
    xcb_atom_t netActiveWindow = XCB_NONE;
};
