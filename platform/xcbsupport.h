#pragma once
// Small helpers for the X connections of the input layer.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// An xcb reply (or error) owned until the end of the scope: xcb hands them
// out allocated with malloc.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection of its own to the display that DISPLAY names, and the root
// window of its default screen; null when there is no such X server.
xcb_connection_t* openDisplay(xcb_window_t* root);
