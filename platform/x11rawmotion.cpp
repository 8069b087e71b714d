/*
 * Turns XInput2 raw motion events into RawMouseMotion records for a sink. start opens the
 * connection, selects the events and arms a notifier; from then on onReadable drains the queue,
 * handleEvent sorts the events and handleRawMotion passes on the deltas, flagged by whether their
 * source device is relative. That flag comes from a cache, filled by a query at a device's first
 * movement and emptied when devices change. stop undoes start, and also serves a failed start, a
 * lost server and destruction.
 */
#include "x11rawmotion.h"

#include "xcbsupport.h"

#include <QSocketNotifier>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t AXIS_X = 0;
constexpr std::uint32_t AXIS_Y = 1;

int roundedValue(const xcb_input_fp3232_t& value)
{
    // The fraction is unsigned and counts upwards from the integral part, for negative values too:
    // integral -3 with frac 1073741824 is -2.75 and gives -3.
    return int(std::lround(double(value.integral) + double(value.frac) / 4294967296.0));
}

bool axisSet(const std::uint32_t* mask, int maskWords, std::uint32_t axis)
{
    // The length is tested first, so a short mask reads as axis not set instead of being read past
    // its end.
    return int(axis / 32) < maskWords && ((mask[axis / 32] >> (axis % 32)) & 1);
}

// One selection entry: a device, its mask length, then the mask words.
void appendMask(std::vector<std::uint32_t>& buffer, xcb_input_device_id_t device, std::uint32_t mask)
{
    xcb_input_event_mask_t head{device, 1};
    std::uint32_t word = 0;
    static_assert(sizeof head == sizeof word, "an event mask head is one word");
    std::memcpy(&word, &head, sizeof word);
    buffer.push_back(word);
    buffer.push_back(mask);
}

} // namespace

X11RawMotionReader::X11RawMotionReader(QObject* parent)
    : QObject(parent)
{
}

X11RawMotionReader::~X11RawMotionReader()
{
    stop();
}

bool X11RawMotionReader::start(InputLayer::RawMouseSink rawSink)
{
    // A second start drops the former connection and notifier first.
    stop();
    connection = openDisplay(&root);
    if (!connection || !selectEvents()) {
        stop();
        return false;
    }
    sink = std::move(rawSink);
    notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &X11RawMotionReader::onReadable);
    // Anything read while the selection was answered waits in the queue.
    onReadable();
    return true;
}

bool X11RawMotionReader::selectEvents()
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    inputOpcode = extension->major_opcode;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    // The server answers with the version it will speak: 2.0 is refused, 2.1 and 2.2 pass.
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return false;

    std::vector<std::uint32_t> masks;
    appendMask(masks, XCB_INPUT_DEVICE_ALL_MASTER, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
    // Hierarchy changes can only be selected for all devices, not for the masters alone, hence a
    // second entry.
    appendMask(masks, XCB_INPUT_DEVICE_ALL,
               XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED);
    // The checked request waits for the server's verdict, so a refused selection makes start fail
    // instead of leaving a silent reader.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_input_xi_select_events_checked(connection, root, 2,
                                                       reinterpret_cast<const xcb_input_event_mask_t*>(masks.data())));
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

void X11RawMotionReader::onReadable()
{
    if (!connection)
        return;
    // xcb moves whatever the socket holds into its own queue, where the notifier no longer sees
    // it, so the queue is emptied at each call.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        handleEvent(event);
        std::free(event);
    }
    // The X server went away: no more movement.
    if (xcb_connection_has_error(connection))
        stop();
}

void X11RawMotionReader::handleEvent(const xcb_generic_event_t* event)
{
    // The top bit only marks an event sent by another client and is masked off.
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
        return;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    // Generic events are shared by all extensions; the major opcode tells whose event type numbers
    // these are.
    if (generic->extension != inputOpcode)
        return;
    switch (generic->event_type) {
    case XCB_INPUT_RAW_MOTION:
        handleRawMotion(event);
        break;
    case XCB_INPUT_HIERARCHY:
    case XCB_INPUT_DEVICE_CHANGED:
        relativeDevices.clear();
        break;
    default:
        break;
    }
}

// The unaccelerated deltas of axes 0 and 1; a record that moves along neither
// (a scroll wheel) is no movement.
void X11RawMotionReader::handleRawMotion(const xcb_generic_event_t* event)
{
    const auto* raw = reinterpret_cast<const xcb_input_raw_motion_event_t*>(event);
    const int maskWords = xcb_input_raw_button_press_valuator_mask_length(raw);
    const std::uint32_t* mask = xcb_input_raw_button_press_valuator_mask(raw);
    const xcb_input_fp3232_t* values = xcb_input_raw_button_press_axisvalues_raw(raw);
    const bool hasX = axisSet(mask, maskWords, AXIS_X);
    const bool hasY = axisSet(mask, maskWords, AXIS_Y);
    if (!hasX && !hasY)
        return;
    // Values are packed in axis order, one per set bit.
    RawMouseMotion motion{0, 0, isRelativeDevice(raw->sourceid)};
    // With both axes set, dy is values[1]; with only axis 1 set, it is values[0].
    int index = 0;
    if (hasX)
        motion.dx = roundedValue(values[index++]);
    if (hasY)
        motion.dy = roundedValue(values[index]);
    if (sink)
        sink(motion);
}

// The first movement of a device costs a round trip to the server, later ones a lookup. A device
// is absolute as soon as its X or Y axis is; one that gives no answer counts as relative.
bool X11RawMotionReader::isRelativeDevice(xcb_input_device_id_t device)
{
    auto known = relativeDevices.constFind(device);
    if (known != relativeDevices.constEnd())
        return *known;
    bool relative = true;
    XcbReply<xcb_input_xi_query_device_reply_t> reply(
        xcb_input_xi_query_device_reply(connection, xcb_input_xi_query_device(connection, device), nullptr));
    if (reply) {
        xcb_input_xi_device_info_iterator_t infos = xcb_input_xi_query_device_infos_iterator(reply.get());
        if (infos.rem) {
            xcb_input_device_class_iterator_t classes = xcb_input_xi_device_info_classes_iterator(infos.data);
            for (; classes.rem; xcb_input_device_class_next(&classes)) {
                if (classes.data->type != XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR)
                    continue;
                const auto* valuator = reinterpret_cast<const xcb_input_valuator_class_t*>(classes.data);
                if ((valuator->number == AXIS_X || valuator->number == AXIS_Y)
                    && valuator->mode == XCB_INPUT_VALUATOR_MODE_ABSOLUTE)
                    relative = false;
            }
        }
    }
    relativeDevices.insert(device, relative);
    return relative;
}

void X11RawMotionReader::stop()
{
    // The notifier may be the one whose signal is being handled.
    if (notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    notifier = nullptr;
    // Disconnecting closes the descriptor, so the notifier watching it is disabled before. The
    // null pointers make a repeated stop harmless.
    if (connection)
        xcb_disconnect(connection);
    connection = nullptr;
    relativeDevices.clear();
}
