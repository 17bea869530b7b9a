// Every record's device-reply decoder from any bytes: the first byte picks the
// decoder (see support/record_replies.h), two more its choices.
#include "support/fuzz_input.h"
#include "support/record_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const auto& decoders = fuzz::reply_decoders();
    const auto& row = decoders[in.take() % decoders.size()];
    const uint8_t a = in.take();
    const uint8_t b = in.take();
    row.decode(a, b, in.rest());
    return 0;
}
