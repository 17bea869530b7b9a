// Device log records as the event-log formatter target reads them: the choice
// of formatter, the entry head, then the record's fields in the target's order.
#include "seeds.h"

#include <string_view>

namespace seeds {

namespace {

class Record {
public:
    explicit Record(uint8_t which, uint16_t type)
    {
        b_.push_back(which);
        text("01/15/24 10:30:05", 19).text("EST", 5).le16(type).le16(0);
    }
    Record& u8(uint8_t v)
    {
        b_.push_back(v);
        return *this;
    }
    Record& le16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Record& be16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Record& le32(uint32_t v) { return le16(uint16_t(v)).le16(uint16_t(v >> 16)); }
    Record& be32(uint32_t v) { return be16(uint16_t(v >> 16)).be16(uint16_t(v)); }
    // A length-prefixed text in a field of `size` bytes.
    Record& text(std::string_view s, size_t size)
    {
        u8(uint8_t(s.size()));
        for (size_t i = 1; i < size; ++i)
            u8(i <= s.size() ? uint8_t(s[i - 1]) : 0);
        return *this;
    }
    Record& raw(std::string_view s)
    {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes bytes() const { return b_; }

private:
    Bytes b_;
};

constexpr uint32_t kAddress = 0x0A00000A; // 10.0.0.10, most significant first as the target reads it

} // namespace

Named log_entries()
{
    return {
        // A received alert; with 0x10 the target writes "ZCZC-WXR-TOR-" before the rest.
        {"transmit", Record(0x10, 1)
                         .be16(0)
                         .u8(1)
                         .u8(0)
                         .text("0151030", 18)
                         .text("0151130", 18)
                         .be32(kAddress)
                         .raw("051059-051107+0030-0151030-KXYZ/FM -")
                         .bytes()},
        {"transmit_rwt", Record(0, 1)
                             .be16(23)
                             .u8(0)
                             .u8(1)
                             .text("0151030", 18)
                             .text("0151045", 18)
                             .be32(0)
                             .raw("ZCZC-EAS-RWT-000000+0015-0151030-KXYZ/FM -")
                             .bytes()},
        {"eom", Record(1, 6).u8(2).u8(1).be32(kAddress).bytes()},
        {"audio_tone", Record(2, 2).u8(3).u8(8).be32(kAddress).bytes()},
        {"audio_tune_to", Record(2, 5).u8(8).u8(20).be32(0).bytes()},
        {"phone_session", Record(3, 24).le16(501).le16(95).text("01/15/24 10:28", 18).text("Operator", 32).bytes()},
        {"invalid_audio", Record(4, 7).bytes()},
        {"timeout", Record(5, 8).be32(kAddress).be16(3).bytes()},
        {"dsp_error", Record(6, 9).u8(4).bytes()},
        {"firmware", Record(7, 10).u8(1).u8(2).u8(3).u8(4).bytes()},
        {"digital_eas", Record(8, 11).u8(7).u8(9).le32(0x0A00000A).le32(0x0B00000A).bytes()},
        {"device_alert",
         Record(9, 12).le32(0x0A00000A).u8(2).u8(4).le16(18).raw("Head end offline").bytes()},
    };
}

} // namespace seeds
