#pragma once

#include <QString>

// What the platform tells about the device.
namespace DeviceInfo {

QString machineName();   // uname's machine field ("x86_64"), the hardware model code
QString systemName();    // "Linux" here
QString systemVersion(); // the OS version text
QString deviceName();    // the host name
// A stable UUID for this installation (canonical upper-case text), derived from the OS machine
// id and the bundle identifier; empty when the OS gives no machine id.
QString vendorIdentifier();

} // namespace DeviceInfo
