/*
 * Each unprintable byte grows into a marker, so the text can be several times longer than the
 * bytes.
 */
#include "link/terminal_text.h"

namespace qdeck {

std::string terminal_text(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes) {
        if (b >= 0x20 && b <= 0x7E) {
            out += char(b);
            continue;
        }
        // LF goes before its marker and CR after it, so CR LF becomes "<#13#>\r\n<#10#>" and stays
        // together.
        if (b == '\n')
            out += '\n';
        out += "<#" + std::to_string(b) + "#>";
        if (b == '\r')
            out += '\r';
    }
    return out;
}

} // namespace qdeck
