#pragma once
// Conversion between a DCB and the terminal settings it stands for.

#include "wincomm.h"

#include <termios.h>

// Writes the DCB's speed, frame format and flow control into `settings`
// (raw mode stays as it is). ERROR_INVALID_PARAMETER for a speed the terminal
// does not know or an impossible frame format; `settings` is then unchanged.
DWORD applyDcbToTermios(const DCB& dcb, termios& settings);

// The DCB a terminal's settings describe; fields termios has no place for get
// their usual defaults.
DCB dcbFromTermios(const termios& settings);

// The default configuration of every port: 115200 baud, 8 data bits, no parity,
// one stop bit, no flow control.
DCB defaultDcb();
