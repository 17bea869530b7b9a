#pragma once
// Where "COM n" lives on this system: a link <data folder>/ports/COMn made by the
// user or a test, else the fixed table COM1-8 -> ttyS0-7, COM9-24 -> ttyUSB0-15,
// COM25-32 -> ttyACM0-7.

#include <string>

namespace ComPath {

constexpr int kFirstCom = 1;
constexpr int kLastCom = 32;

// "" for a number outside 1..32.
std::string DevicePathForCom(int com_number);

} // namespace ComPath
