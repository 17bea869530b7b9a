// Private descriptors of an SCTE-18 recipient as they travel in the 512-byte
// descriptor field of the device block.
#include "util/byte_order.h"
#include "config/scte18_config.h"
#include "config/scte18_descriptor_slot.h"

#include <algorithm>
#include <vector>

namespace scte18_config {

using namespace slot_fields;

namespace {

constexpr uint8_t kInBandDetailsTag = 0;
constexpr uint8_t kInBandExceptionsTag = 1;
constexpr uint8_t kNdsTag = 0xE8;
// Follows the tag and length byte. descriptors_from_device accepts an NDS part only when the
// second and third of these bytes are 13 and 249.
constexpr uint8_t kNdsSelector[] = {0, 13, 249};
constexpr uint8_t kVendorTag = 0xE2;
constexpr uint8_t kVendorAudioTag = 0xE1;
constexpr uint8_t kVendorName[] = {'C', 'V', 'X'};
// Start offsets in the field of the three audio copies. Each copy is preceded by a 4-byte spacer
// word.
constexpr size_t kVendorAudioCopies[] = {44, 88, 132}; // selector byte 0, 1, 2
constexpr uint32_t kVendorSpacer = 19;
// The byte count reported for the vendor form. It covers only the 18-byte main part, while the
// audio copies reach up to byte 151.
constexpr uint32_t kVendorByteCount = 18;
constexpr size_t kNdsIds = 6; // details and audio: network, transport stream, service

// u8 drops any byte past the end of the span but still advances pos, so pos ends at the size the
// bytes needed. part_to_device trims its buffer to that size.
struct Writer {
    std::span<uint8_t> out;
    size_t pos = 0;
    void u8(uint8_t v)
    {
        if (pos < out.size())
            out[pos] = v;
        ++pos;
    }
    void be16(uint16_t v)
    {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    // Writes the low byte first, which keeps the byte order of a value as the record stores it.
    void raw32(uint32_t v) // an address as stored
    {
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(v >> (8 * i)));
    }
    void name()
    {
        for (uint8_t c : kVendorName)
            u8(c);
    }
};

// The main part has the tag, length 16, three name bytes, two addresses, the UDP port, the program
// and the GigE port: 2 + 3 + 8 + 2 + 2 + 1 = 18 bytes. Each audio copy has the tag, length 17, the
// name, the PID, the copy index, the two addresses, the port and the GigE port, which is 19 bytes.
// This matches the spacer value. Bytes 18..39 keep the zeros the caller filled in.
void vendor_to_device(const tScte18Descriptor& s, std::span<uint8_t> out)
{
    // Slot bytes 4 and 8 hold the two addresses carried in both the main part and each audio copy.
    const uint32_t igmp2 = get32(s, 4);
    const uint32_t igmp3 = get32(s, 8);
    Writer w{out, 0};
    w.u8(kVendorTag);
    w.u8(16);
    w.name();
    w.raw32(igmp2);
    w.raw32(igmp3);
    w.be16(get16(s, kVendorUdpPort));
    w.be16(get16(s, kVendorProgram));
    w.u8(uint8_t(get16(s, kVendorGigePort)));
    for (size_t copy = 0; copy < std::size(kVendorAudioCopies); ++copy) {
        const size_t at = kVendorAudioCopies[copy];
        // The spacer word goes straight into `out`, in the four bytes before the copy, and the
        // Writer then moves to the copy's start.
        bytes::put_be32(out, at - 4, kVendorSpacer);
        w.pos = at;
        w.u8(kVendorAudioTag);
        w.u8(17);
        w.name();
        w.be16(get16(s, kVendorPid));
        w.u8(uint8_t(copy));
        w.raw32(igmp2);
        w.raw32(igmp3);
        w.be16(get16(s, kVendorUdpPort));
        w.u8(uint8_t(get16(s, kVendorGigePort)));
    }
}

// One descriptor's bytes on the wire (a vendor descriptor only ever goes first, alone).
std::vector<uint8_t> part_to_device(const tScte18Descriptor& s)
{
    // The buffer is larger than the whole 512-byte field, so an oversized part still shows its
    // full size. descriptors_to_device then leaves it out.
    std::vector<uint8_t> part(kMaxDescriptorBytes + 8, 0);
    Writer w{part, 0};
    switch (descriptor_kind(s)) {
    case kRaw:
        for (size_t i = 0; i < std::min<size_t>(s.length, sizeof s.data); ++i)
            w.u8(s.data[i]);
        break;
    case kInBand: {
        const int count = item_count(s, kInBandList);
        // The details part has tag 0, length 3, the RF channel's low byte and the program number
        // big-endian, 5 bytes in all.
        if (s.data[kInBandOn - kDataOffset]) {
            w.u8(kInBandDetailsTag);
            w.u8(3);
            w.u8(uint8_t(get16(s, kInBandRf)));
            w.be16(get16(s, kInBandRf + 2));
        }
        if (count > 0) {
            w.u8(kInBandExceptionsTag);
            // Example: 2 exceptions give length 7 (a count byte and 3 bytes per item) and a 9-byte
            // part. At the maximum of 64 items the length is 193, which fits in a byte.
            w.u8(uint8_t(1 + 3 * count));
            w.u8(uint8_t(count));
            for (int i = 0; i < count; ++i) {
                const InBandException x = inband_exception(s, i);
                w.u8(uint8_t(x.rf_channel));
                w.be16(x.program_number);
            }
        }
        break;
    }
    case kNds: {
        const int count = item_count(s, kNdsList);
        w.u8(kNdsTag);
        // The 16 bytes are the 3 selector bytes, the 12 bytes of six IDs and the count byte.
        // Example: 39 exceptions give 16 + 234 = 250, which still fits in one byte.
        w.u8(uint8_t(16 + 6 * count));
        for (uint8_t b : kNdsSelector)
            w.u8(b);
        for (size_t i = 0; i < kNdsIds; ++i)
            w.be16(get16(s, 6 + 2 * i));
        w.u8(uint8_t(count));
        for (int i = 0; i < count; ++i) {
            const NdsException x = nds_exception(s, i);
            w.be16(x.network_id);
            w.be16(x.transport_stream_id);
            w.be16(x.service_id);
        }
        break;
    }
    case kVendor:
    case kEmpty:
        break;
    }
    part.resize(std::min(w.pos, part.size()));
    return part;
}

// Reads `field` past the `used` bytes on purpose: the byte count of a vendor form is only 18, but
// its audio copy begins at byte 44. The checks are the spacer word before the first copy and the
// tag and length of both the main part and the first copy.
bool is_vendor_form(std::span<const uint8_t> field, size_t used)
{
    return used >= kVendorByteCount && bytes::get_le32(field, 40) > 18 && field.size() > 45 &&
           field[0] == kVendorTag && field[1] == 16 && field[44] == kVendorAudioTag && field[45] == 17;
}

// Starts from vendor defaults with selector 0, then reads the main part at bytes 5..17 and the PID
// and copy index of the first audio copy at bytes 49 and 51. The values read are stored without
// being validated again.
void vendor_from_device(std::span<const uint8_t> b, tScte18Descriptor& s)
{
    clear_vendor_descriptor(s, 0);
    put32(s, 4, bytes::get_le32(b, 5));
    put32(s, 8, bytes::get_le32(b, 9));
    put16(s, kVendorUdpPort, bytes::get_be16(b, 13));
    put16(s, kVendorProgram, bytes::get_be16(b, 15));
    put16(s, kVendorGigePort, b.size() > 17 ? b[17] : 0);
    put16(s, kVendorPid, bytes::get_be16(b, 49));
    put32(s, kVendorSelector, b.size() > 51 ? b[51] : 0);
}

// An index past the end reads as 0, so a short field cannot be read out of range here.
uint8_t at(std::span<const uint8_t> b, size_t i) { return i < b.size() ? b[i] : 0; }

// An NDS part at `pos`; false when its exceptions are not all there.
bool nds_from_device(std::span<const uint8_t> b, size_t pos, tScte18Descriptor& s)
{
    const size_t count = at(b, pos + 17);
    if (pos + 18 + 6 * count > b.size())
        return false;
    clear_nds_descriptor(s);
    for (size_t i = 0; i < kNdsIds; ++i)
        put16(s, 6 + 2 * i, bytes::get_be16(b, pos + 5 + 2 * i));
    const int kept = std::min<int>(int(count), kMaxNdsExceptions);
    for (int i = 0; i < kept; ++i) {
        const size_t from = pos + 18 + 6 * size_t(i);
        const std::span<uint8_t> item{item_at(s, kNdsList, i), kNdsItemSize};
        for (size_t k = 0; k < 3; ++k)
            bytes::put_le16(item, 2 * k, bytes::get_be16(b, from + 2 * k));
    }
    set_item_count(s, kNdsList, kept);
    return true;
}

void inband_exceptions_from_device(std::span<const uint8_t> b, size_t pos, uint8_t length, tScte18Descriptor& s)
{
    // Takes the smallest of the count byte, the number of items the length has room for, and 64.
    // Example: length 7 with a count byte of 5 gives 2.
    const int count = std::min({int(at(b, pos + 2)), (int(length) - 1) / 3, kMaxInBandExceptions});
    for (int i = 0; i < count; ++i) {
        const size_t from = pos + 3 + 3 * size_t(i);
        uint8_t* item = item_at(s, kInBandList, i);
        bytes::put_le16({item, kInBandItemSize}, 0, at(b, from));
        bytes::put_le16({item, kInBandItemSize}, 2, bytes::get_be16(b, from + 1));
    }
    set_item_count(s, kInBandList, count);
}

} // namespace

void descriptors_to_device(const tScte18Entry& e, std::span<uint8_t, kMaxDescriptorBytes> out, uint32_t& byte_count)
{
    // The field is zeroed first, so the bytes after the last part, and the gaps in the vendor
    // form, go out as zeros.
    std::fill(out.begin(), out.end(), uint8_t(0));
    byte_count = 0;
    const int count = std::min<int>(e.descriptor_count, kDescriptorSlots);
    // A vendor descriptor in slot 0 takes the whole field, and the other slots are not sent.
    if (count >= 1 && descriptor_kind(e.descriptors[0]) == kVendor) {
        vendor_to_device(e.descriptors[0], out);
        byte_count = kVendorByteCount;
        return;
    }
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (descriptor_kind(e.descriptors[i]) == kEmpty)
            break;
        const auto part = part_to_device(e.descriptors[i]);
        // A part that would overflow 512 bytes ends the list; that slot and every later one are
        // left out.
        if (pos + part.size() > out.size())
            break;
        std::copy(part.begin(), part.end(), out.begin() + long(pos));
        pos += part.size();
    }
    byte_count = uint32_t(pos);
}

void descriptors_from_device(uint32_t byte_count, std::span<const uint8_t> field, tScte18Entry& e)
{
    // Every slot is cleared first, so a field that is empty or shorter than 3 bytes leaves the
    // entry with no descriptors.
    e.descriptor_count = 0;
    for (auto& s : e.descriptors)
        s = tScte18Descriptor{};
    const size_t used = std::min({size_t(byte_count), kMaxDescriptorBytes, field.size()});
    if (used < 3)
        return;
    const auto b = field.first(used);
    // The vendor form is tested against the whole field rather than the trimmed bytes, because its
    // audio copies lie past its byte count.
    if (is_vendor_form(field, used)) {
        vendor_from_device(field, e.descriptors[0]);
        e.descriptor_count = 1;
        return;
    }
    int filled = 0;
    int details_slot = -1; // a kind-2 slot begun by the part just before
    size_t pos = 0;
    // Each part is a tag, a length and `length` bytes. At most four slots are filled, and a part
    // needs at least 3 bytes to be read.
    while (used - pos >= 3 && filled < kDescriptorSlots) {
        const uint8_t tag = b[pos];
        const uint8_t length = b[pos + 1];
        const int details_before = details_slot;
        // Resetting here means an exceptions part joins a details slot only when the details part
        // came directly before it.
        details_slot = -1;
        if (tag == kNdsTag && length >= 16 && at(b, pos + 3) == 13 && at(b, pos + 4) == 249 &&
            nds_from_device(b, pos, e.descriptors[filled])) {
            ++filled;
        } else if (tag == kInBandDetailsTag && length >= 3) {
            tScte18Descriptor& s = e.descriptors[filled];
            clear_inband_descriptor(s);
            byte_at(s, kInBandOn) = 1;
            put16(s, kInBandRf, at(b, pos + 2));
            put16(s, kInBandRf + 2, bytes::get_be16(b, pos + 3));
            details_slot = filled++;
        } else if (tag == kInBandExceptionsTag && length >= 4) {
            // After a details part the exceptions join its slot; alone they begin one.
            int slot = details_before;
            if (slot < 0) {
                slot = filled++;
                clear_inband_descriptor(e.descriptors[slot]);
            }
            inband_exceptions_from_device(b, pos, length, e.descriptors[slot]);
        } else {
            tScte18Descriptor& s = e.descriptors[filled++];
            clear_raw_descriptor(s);
            s.length = uint16_t(std::min<size_t>(used - pos, 255));
            std::copy(b.begin() + long(pos), b.begin() + long(pos + s.length), s.data);
            break;
        }
        pos += size_t(length) + 2;
        if (pos >= used)
            break;
    }
    e.descriptor_count = uint16_t(filled);
}

} // namespace scte18_config
