// The block table and the image a freshly started device answers from: the
// device's own defaults where it has them, zero elsewhere.

#include "support/simdevice/device_blocks.h"
#include "support/simdevice/device_model.h"

#include <algorithm>
#include <cstring>

namespace simdevice {
namespace {

using Form = BlockLayout::Form;

constexpr size_t list(size_t entries, size_t entry_size) { return 8 + entries * entry_size; }

void put_text(Bytes& b, size_t off, const char* text) { std::memcpy(b.data() + off, text, std::strlen(text)); }

Bytes system_defaults()
{
    Bytes b(176, 0);
    put_be(b, 6, 2, 1); // time zone
    b[15] = 120, b[16] = 8, b[17] = 1;
    b[20] = 1, b[21] = 7, b[22] = 0, b[23] = 23; // weekly test window
    b[28] = 1, b[30] = 1, b[31] = 6;
    put_be(b, 32, 2, 1);
    b[34] = 3, b[35] = 1, b[36] = 1, b[38] = 1;
    put_text(b, 59, "0");
    put_text(b, 68, "EAS");
    put_text(b, 72, "QuorCALL");
    return b;
}

Bytes audio_defaults()
{
    Bytes b{15, 15, 9, 9, 28, 28, 48, 48, 13, 9, 24};
    b.resize(64, 0);
    for (size_t k = 0; k < 4; ++k)
        b[32 + 8 * k + 3] = 4;
    return b;
}

Bytes device_defaults()
{
    Bytes b(176, 0);
    const uint8_t lines[] = {2, 3, 5, 5, 4, 4, 4, 6, 7, 7, 4, 4, 4, 7};
    std::copy(std::begin(lines), std::end(lines), b.begin() + 4);
    const uint8_t scg[] = {1, 0, 3, 2, 1, 1, 1, 2};
    std::copy(std::begin(scg), std::end(scg), b.begin() + 64);
    const uint8_t telco[] = {0, 0, 120, 5, 1};
    std::copy(std::begin(telco), std::end(telco), b.begin() + 88);
    b[112 + 2] = 5, b[112 + 3] = 5; // second serial port: 9600 baud
    return b;
}

// The 62 event codes in the device's order, with class, alert type and priority.
struct EventRow {
    const char* code;
    uint8_t cls, type, priority;
};

const std::vector<EventRow>& event_rows()
{
    static const std::vector<EventRow> rows = [] {
        const char* codes = "EANEATRMTRWTADRAVAAVWBZWCAECDWCEMCFACFWDMODSWEQWEVIFFSFFAFFWFLSFLAFLWFRWHMWHLSHUAHUW"
                            "HWAHWWLAELEWNICNMNNPTNUWRHWSMWSPSSPWSVASVRSVSTOETOATORTRATRWTSATSWVOWWSAWSW"
                            "LA1LA2LA3LA4LA5LA6LA7LA8LA9";
        // The kind of each event, ten to a group: a action, t test, s statement,
        // w watch, W warning, e emergency.
        const char* kinds = "aattswWWeW" "ewWtWWeswW" "swWWWswWwW" "eWsstWWWsW" "wWsWwWwWwW" "WwWWWWWWWW" "WW";
        std::vector<EventRow> out;
        for (size_t i = 0; i < 62; ++i) {
            EventRow row{codes + 3 * i, 0x2D, 1, 14};
            switch (kinds[i]) {
            case 'a': row = {row.code, 0x3F, 3, 15}; break;
            case 't': row = {row.code, 0x0F, 2, 12}; break;
            case 's': row = {row.code, 0x19, 2, 13}; break;
            case 'w': row = {row.code, 0x0D, 0, 13}; break;
            case 'e': row = {row.code, 0x37, 3, 14}; break;
            default: break;
            }
            out.push_back(row);
        }
        out[43].type = 3; // TOE is a warning with the emergency alert type
        return out;
    }();
    return rows;
}

Bytes event_defaults()
{
    Bytes b(64 * 24, 0);
    const auto& rows = event_rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t* e = b.data() + 24 * i;
        std::memcpy(e, rows[i].code, 3);
        e[4] = i < 4 ? 3 : 2; // EAN, EAT, RMT and RWT enabled
        e[5] = rows[i].cls;
        e[6] = 1;
        e[7] = rows[i].type;
        e[11] = rows[i].priority;
    }
    return b;
}

Bytes user_defaults()
{
    Bytes b(user_head_size + user_slots * user_slot_size, 0);
    b[1] = 1, b[2] = 4, b[3] = 4; // one user; PIN and password lengths
    uint8_t* admin = b.data() + user_head_size;
    admin[0] = 0x01, admin[1] = 0xF4; // id 500
    admin[3] = 31, admin[5] = 255, admin[7] = 31;
    std::memcpy(admin + 8, "9371", 4);
    std::memcpy(admin + 18, "Quartermaster", 13);
    std::memcpy(admin + 50, "Quartermaster", 13);
    return b;
}

Bytes comm_defaults()
{
    Bytes b(244, 0);
    const uint32_t words[] = {9600, 59901, 59911, 59919, 59912, 0, 30, 127, 32};
    for (size_t i = 0; i < std::size(words); ++i)
        put_be(b, 4 * i, 4, words[i]);
    put_be(b, 108, 4, 59909); // remote server port
    return b;
}

Bytes network_defaults()
{
    Bytes b(156, 0);
    b[4] = b[5] = b[6] = 255; // mask 255.255.255.0, in network order
    put_be(b, 12, 4, 1);
    return b;
}

Bytes sntp_defaults()
{
    Bytes b(24, 0);
    put_be(b, 16, 4, 86400);
    put_be(b, 20, 4, 1);
    return b;
}

Bytes wav_defaults()
{
    Bytes b(12, 0);
    put_be(b, 0, 4, 5500);
    put_be(b, 4, 4, 1);
    put_be(b, 8, 4, 410);
    return b;
}

Bytes snmp_defaults()
{
    Bytes b(112, 0);
    for (size_t i = 0; i < 8; ++i) {
        put_be(b, 16 + 12 * i, 2, 0x2700); // heartbeat, status, activation and logging traps
        put_be(b, 16 + 12 * i + 8, 2, 162);
    }
    return b;
}

} // namespace

const std::vector<BlockLayout>& block_layouts()
{
    static const std::vector<BlockLayout> t{
        {0x4000a, 0x5000d, Form::whole, 176, true},            // system
        {0x40009, 0x5000c, Form::whole, 64, true},             // audio
        {0x4000b, 0x5000e, Form::whole, 176, true},            // devices
        {0x4000c, 0x5000f, Form::whole, 1536, true},           // events
        {0x4000d, 0x50010, Form::whole, 1540, true},           // counties
        {0x4000f, 0x50011, Form::users, user_head_size + user_slots * user_slot_size, true},
        {0xd000d, 0xe0009, Form::part, 244, false},            // network-board communications
        {0xd0009, 0xe0008, Form::part, 156, false},            // network settings
        {0xd0008, 0xe000a, Form::part, 24, false},             // SNTP
        {0xd0006, 0xe0007, Form::part, 12, false},             // digital audio
        {0xd0007, 0xe0004, Form::part, 112, false},            // SNMP
        {0xd000c, 0xe000b, Form::paged, list(8, 864), false},  // video overlay devices
        {0xd0004, 0xe0002, Form::paged, list(8, 568), false},  // EAC servers
        {0xd0005, 0xe0010, Form::paged, list(8, 624), false},  // DCM splicers
        {0xd0003, 0xe000f, Form::paged, list(8, 180), false},  // middleware servers
        {0xd000f, 0xe000d, Form::paged, list(64, 972), false}, // SCTE-18 recipients
        {0xd000b, 0xe0003, Form::paged, list(50, 176), false}, // IP switch devices
    };
    return t;
}

const BlockLayout* block_by_set(uint32_t command)
{
    const auto& t = block_layouts();
    const auto it = std::find_if(t.begin(), t.end(), [&](const BlockLayout& b) { return b.set == command; });
    return it == t.end() ? nullptr : &*it;
}

std::map<uint32_t, Bytes> default_blocks()
{
    std::map<uint32_t, Bytes> m;
    for (const BlockLayout& b : block_layouts())
        m[b.set] = Bytes(b.size, 0);
    m[0x4000a] = system_defaults();
    m[0x40009] = audio_defaults();
    m[0x4000b] = device_defaults();
    m[0x4000c] = event_defaults();
    m[0x4000f] = user_defaults();
    m[0xd000d] = comm_defaults();
    m[0xd0009] = network_defaults();
    m[0xd0008] = sntp_defaults();
    m[0xd0006] = wav_defaults();
    m[0xd0007] = snmp_defaults();
    return m;
}

} // namespace simdevice
