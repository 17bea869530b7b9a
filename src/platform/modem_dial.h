#pragma once
// What passes between the telephony layer and a Hayes modem: the dial string
// built from a telephone number, and the modem's result lines.

#include <cstdint>
#include <string>

namespace platform::tapi {

// The characters sent after ATDT: digits, "*#,WP@!" and A-D are kept, the
// formatting characters " -().", are dropped. Any other character (a control
// character, ';', '+', a letter) refuses the number: false, and nothing is to
// be sent. An empty or over-long result is refused too.
bool dial_string(const std::string& number, std::string& dial);
constexpr size_t kMaxDialLength = 40;

enum class ModemResult { none, ok, connect, ring, no_carrier, error, no_dialtone, busy, no_answer };

// One result line, verbose or numeric; `rate` receives the rate of a CONNECT
// line (0 when it names none). Lines that are no result give `none`.
ModemResult parse_result(const std::string& line, uint32_t& rate);

// The call state and its detail that a final dial result means (BUSY: the busy
// state; the others: disconnected with their disconnect mode). False for a
// result that ends no dialling.
bool dial_outcome(ModemResult result, uint32_t& call_state, uint32_t& detail);

} // namespace platform::tapi
