#pragma once
// Where "COM n" lives on this system: a link <data folder>/ports/COMn made by the
// user or a test, else the fixed table COM1-8 -> ttyS0-7, COM9-24 -> ttyUSB0-15,
// COM25-32 -> ttyACM0-7. Shared by the serial port and the modem layer.

#include <string>
#include <vector>

namespace ComPath {

constexpr int kFirstCom = 1;
constexpr int kLastCom = 32;

// "" for a number outside 1..32.
std::string DevicePathForCom(int com_number);

struct PresentCom {
    int number;
    std::string path; // what the number resolves to, for display
};

// The COM numbers whose device exists: a link in the data folder's ports/, or a
// tty that the kernel lists (a serial UART only when its type is not 0). Nothing
// is opened to find out, so a port held by another program is listed too.
std::vector<PresentCom> PresentComPorts();

// Where the kernel's tty list is read ("" restores /sys/class/tty); for tests.
void SetTtyClassFolder(const std::string& folder);

} // namespace ComPath
