#pragma once
// The exception channels and private descriptors of the SCTE-18 recipient
// being edited: working copies loaded from the entry when it is shown and
// written back when it is stored, so the sub-panels may be opened and closed
// any number of times without losing or committing anything early. Plain
// logic on the record unit's routines; the dialog's views only show it.

#include "config/scte18_config.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scte18_lists {

// The exception list of the alert message (channels that are not forced to tune).
class Exceptions {
public:
    static constexpr int kMax = scte18_config::kExceptions;

    // Items of kind 1 or 2, up to the first that is neither.
    void load(const tScte18Entry& entry);
    // The count, and the items into the entry (the rest zeroed).
    void store(tScte18Entry& entry) const;

    int count() const { return count_; }
    const tScte18Exception& item(int i) const { return items_[size_t(i)]; }
    std::vector<std::string> lines() const;

    int selected() const { return selected_; }
    void select(int row);

    // The item the panel's values make: an out-of-band one carries minor 0.
    static tScte18Exception make(bool in_band, uint16_t first, uint16_t minor);
    // ADD: an item of the same kind and first value is rewritten in its row,
    // else it is appended; -1 when the list is full. Returns the row.
    int add(const tScte18Exception& e);
    // MODIFY: rewrites the selected row; -1 when none is selected. An equal
    // item elsewhere in the list is kept and the selected one goes.
    int modify(const tScte18Exception& e);
    // Removes the selected row (nothing when none) and closes the gap.
    void remove_selected();

private:
    int find(const tScte18Exception& e, int skip) const;

    std::array<tScte18Exception, kMax> items_{};
    int count_ = 0;
    int selected_ = -1;
};

// What an attempt to open the descriptor editor or to accept it met.
enum class DescriptorRefusal {
    none,
    too_long,       // no room left for another descriptor
    too_many,       // all four slots are used
    vendor_only,    // a vendor descriptor allows no other
    bad_characters, // the custom text holds characters other than hexadecimal digits
    odd_digits,     // the custom text is not whole bytes
    custom_too_long,// more than 255 bytes of custom data
    exceeds_length, // the descriptors together would be longer than the device takes
};
const char* refusal_text(DescriptorRefusal r);

// The values of the editor's widgets, by kind.
struct DescriptorValues {
    int type = 0; // 0 none, 1 custom, 2 in-band, 3 NDS, 4 vendor
    std::string custom_text;
    bool inband_details_used = false;
    uint16_t inband_rf = 0, inband_program = 0;
    std::array<uint16_t, 6> nds{}; // details network, transport, service; audio network, transport, service
    uint32_t igmp2 = 0, igmp3 = 0; // as stored
    uint16_t vendor_pid = 0, vendor_port = 0, vendor_gige = 0, vendor_program = 0;
};

class Descriptors {
public:
    static constexpr int kSlots = scte18_config::kDescriptorSlots;
    static constexpr int kMaxCustomBytes = 255;

    void load(const tScte18Entry& entry);
    // The count, the slots and the vendor flag into the entry.
    void store(tScte18Entry& entry) const;

    int used() const { return used_; }
    const tScte18Descriptor& slot(int i) const { return slots_[size_t(i)]; }
    size_t encoded_length() const;
    // "Add Descriptor", then one item per used slot.
    std::vector<std::string> type_items() const;

    // Opens the editor on a type item (0: a new descriptor).
    DescriptorRefusal open(int item);
    int editing() const { return editing_; }
    // The slot as the editor works on it; the exception lists change it directly.
    tScte18Descriptor& draft() { return draft_; }
    // The editor's values of the draft.
    DescriptorValues values() const;
    // Whether the vendor type may be chosen for the slot being edited.
    bool vendor_allowed() const { return editing_ == 0 && used_ < 2; }

    // Replaces characters other than hexadecimal digits by "*"; true when any was.
    static bool mark_bad_characters(std::string& text);
    // Writes the draft with `v` into the edited slot and packs; a refusal leaves
    // every slot as it was.
    DescriptorRefusal accept(const DescriptorValues& v);

    // The editor's type changed: an in-band or NDS draft starts its own empty
    // exception list unless it already is one of that kind.
    void prepare_draft(int type);

    // The exception channels of an in-band or NDS draft. Add (update false,
    // or an empty list) appends; Update rewrites the highlighted row. The row
    // written, or -1 with `refusal` set.
    struct ItemOutcome {
        int row = -1;
        const char* refusal = nullptr;
    };
    ItemOutcome put_inband(const scte18_config::InBandException& item, bool update, int highlighted);
    ItemOutcome put_nds(const scte18_config::NdsException& item, bool update, int highlighted);
    void remove_inband(int row);
    void remove_nds(int row);
    std::vector<std::string> inband_lines() const;
    std::vector<std::string> nds_lines() const;

private:
    std::array<tScte18Descriptor, kSlots> slots_{};
    int used_ = 0;
    int editing_ = 0;
    tScte18Descriptor draft_{};
};

std::string hex_text(const uint8_t* data, size_t n);

} // namespace scte18_lists
