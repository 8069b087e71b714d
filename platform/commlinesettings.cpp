/*
 * Translates a Win32 DCB into termios flags and back, for serial ports on Linux. applyDcbToTermios
 * checks the whole DCB first and then changes a copy of the settings, while dcbFromTermios starts
 * from defaultDcb and overwrites what the flags can tell. Both use the same baud table, so a rate
 * from it survives the trip in both directions.
 */
#include "commlinesettings.h"


namespace {

struct BaudEntry {
    DWORD rate;
    speed_t code;
};

// Serves both lookups. A rate must match exactly: 115200 is found, 115201 is refused by speedCode.
const BaudEntry baudTable[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool speedCode(DWORD rate, speed_t& code)
{
    for (const BaudEntry& entry : baudTable) {
        if (entry.rate == rate) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

DWORD speedRate(speed_t code)
{
    for (const BaudEntry& entry : baudTable) {
        if (entry.code == code)
            return entry.rate;
    }
    return 0;
}

// One and a half stop bits go with 5 data bits only, and two stop bits with 6 to 8. termios has
// the single flag CSTOPB for both, so this rule lets dcbFromTermios tell them apart by the byte
// size.
bool validFrameFormat(const DCB& dcb)
{
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY)
        return false;
    switch (dcb.StopBits) {
    case ONESTOPBIT:
        return true;
    case ONE5STOPBITS:
        return dcb.ByteSize == 5;
    case TWOSTOPBITS:
        return dcb.ByteSize != 5;
    default:
        return false;
    }
}

tcflag_t sizeFlag(BYTE byteSize)
{
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    // The caller has already passed validFrameFormat, so what is left here is 8.
    default:
        return CS8;
    }
}

BYTE byteSizeOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

} // namespace

DWORD applyDcbToTermios(const DCB& dcb, termios& settings)
{
    speed_t code;
    if (!speedCode(dcb.BaudRate, code) || !validFrameFormat(dcb))
        return ERROR_INVALID_PARAMETER;
    // With software flow control on, equal characters would make start and stop indistinguishable.
    if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar)
        return ERROR_INVALID_PARAMETER;

    termios result = settings;
    cfsetispeed(&result, code);
    cfsetospeed(&result, code);

    // The old format bits must go before new ones are set, or a former parity or size would mix
    // with the wanted one. For 7 data bits, even parity and two stop bits the result gains CS7,
    // PARENB and CSTOPB.
    result.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    result.c_cflag |= sizeFlag(dcb.ByteSize);
    if (dcb.StopBits != ONESTOPBIT)
        result.c_cflag |= CSTOPB;
    switch (dcb.Parity) {
    case ODDPARITY:
        result.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        result.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        // CMSPAR makes the parity bit constant; PARODD then selects 1 (mark), and its absence 0
        // (space).
        result.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        result.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // Linux has one flag for hardware flow control in both directions.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        result.c_cflag |= CRTSCTS;

    result.c_iflag &= ~(INPCK | IXON | IXOFF);
    if (dcb.fParity)
        result.c_iflag |= INPCK;
    if (dcb.fOutX)
        result.c_iflag |= IXON;
    if (dcb.fInX)
        result.c_iflag |= IXOFF;
    result.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    result.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

    settings = result;
    return ERROR_SUCCESS;
}

DCB dcbFromTermios(const termios& settings)
{
    DCB dcb = defaultDcb();
    // A speed outside the table gives 0, and the default rate of 115200 stays in the DCB.
    DWORD rate = speedRate(cfgetospeed(&settings));
    if (rate)
        dcb.BaudRate = rate;
    dcb.ByteSize = byteSizeOf(settings.c_cflag);
    if (settings.c_cflag & CSTOPB)
        dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    if (settings.c_cflag & PARENB) {
        const bool odd = settings.c_cflag & PARODD;
        if (settings.c_cflag & CMSPAR)
            dcb.Parity = odd ? MARKPARITY : SPACEPARITY;
        else
            dcb.Parity = odd ? ODDPARITY : EVENPARITY;
    }
    dcb.fParity = (settings.c_iflag & INPCK) ? 1 : 0;
    if (settings.c_cflag & CRTSCTS) {
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    }
    dcb.fOutX = (settings.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (settings.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(settings.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(settings.c_cc[VSTOP]);
    return dcb;
}

DCB defaultDcb()
{
    // Value initialisation zeroes every field not set below, which leaves parity checking and both
    // kinds of flow control off.
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 115200;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}
