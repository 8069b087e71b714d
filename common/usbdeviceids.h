#pragma once

// USB vendor and product ids of the serial adapters the programs open.

// The serial link device: the console's link to the referee modules, and the
// operator station's Controller Device.
constexpr int LINK_USB_VID = 0xFFF0;
constexpr int LINK_USB_PID = 0x0008;

// The operator station's Data Device.
constexpr int DATA_USB_VID = 0x0403;
constexpr int DATA_USB_PID = 0x6001;
