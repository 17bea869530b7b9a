/*
 * Turns a telephone number into the characters a modem dials, maps the modem's reply lines to
 * result values, and maps final results to call states, all through fixed tables scanned in order.
 */
#include "platform/modem_dial.h"

#include "platform/telephony.h"

#include <cctype>
#include <cstring>

namespace platform::tapi {

bool dial_string(const std::string& number, std::string& dial)
{
    dial.clear();
    for (char c : number) {
        // Letters are compared in upper case, so a lower-case 'w' or 'p' is kept as 'W' or 'P'.
        const char u = char(std::toupper((unsigned char)c));
        if (c == '\0') // strchr would find the terminator
            return false;
        // Example: "(01) 234-5#" gives "012345#"; "12;3" refuses the whole number because ';' is
        // neither kept nor dropped.
        if ((u >= '0' && u <= '9') || std::strchr("*#,WP@!ABCD", u) != nullptr)
            dial += u;
        else if (std::strchr(" -().", c) == nullptr)
            return false;
    }
    return !dial.empty() && dial.size() <= kMaxDialLength;
}

namespace {

struct ResultText {
    const char* verbose;
    const char* numeric;
    ModemResult result;
};

// "NO DIAL TONE" has no numeric form, so only its verbose text matches it.
constexpr ResultText kResults[] = {
    {"OK", "0", ModemResult::ok},
    {"CONNECT", "1", ModemResult::connect},
    {"RING", "2", ModemResult::ring},
    {"NO CARRIER", "3", ModemResult::no_carrier},
    {"ERROR", "4", ModemResult::error},
    {"NO DIALTONE", "6", ModemResult::no_dialtone},
    {"NO DIAL TONE", nullptr, ModemResult::no_dialtone},
    {"BUSY", "7", ModemResult::busy},
    {"NO ANSWER", "8", ModemResult::no_answer},
};

struct Outcome {
    ModemResult result;
    uint32_t state;
    uint32_t detail;
};

constexpr Outcome kOutcomes[] = {
    {ModemResult::busy, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION},
    {ModemResult::no_carrier, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL},
    {ModemResult::no_dialtone, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
    {ModemResult::no_answer, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
    {ModemResult::error, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS},
};

uint32_t leading_number(const std::string& s)
{
    uint64_t n = 0;
    size_t i = 0;
    // Digits stop being taken once the value reaches 100000000, so the result always fits 32 bits;
    // "33600/ARQ" gives 33600.
    for (; i < s.size() && std::isdigit((unsigned char)s[i]) && n < 100000000; ++i)
        n = n * 10 + uint32_t(s[i] - '0');
    return uint32_t(n);
}

} // namespace

ModemResult parse_result(const std::string& line, uint32_t& rate)
{
    rate = 0;
    for (const ResultText& r : kResults) {
        // Exact matches come first, so a bare "CONNECT" or "1" returns connect with rate 0.
        if ((r.numeric && line == r.numeric) || line == r.verbose)
            return r.result;
    }
    // "CONNECT 33600/ARQ", "CONNECT 33600 V42bis"
    if (line.compare(0, 8, "CONNECT ") == 0) {
        rate = leading_number(line.substr(8));
        return ModemResult::connect;
    }
    return ModemResult::none;
}

bool dial_outcome(ModemResult result, uint32_t& call_state, uint32_t& detail)
{
    // ok, connect and ring have no entry, so for them this returns false and leaves the outputs
    // untouched.
    for (const Outcome& o : kOutcomes)
        if (o.result == result) {
            call_state = o.state;
            detail = o.detail;
            return true;
        }
    return false;
}

} // namespace platform::tapi
