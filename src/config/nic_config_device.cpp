/*
 * Converts each of the four parts of the board's configuration between the record's layout and the
 * board's payload layout, driven by one field table per part. Outgoing, a part is validated in
 * place and then encoded field by field into a zeroed payload behind an 8-byte header. Incoming, a
 * reply is decoded into a copy of the part, validated, and only then stored. Numbers are
 * little-endian in the record and big-endian on the board, addresses are copied as stored, and
 * text fields go through record_text.
 */
#include "util/byte_order.h"
#include "config/nic_config.h"
#include "config/record_text.h"

namespace nic_config {

namespace {

// A part travels at payload offset 8, behind a header whose byte 3 holds the
// part's length; its reply carries the part alone. Every field keeps its offset.
constexpr size_t kHeader = 8;

// How a field crosses: be32 turns a little-endian record number into big-endian, as_stored copies
// four bytes unchanged, and text converts a length-prefixed field.
enum class Kind { be32, as_stored, text };
struct Field {
    size_t offset;
    Kind kind;
    size_t width = 4;         // text: the length-prefixed field's size
    size_t read_capacity = 0; // text: characters taken back from a reply
};

// Offsets match the struct offsets asserted in the header, so a table entry and its static_assert
// must change together; remote_host takes back at most 63 characters although its field can hold
// 123.
constexpr Field kCommFields[] = {
    {0, Kind::be32}, {4, Kind::be32}, {8, Kind::be32}, {12, Kind::be32}, {16, Kind::be32},
    {20, Kind::be32}, {24, Kind::be32}, {28, Kind::be32}, {32, Kind::be32}, {36, Kind::be32},
    {40, Kind::text, 64, 63}, {104, Kind::be32}, {108, Kind::be32}, {112, Kind::as_stored},
    {116, Kind::text, 124, 63}, {240, Kind::be32},
};
// Address, mask, gateway and both DNS servers go as stored; fixed12 alone is a number swapped to
// big-endian.
constexpr Field kNetworkFields[] = {
    {0, Kind::as_stored}, {4, Kind::as_stored}, {8, Kind::as_stored}, {12, Kind::be32},
    {16, Kind::text, 128, 127}, {144, Kind::as_stored}, {148, Kind::as_stored}, {152, Kind::as_stored},
};
// Only the two server addresses go as stored; the interval and time zone are swapped numbers.
constexpr Field kSntpFields[] = {
    {0, Kind::be32}, {4, Kind::be32}, {8, Kind::as_stored}, {12, Kind::as_stored}, {16, Kind::be32}, {20, Kind::be32},
};
constexpr Field kWavFields[] = {{0, Kind::be32}, {4, Kind::be32}, {8, Kind::be32}};

// Writes into out at the same offsets it reads from part, so out must be at least as long as the
// part; bytes that no field covers keep what out already held (zeros from with_header).
void encode(std::span<const Field> fields, bytes::In part, bytes::Out out)
{
    for (const Field& f : fields) {
        switch (f.kind) {
        case Kind::be32:
            bytes::put_be32(out, f.offset, bytes::get_le32(part, f.offset));
            break;
        case Kind::as_stored:
            bytes::copy_in(out, f.offset, part, f.offset, 4);
            break;
        case Kind::text:
            record_text::field_to_device(out.subspan(f.offset, f.width), part.subspan(f.offset, f.width));
            break;
        }
    }
}

void decode(std::span<const Field> fields, bytes::In reply, bytes::Out part)
{
    for (const Field& f : fields) {
        switch (f.kind) {
        case Kind::be32:
            bytes::put_le32(part, f.offset, bytes::get_be32(reply, f.offset));
            break;
        case Kind::as_stored:
            bytes::copy_in(part, f.offset, reply, f.offset, 4);
            break;
        case Kind::text:
            // The reply's text is read with at most read_capacity characters and set into the
            // record's length-prefixed field of the full width.
            record_text::set(part.subspan(f.offset, f.width),
                             record_text::from_device(reply.subspan(f.offset, f.width), f.read_capacity));
            break;
        }
    }
}

template <class Part>
std::vector<uint8_t> with_header(const Part& part, std::span<const Field> fields)
{
    // Example: tNicSntp is 24 bytes, so the payload is 32 bytes, with out[3] = 24 and the part at
    // 8..31; the length fits in one byte because every part is under 256 bytes, 244 at most.
    std::vector<uint8_t> out(kHeader + sizeof(Part), 0);
    out[3] = uint8_t(sizeof(Part));
    encode(fields, bytes::of(part), bytes::Out(out).subspan(kHeader));
    return out;
}

// Decodes into a copy, so a short reply never touches the part.
template <class Part, class Validate>
bool from_reply(Part& part, std::span<const uint8_t> reply, std::span<const Field> fields, Validate&& validate)
{
    // A reply shorter than the whole part is refused and the part is left unchanged; bytes past
    // sizeof(Part) are ignored.
    if (reply.size() < sizeof(Part))
        return false;
    Part fresh = part;
    decode(fields, reply, bytes::of(fresh));
    // Validation runs on the decoded copy, so the stored part never holds the board's values
    // before they have been validated.
    validate(fresh);
    part = fresh;
    return true;
}

} // namespace

// Bytes 4..7 of the source are skipped; the caller must supply at least 16 bytes.
void set_network_addresses(tNicNetwork& net, std::span<const uint8_t> src)
{
    const auto part = bytes::of(net);
    bytes::copy_in(part, offsetof(tNicNetwork, address), src, 0, 4);
    bytes::copy_in(part, offsetof(tNicNetwork, mask), src, 8, 4);
    bytes::copy_in(part, offsetof(tNicNetwork, gateway), src, 12, 4);
}

// Validation changes the caller's record as well as the payload.
std::vector<uint8_t> comm_to_device(tNicComm& comm)
{
    validate_comm(comm);
    return with_header(comm, kCommFields);
}

bool comm_from_device(tNicComm& comm, std::span<const uint8_t> reply)
{
    return from_reply(comm, reply, kCommFields, validate_comm);
}

// The first 12 bytes of the part, with no header: address, mask and gateway in their stored byte
// order.
std::vector<uint8_t> ip_address_to_device(tNicNetwork& net)
{
    validate_network(net);
    std::vector<uint8_t> out(12, 0);
    bytes::copy_in(out, 0, bytes::of(net), 0, 12);
    return out;
}

std::vector<uint8_t> network_to_device(tNicNetwork& net)
{
    validate_network(net);
    return with_header(net, kNetworkFields);
}

bool network_from_device(tNicNetwork& net, std::span<const uint8_t> reply)
{
    return from_reply(net, reply, kNetworkFields, validate_network);
}

// A reply under 26 bytes is refused and leaves rec untouched; otherwise communications and network
// are reset to defaults first, so every field the short reply lacks takes its default, while SNTP
// and audio stay as they were.
bool from_device_legacy(tNicConfig& rec, std::span<const uint8_t> reply)
{
    if (reply.size() < 26)
        return false;
    tNicConfig d;
    set_defaults(d);
    rec.comm = d.comm;
    rec.network = d.network;
    set_network_addresses(rec.network, reply);
    // The control port is a big-endian 16-bit value at 6; both TTLs are single bytes at 24 and 25.
    rec.comm.control_port = bytes::get_be16(reply, 6);
    rec.comm.ttl = reply[24];
    rec.comm.multicast_ttl = reply[25];
    validate_comm(rec.comm);
    validate_network(rec.network);
    return true;
}

std::vector<uint8_t> sntp_to_device(tNicSntp& sntp, uint16_t time_zone)
{
    validate_sntp(sntp, time_zone);
    // Example: primary 0 and secondary X send X for both; with both 0, both stay 0.
    if (!sntp.primary)
        sntp.primary = sntp.secondary;
    if (!sntp.secondary)
        sntp.secondary = sntp.primary;
    return with_header(sntp, kSntpFields);
}

bool sntp_from_device(tNicSntp& sntp, std::span<const uint8_t> reply, uint16_t time_zone)
{
    // The lambda binds time_zone so that from_reply can call a validator taking only the part.
    return from_reply(sntp, reply, kSntpFields, [time_zone](tNicSntp& s) { validate_sntp(s, time_zone); });
}

std::vector<uint8_t> wav_to_device(tNicWav& wav)
{
    validate_wav(wav);
    return with_header(wav, kWavFields);
}

bool wav_from_device(tNicWav& wav, std::span<const uint8_t> reply)
{
    return from_reply(wav, reply, kWavFields, validate_wav);
}

} // namespace nic_config
