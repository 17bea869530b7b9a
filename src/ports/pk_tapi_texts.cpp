/*
 * Turns telephony status messages and failure codes into text from the message table. Each kind of
 * value owns a block of rows, and a bit mask picks its row by the number of its lowest set bit, so
 * a mask of 0 selects the block's first row.
 */
#include "ports/pk_except.h"
#include "ports/pk_str_map.h"
#include "ports/pk_tapi.h"

namespace PkTapi {

using namespace platform::tapi;

namespace {

constexpr int32_t kCallStateRows = 13500, kLineDevStateRows = 13532, kLineReplyRows = 13564,
                  kDeviceRows = 13596, kDisconnectModeRows = 13650, kTapiErrorRows = 13800;
// This call-state row is used for disconnects, and its "%s" receives the text of the disconnect
// mode.
constexpr int32_t kCallDisconnectedRow = kCallStateRows + 15;

// 1-based number of the lowest set bit; 0 when none is set.
int32_t bit_number(uint32_t v) { return v ? __builtin_ctz(v) + 1 : 0; }

std::string row(int32_t number) { return PkStrMap::LookupMessageText(number); }

std::string fill(std::string text, const char* field, const std::string& value)
{
    // Replaces two characters, the length of both "%s" and "%d"; text without the field comes back
    // unchanged.
    if (const size_t at = text.find(field); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

std::string disconnected(uint32_t mode)
{
    return fill(row(kCallDisconnectedRow), "%s", row(kDisconnectModeRows + bit_number(mode)));
}

} // namespace

std::string TapiStatusText(int32_t message, uint32_t param1, uint32_t param2)
{
    switch (message) {
    case smCallState:
        return param1 == LINECALLSTATE_DISCONNECTED ? disconnected(param2)
                                                    : row(kCallStateRows + bit_number(param1));
    case smLineDevState: return row(kLineDevStateRows + bit_number(param1));
    case smLineReply: return row(kLineReplyRows + bit_number(param1));
    case smDevice: return fill(row(kDeviceRows + bit_number(param1)), "%d", std::to_string(param2));
    default: return {};
    }
}

int32_t LibraryCode(int32_t result)
{
    if (!is_line_error(result))
        return result;
    // The top bit is cleared and the rest is offset into the error block and negated: 0x80000005
    // gives -(5 + 13800) = -13805.
    return -int32_t((uint32_t(result) & 0x7FFFFFFFu) + kTapiErrorRows);
}

std::string FailureCodeText(int32_t code)
{
    // A non-negative code is read as a disconnect-mode mask.
    if (code >= 0)
        return disconnected(uint32_t(code));
    if (is_line_error(code))
        return row(int32_t(uint32_t(code) & 0xFFFFu) + kTapiErrorRows);
    return PkExcept::MessageForCode(code);
}

} // namespace PkTapi
