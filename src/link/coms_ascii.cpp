#include "link/coms.h"

#include <array>
#include <vector>

namespace coms {
namespace {

// Names indexed by the low eight bits of the command word; an empty name marks
// a slot without an ASCII form.
struct AsciiClass {
    const char* prefix;
    std::vector<const char*> names;
};

const std::array<AsciiClass, 6>& ascii_classes()
{
    static const std::array<AsciiClass, 6> table{{
        {"PING", {}},
        {"QDK+|", {"", "BTLDR|", "ENCODE|", "RESET|", "ABORT|", "", "", "PLYLAMSG|"}},
        {"ADEV|", {"", "SILENT|", "ATTPLAY|"}},
        {"DEVS|", {"", "XFRQLAN|"}},
        {"SCFG|", {"", "BAUD|", "", "", "", "RTCSET|", "XRTCTIME|"}},
        {"SQRY|",
         {"", "BTLDRVER|", "DSPVER|", "SYSVER|", "XVERSYS|", "TUSR VER|", "ELOGSIZE|", "ELOGQRY|", "EVTQRY|",
          "SCOQRY|", "EFSKQRY|", "SYSQRY|", "AUDIOQRY|", "AXPQRY|", "TTLQRY|", "CGRECQRY|", "TUNEQRY|",
          "QTELQRY|", "DIGTLQRY|", "TUSERQRY|"}},
    }};
    return table;
}

void append_hex(std::string& out, uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[b >> 4];
    out += digits[b & 0xF];
}

} // namespace

std::string build_ascii_command(uint32_t command, std::span<const uint8_t> payload)
{
    const uint32_t cls = command_class(command);
    const uint32_t index = command_index(command);
    if (payload.size() > max_ascii_payload || cls >= ascii_classes().size())
        return {};
    const AsciiClass& c = ascii_classes()[cls];
    std::string text(1, char(SOH));
    text += c.prefix;
    if (cls == PING) {
        // Only the ping itself: the other commands of its class have no ASCII form.
        if ((command & 0xFFFF) != 0)
            return {};
        text += char(EOT);
        return text;
    }
    if (index == 0 || index >= c.names.size() || !*c.names[index])
        return {};
    text += c.names[index];
    uint8_t check = 255;
    for (uint8_t b : payload) {
        append_hex(text, b);
        check = uint8_t(check - b);
    }
    if (!payload.empty())
        append_hex(text, check);
    text += char(EOT);
    return text;
}

} // namespace coms
