#pragma once
// The communication medium a site's stored text names, and the link flags and
// components it selects: "Ethernet TCP Port" (any text holding "Ethernet"),
// "Direct to COM<n>", or the name of a modem line.

#include <string>
#include <string_view>

namespace qdeck {

class DeviceLink;

inline constexpr char kEthernetMedium[] = "Ethernet TCP Port";
inline constexpr char kDirectToCom[] = "Direct to COM";
inline constexpr int kMaxComNumber = 32;

enum class MediumKind { none, tcp, serial, modem };

struct MediumChoice {
    MediumKind kind = MediumKind::none;
    int com_number = 1; // serial: 1..32
    std::string device; // modem: the line's name
};

// Any text that begins with "Direct to COM" is serial; without a number 1..32
// right behind it, port 1.
MediumChoice parse_medium(std::string_view text);

// Sets the link flags and the serial port and modem line from the medium.
void apply_medium(DeviceLink& link, const MediumChoice& medium);

} // namespace qdeck
