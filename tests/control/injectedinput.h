#pragma once
// An input layer driven by the test: it installs itself while it lives,
// hands injected raw records to the registered window's sink, reports the
// keys the test holds, and counts what the station asks of the pointer and
// the foreground so that tests can check it.

#include "inputlayer.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>

class InjectedInput : public InputLayer {
public:
    InjectedInput();
    ~InjectedInput() override;

    // What registerRawMouse answers; true unless set.
    void setRegistrationResult(bool ok) { registrationResult = ok; }
    // Hands a raw record to the window's sink, as the X server's event would
    // reach it; call it on the GUI thread. Nothing happens before a
    // registration or after the window has gone.
    void injectMotion(int dx, int dy, bool relative = true);
    // Thread-safe.
    void setKeyHeld(InputKey key, bool held);
    void releaseAllKeys() { held = 0; }
    // What isForeground answers until bringToForeground makes it true.
    void setForeground(bool foreground) { foregroundNow = foreground; }

    QWidget* registeredWindow() const { return window; }
    bool isConfined() const { return confined; }
    QRect confinedRect() const { return confineRect; }
    int confineCount() const { return confines; }
    int releaseCount() const { return releases; }
    int foregroundRequestCount() const { return foregroundRequests; }
    int inputMethodOffCount() const { return inputMethodOffs; }

    bool registerRawMouse(QWidget* window, RawMouseSink sink) override;
    bool isKeyHeld(InputKey key) override;
    InputKeySet heldKeys() override { return held; }
    void confinePointer(QWidget* window, const QRect& screenRect) override;
    void releasePointer() override;
    bool isForeground(QWidget* window) override;
    void bringToForeground(QWidget* window) override;
    void disableInputMethod(QWidget* window) override;

private:
    bool registrationResult = true;
    QPointer<QWidget> window;
    RawMouseSink sink;
    std::atomic<InputKeySet> held{0};
    std::atomic<bool> foregroundNow{true};
    bool confined = false;
    QRect confineRect;
    int confines = 0;
    int releases = 0;
    int foregroundRequests = 0;
    int inputMethodOffs = 0;
};
