/*
 * Builds a form from kBindRows over the packed tBindRecord, one row per binding kind, and gives
 * tests fill and store that pass the record's raw bytes to the binding layer. The item, band and
 * text tables feed the rows, and sample_bind_record gives a record every widget can show as it is.
 * WithApp is the first base, so the application exists before the QWidget part is built.
 */
#pragma once
// A record with a field of every binding kind, its table, and a page whose
// widgets the table builds: the binding tests' own small page.

#include "support/qt_app.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"

#include <QFormLayout>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <span>

namespace uitest {

#pragma pack(push, 1)
// Packed, so the QD_FIELD offsets match the bytes the binding layer reads.
struct tBindRecord {
    uint16_t count;
    int16_t correction;
    uint32_t interval; // seconds, shown in whole hours
    uint8_t mode;
    uint8_t lines;
    uint16_t zone;
    uint8_t origin[4];
    uint16_t flags;
    uint32_t parts;
    uint16_t rights;
    uint32_t address;
    uint8_t level;
    uint8_t amplitude;
    uint32_t colour;
    uint8_t name[9];
    uint8_t tag[24];
};
#pragma pack(pop)

inline constexpr const char* kModes[] = {"Disabled", "Enabled", "Always"};
inline constexpr binding::Item kLines[] = {{"OFF", 0}, {"ON", 1}, {"On, 60 lines", 60}, {"On, 80 Lines", 80}};
// Each band maps a range of stored values to an item index: 75 lies in 70..89 and shows item 3,
// "On, 80 Lines".
inline constexpr binding::Band kLineBands[] = {{1, 1, 49}, {2, 50, 69}, {3, 70, 89}};
// Value 1 has no zone; with a written fallback the combo stores Zone A's 0 for it.
inline constexpr binding::Item kZones[] = {{"Zone A", 0}, {"Zone B", 2}, {"Zone C", 3}};
inline constexpr const char* kOrigins[] = {"CIV", "EAS", "WXR"};
inline constexpr const char* kParts[] = {"North", "South", "East", "West"};
// Item values may share bits: 143 is 15 plus 128, ticking items 0 and 3.
inline constexpr binding::Item kRights[] = {{"Configuration", 15}, {"Tests", 16}, {"Alerts", 96}, {"Messaging", 128}};

inline constexpr binding::Row kBindRows[] = {
    binding::spin("spin_count", "Count", QD_FIELD(tBindRecord, count), 1, 500),
    binding::spin("spin_correction", "Correction", QD_FIELD(tBindRecord, correction), -900, 900, 10),
    binding::scaled_spin("spin_interval", "Interval (hours)", QD_FIELD(tBindRecord, interval), 1, 24, 3600),
    binding::combo_index("combo_mode", "Mode", QD_FIELD(tBindRecord, mode), kModes, 1),
    binding::combo_table("combo_lines", "Lines", QD_FIELD(tBindRecord, lines), kLines, 0, binding::Fallback::shown,
                         kLineBands),
    binding::combo_table("combo_zone", "Zone", QD_FIELD(tBindRecord, zone), kZones, 0, binding::Fallback::written),
    binding::combo_text("combo_origin", "Originator", QD_FIELD(tBindRecord, origin), kOrigins, 1,
                        binding::Fallback::written),
    binding::check("cb_first", "First", QD_FIELD(tBindRecord, flags), 0x0001),
    binding::check("cb_pair", "Pair", QD_FIELD(tBindRecord, flags), 0x0300),
    binding::check("cb_either", "Either", QD_FIELD(tBindRecord, flags), 0x0030, binding::Match::any),
    binding::check_list("list_parts", "Parts", QD_FIELD(tBindRecord, parts), kParts),
    binding::check_list("list_rights", "Rights", QD_FIELD(tBindRecord, rights), kRights, binding::Match::any),
    binding::ipv4("edit_address", "Address", QD_FIELD(tBindRecord, address)),
    binding::slider("bar_level", "Level", QD_FIELD(tBindRecord, level), -31, 0, 31),
    binding::slider_negated("bar_amplitude", "Amplitude", QD_FIELD(tBindRecord, amplitude), -127, 0),
    binding::colour("box_colour", "Colour", QD_FIELD(tBindRecord, colour)),
    binding::text("edit_name", "Name", QD_FIELD(tBindRecord, name)),
    binding::text("edit_tag", "Tag", QD_FIELD(tBindRecord, tag), 19),
};

// Every field showable as it is.
inline tBindRecord sample_bind_record()
{
    tBindRecord r{};
    r.count = 42;
    r.correction = -300;
    r.interval = 7200;
    r.mode = 2;
    r.lines = 60;
    r.zone = 3;
    // Text fields carry their length in the first byte: 3, then WXR.
    r.origin[0] = 3;
    std::memcpy(r.origin + 1, "WXR", 3);
    r.flags = 0x8331;
    r.parts = 0x5;
    r.rights = 15 | 128;
    // The first octet is in the low byte, so 0x0302010A shows as 10.1.2.3.
    r.address = 0x0302010A;
    r.level = 20;
    r.amplitude = 77;
    // The colour box shows the top three bytes, 0x123456.
    r.colour = 0x123456FF;
    r.name[0] = 5;
    std::memcpy(r.name + 1, "North", 5);
    r.tag[0] = 3;
    std::memcpy(r.tag + 1, "<S>", 3);
    return r;
}

inline std::span<uint8_t> bytes_of(tBindRecord& r) { return {reinterpret_cast<uint8_t*>(&r), sizeof r}; }

// Made before the widget it is a base of: the application exists first.
struct WithApp {
    WithApp() { testsupport::qt_app(); }
};

// The widgets of kBindRows in a form.
class BindTestPage : private WithApp, public QWidget {
public:
    BindTestPage() { setLayout(binding::build_form(kBindRows, this)); }
    template <class W>
    W* w(const char* name) const
    {
        return findChild<W*>(name);
    }
    void fill(const tBindRecord& r)
    {
        // bytes_of needs a mutable record, so fill works on a copy and leaves the caller's record
        // const.
        tBindRecord copy = r;
        binding::fill(*this, kBindRows, bytes_of(copy));
    }
    void store(tBindRecord& r) const { binding::store(*this, kBindRows, bytes_of(r)); }
};

} // namespace uitest
