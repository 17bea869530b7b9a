// The device record's block towards and from the device, and the conversions
// of older firmware replies and older database sections.
#include "util/byte_order.h"
#include "config/device_config.h"
#include "config/record_text.h"

#include <cstring>

namespace device_config {

namespace {

// Offsets of the sub-records in the 176-byte block, matching the struct offsets asserted in the
// header.
constexpr size_t kGpioAt = 0, kScgAt = 64, kTelcoAt = 88, kComAt = 112;
constexpr size_t kBeginTagAt = 4, kEndTagAt = 28, kTagWidth = 24;
constexpr size_t kLegacyScgSize = 5;
constexpr size_t kLegacyTelcoSize = 10;
constexpr size_t kLegacyReturnedByte = 8;

// Copies the sub-record byte for byte, then rewrites the two leading 16-bit fields big-endian. The
// other multi-byte fields are reserved and are zeroed by gpio_validate before to_device encodes
// them.
void gpio_to_device(const tGpioConfig& rec, bytes::Out out)
{
    bytes::copy_in(out, 0, bytes::of(rec), 0, sizeof rec);
    bytes::put_be16(out, 0, rec.reserved0);
    bytes::put_be16(out, 2, rec.reserved2);
}

// Inverse of gpio_to_device, followed by validation.
void gpio_from_device(tGpioConfig& rec, bytes::In in)
{
    bytes::copy_in(bytes::of(rec), 0, in, 0, sizeof rec);
    rec.reserved0 = bytes::get_be16(in, 0);
    rec.reserved2 = bytes::get_be16(in, 2);
    gpio_validate(rec);
}

// Writes only the first four bytes and, for protocols 6 and 7, the tags. Everything else keeps the
// zero fill of the payload.
void com_to_device(const tComConfig& rec, bytes::Out out)
{
    bytes::put_be16(out, 0, rec.protocol);
    out[2] = rec.fixed;
    out[3] = rec.baud;
    if (rec.protocol == kProtocolLogText || rec.protocol == kProtocolNewsFeed) {
        // The helper clamps each tag to its field, so a long length byte stays inside the block.
        record_text::field_to_device(out.subspan(kBeginTagAt, kTagWidth), rec.begin_tag);
        record_text::field_to_device(out.subspan(kEndTagAt, kTagWidth), rec.end_tag);
    }
}

void com_from_device(tComConfig& rec, bytes::In in)
{
    // Starts from zero, so the tags of other protocols and the reserved bytes stay empty.
    rec = tComConfig{};
    rec.protocol = bytes::get_be16(in, 0);
    rec.fixed = in[2];
    rec.baud = in[3];
    if (rec.protocol == kProtocolLogText || rec.protocol == kProtocolNewsFeed) {
        record_text::field_from_device(rec.begin_tag, in.subspan(kBeginTagAt, kTagWidth));
        record_text::field_from_device(rec.end_tag, in.subspan(kEndTagAt, kTagWidth));
    }
    com_validate(rec);
}

// Copies sizeof rec bytes unchanged, then validates. Callers pass subspans of exactly that size.
template <class T>
void raw_from_device(T& rec, bytes::In in, void (*validate_part)(T&))
{
    std::memcpy(&rec, in.data(), sizeof rec);
    validate_part(rec);
}

// The older telephone layout puts the modem flag at byte 0 and the phone flag at byte 1, then the
// timeouts at 2 and 3 and the rings at byte 5. Byte 4 is not read, and text is left to
// telco_validate.
void telco_convert(tTelcoConfig& rec, bytes::In in)
{
    rec.phone_enabled = in[1];
    rec.modem_enabled = in[0];
    rec.phone_timeout = in[2];
    rec.modem_timeout = in[3];
    rec.rings = in[5];
    telco_validate(rec);
}

} // namespace

// Validates each sub-record of rec in place before encoding it, so the caller's record is changed
// too.
std::vector<uint8_t> to_device(tDeviceConfig& rec)
{
    std::vector<uint8_t> payload(sizeof(tDeviceConfig), 0);
    const bytes::Out out(payload);
    gpio_validate(rec.gpio);
    gpio_to_device(rec.gpio, out.subspan(kGpioAt, sizeof(tGpioConfig)));
    scg_validate(rec.scg);
    bytes::copy_in(out, kScgAt, bytes::of(rec.scg), 0, sizeof(tScgConfig));
    telco_validate(rec.telco);
    bytes::copy_in(out, kTelcoAt, bytes::of(rec.telco), 0, sizeof(tTelcoConfig));
    com_validate(rec.com);
    com_to_device(rec.com, out.subspan(kComAt, sizeof(tComConfig)));
    return payload;
}

bool from_device(tDeviceConfig& rec, std::span<const uint8_t> reply)
{
    // A short reply returns false with rec unchanged.
    if (reply.size() < sizeof(tDeviceConfig))
        return false;
    gpio_from_device(rec.gpio, reply.subspan(kGpioAt, sizeof(tGpioConfig)));
    raw_from_device(rec.scg, reply.subspan(kScgAt, sizeof(tScgConfig)), scg_validate);
    raw_from_device(rec.telco, reply.subspan(kTelcoAt, sizeof(tTelcoConfig)), telco_validate);
    com_from_device(rec.com, reply.subspan(kComAt, sizeof(tComConfig)));
    return true;
}

bool scg_from_device(tDeviceConfig& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < kLegacyScgSize)
        return false;
    tScgConfig& s = rec.scg;
    // The five bytes land on enable, mode, colour, text_line and repeat. Bytes 3 and 4 are then
    // also used for the tune fields, and repeat takes the low nibble of byte 4. For example, 0x23
    // gives repeat 3 and tune_repeat 35, which validation turns into 1.
    std::memcpy(&s, reply.data(), kLegacyScgSize);
    s.tune_line = reply[3];
    s.tune_repeat = reply[4];
    s.repeat = reply[4] % 16;
    scg_validate(s);
    return true;
}

bool telco_from_device(tDeviceConfig& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < kLegacyTelcoSize)
        return false;
    telco_convert(rec.telco, reply);
    return true;
}

void load_legacy(tDeviceConfig& rec, uint8_t& returned, std::span<const uint8_t> chargenr,
                 std::span<const uint8_t> quor_tel)
{
    // Defaults come first, so a missing or short section keeps its defaults.
    set_defaults(rec);
    returned = 0;
    if (chargenr.size() >= kLegacyScgSize) {
        tScgConfig& s = rec.scg;
        std::memcpy(&s, chargenr.data(), kLegacyScgSize);
        s.tune_line = chargenr[3];
        // Unlike scg_from_device, tune_repeat here is also the low nibble, so 0x23 gives 3 for
        // both fields.
        s.tune_repeat = chargenr[4] & 15;
        s.repeat = chargenr[4] % 16;
        s.reserved8 = 0;
        scg_validate(s);
    }
    if (quor_tel.size() >= kLegacyTelcoSize) {
        telco_convert(rec.telco, quor_tel);
        returned = quor_tel[kLegacyReturnedByte];
    }
    // Validates the whole record, which also clears the GPIO text and reserved fields and restores
    // the fixed COM values.
    validate(rec);
}

} // namespace device_config
