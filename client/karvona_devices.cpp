// The station's two USB serial adapters: the Data Device, opened and read
// but never written, and the Controller Device, which takes the control
// record. Both are the window's ICallBack.
#include "karvona.h"

#include "commandmanager.h"
#include "controlstatushandler.h"
#include "controlstatuslock.h"
#include "gbk.h"
#include "scopedlock.h"
#include "usbdeviceids.h"

#include <QLabel>

#include <cstdio>
#include <string>

namespace {

const QString kDevicePathPrefix = QStringLiteral("\\\\.\\");

bool isDataDevice(const PortInfo& info)
{
    return info.vendorID == DATA_USB_VID && info.productID == DATA_USB_PID;
}

bool isControllerDevice(const PortInfo& info)
{
    return info.vendorID == LINK_USB_VID && info.productID == LINK_USB_PID;
}

// One diagnostic line; the port name in the local 8-bit encoding.
void printPortLine(const char* format, const QString& portName)
{
    std::printf(format, toGbk(portName).constData());
    std::fflush(stdout);
}

// Opens a device with its event thread; a failed open prints its code.
void openDevice(CommandManager* device, const QString& portName, const char* errorFormat)
{
    const std::wstring path = (kDevicePathPrefix + portName).toStdWString();
    try {
        const LONG result = device->openPort(path.c_str(), 0, 0, false);
        if (result != 0) {
            std::printf(errorFormat, long(result));
            std::fflush(stdout);
        }
    } catch (...) {
        // The port stays closed; the device is tried again at its next arrival.
    }
}

} // namespace

void Karvona::onDeviceConnected(const PortInfo& info)
{
    if (isDataDevice(info) && !pDataDevice->isPortOpen()) {
        printPortLine("Device connected:%s \n", info.portName);
        openDevice(pDataDevice, info.portName, "Device Open Error:%ld \n");
        if (pDataDevice->isPortOpen()) {
            pDataDevice->clearReceiveBuffer();
            printPortLine("Device Open Success: %s\n", info.portName);
            appendMessage(MESSAGE_INFO, tr("Data Device connected"));
        }
    } else if (isControllerDevice(info) && !pControllerDevice->isPortOpen()) {
        printPortLine("Controller connected:%s \n", info.portName);
        openDevice(pControllerDevice, info.portName, "Controller Device Open Error:%ld \n");
        if (pControllerDevice->isPortOpen()) {
            pControllerDevice->clearReceiveBuffer();
            printPortLine("Controller Device Open Success: %s\n", info.portName);
            szControllerPortName = info.portName;
            appendMessage(MESSAGE_INFO, tr("Controller Device connected"));
        }
    }
}

void Karvona::onDeviceRemoved(const PortInfo& info)
{
    if (isDataDevice(info)) {
        // Any adapter with the Data Device's ids closes the open one.
        if (pDataDevice->isPortOpen()) {
            pDataDevice->closePort();
            printPortLine("Device disconnected:%s \n", info.portName);
            appendMessage(MESSAGE_INFO, tr("Data Device disconnected"));
        }
        return;
    }
    if (isControllerDevice(info) && info.portName == szControllerPortName && pControllerDevice->isPortOpen()) {
        {
            // Never in the middle of a control tick's write.
            ScopedLock lock(&controlStatusLock);
            pControllerDevice->closePort();
        }
        szControllerPortName.clear();
        debugLabel->clear();
        printPortLine("Controller Device disconnected:%s \n", info.portName);
        appendMessage(MESSAGE_INFO, tr("Controller Device disconnected"));
    }
}

void Karvona::onCOMPortError()
{
    appendMessage(MESSAGE_INFO, tr("RC communication error,please re-plugin!"));
    // The name stays: only the device's next arrival opens it again.
    ScopedLock lock(&controlStatusLock);
    pControllerDevice->closePort();
    ctrlHandler->setWriteTimedOut(false);
}

void Karvona::onFrameReceived(const unsigned char* frame)
{
    Q_UNUSED(frame)  // the station reads its devices but uses nothing they send
}

void Karvona::onWriteTimeout()
{
    // On the control thread with the port lock held: only the queued signal,
    // and the ticks hold their writes until the GUI thread has closed the
    // Controller; each would otherwise wait for its own time-out.
    ctrlHandler->setWriteTimedOut(true);
    emit comPortError();
}
