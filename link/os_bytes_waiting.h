#pragma once

#include <QSerialPort>

#include <utility>

namespace kestrova {

// What QSerialPort::handle() gives: a file descriptor here, a HANDLE on Windows.
using NativeSerialHandle = decltype(std::declval<const QSerialPort&>().handle());

// Bytes the operating system holds for an open serial device that have not yet been read
// into the program (0 when the count cannot be had).
int OsBytesWaiting(NativeSerialHandle handle);

} // namespace kestrova
