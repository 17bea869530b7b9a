// Every event-log formatter fed arbitrary record fields and texts.
#include "config/endec_log.h"
#include "support/fuzz_input.h"

#include <cstring>

namespace {

// Fills every byte of a T from the input, one byte per take, so its fields hold arbitrary values;
// T must be trivially copyable for this to make sense.
template <class T>
T record(fuzz::Input& in)
{
    T r{};
    auto* p = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        p[i] = in.take();
    return r;
}

// Takes four bytes with the first one highest, so 01 02 03 04 gives 0x01020304.
uint32_t u32(fuzz::Input& in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | in.take();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace endec_log;
    fuzz::Input in(data, size);
    const uint8_t which = in.take();
    // The header is taken before the formatter is chosen, so every case gets the same arbitrary
    // head.
    const auto head = record<tLogEntryHead>(in);
    MemoryLogSink log;
    // The first byte modulo 10 picks the formatter, and case 0 also reads its 0x10 bit, so one
    // byte decides both.
    switch (which % 10) {
    case 0: {
        elogEAS r{};
        r.status = uint16_t(in.take() << 8 | in.take());
        r.source = in.take();
        r.direction = in.take();
        for (auto& b : r.origination)
            b = in.take();
        for (auto& b : r.expiration)
            b = in.take();
        const uint32_t address = u32(in);
        // Often a real start, so that the translation's walk is reached.
        r.header = (which & 0x10) ? "ZCZC-WXR-TOR-" : "";
        const auto rest = in.rest();
        // The remaining input follows the fixed start, so the translation sees a valid prefix and
        // then arbitrary text.
        r.header.append(reinterpret_cast<const char*>(rest.data()), rest.size());
        format_transmit_entry(log, head, r, address);
        break;
    }
    case 1: {
        const uint8_t source = in.take(), direction = in.take();
        format_eom_entry(log, head, source, direction, u32(in));
        break;
    }
    case 2: {
        const uint8_t first = in.take(), second = in.take();
        format_audio_entry(log, head, first, second, u32(in));
        break;
    }
    case 3:
        format_phone_session_entry(log, head, record<tLogPhoneSession>(in));
        break;
    case 4:
        format_invalid_audio_entry(log, head);
        break;
    case 5: {
        const uint32_t address = u32(in);
        format_timeout_entry(log, head, address, uint16_t(in.take() << 8 | in.take()));
        break;
    }
    case 6:
        format_dsp_error_entry(log, head, in.take());
        break;
    case 7:
        // A braced list is evaluated left to right, so the four bytes are taken in order.
        format_firmware_entry(log, head, {in.take(), in.take(), in.take(), in.take()});
        break;
    case 8:
        format_digital_eas_entry(log, head, record<tLogDigitalEas>(in));
        break;
    case 9: {
        const auto r = record<tLogDeviceAlert>(in);
        const auto rest = in.rest();
        // The text is the raw remaining bytes, which may hold zeros and have no terminator.
        format_device_alert_entry(log, head, r, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        break;
    }
    }
    return 0;
}
