#pragma once

#include <QtGlobal>

namespace kestrova {

// Bytes the operating system holds for an open serial device that have not yet been read
// into the program (0 when the count cannot be had). handle is QSerialPort::handle().
int OsBytesWaiting(qintptr handle);

} // namespace kestrova
