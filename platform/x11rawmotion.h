#pragma once
// Raw relative mouse movement from the X server: XInput2 raw motion events of
// every master pointer, selected on the root window so that they arrive
// whichever window has the focus and whoever grabs the pointer. The reader has
// an X connection of its own, watched by a socket notifier on the GUI thread,
// so that its event selection never touches the masks Qt sets on its own
// connection.

#include "inputlayer.h"

#include <QHash>
#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

class QSocketNotifier;

class X11RawMotionReader : public QObject {
    Q_OBJECT
public:
    explicit X11RawMotionReader(QObject* parent = nullptr);
    ~X11RawMotionReader() override;

    // Connects and selects the events; false when there is no X server or it
    // lacks XInput 2.1 (raw events regardless of grabs).
    bool start(InputLayer::RawMouseSink sink);

private slots:
    void onReadable();

private:
    bool selectEvents();
    void handleEvent(const xcb_generic_event_t* event);
    void handleRawMotion(const xcb_generic_event_t* event);
    bool isRelativeDevice(xcb_input_device_id_t device);
    void stop();

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::uint8_t inputOpcode = 0;
    QSocketNotifier* notifier = nullptr;
    InputLayer::RawMouseSink sink;
    // Whether each source device reports relative movement; forgotten when
    // devices come, go or change.
    QHash<xcb_input_device_id_t, bool> relativeDevices;
};
