#pragma once
// The values the port and device selection dialogs return, and what they mean:
// "COM<n>" from the port selection, and from the device selection either the
// name of a modem line or "Direct to COM<n>".

#include <cstdint>
#include <string>

namespace platform {

constexpr int kSelectTapiLine = 1;  // a modem line of the telephony layer
constexpr int kSelectDirectCom = 3; // a serial port without a modem

struct DeviceChoice {
    int kind = kSelectTapiLine;
    uint16_t com_number = 0; // for kSelectDirectCom
    std::string device_name;
};

std::string com_entry(int com_number);        // "COM5"
std::string direct_com_entry(int com_number); // "Direct to COM5"
// The number behind "COM"; 0 when there is none.
uint16_t com_number_of(const std::string& entry);
// A value containing "Direct to COM" is that port; any other is a modem line.
DeviceChoice parse_device_choice(const std::string& value);

} // namespace platform
