/*
 * Holds working copies of an SCTE-18 entry's alert exceptions and private descriptors, and edits
 * them. Exceptions keeps up to kMax items in a fixed array with a count and a selected row.
 * Descriptors keeps the descriptor slots, the slot being edited and a draft of it. The usual
 * sequence is load, then open on a type item, then edit the draft (its in-band or NDS exception
 * channels go through put_inband and put_nds), then accept, which writes the draft into the slot
 * and repacks, rolling back when the total gets too long, and finally store.
 */
#include "ui/dialogs/scte18_entry_lists.h"

#include "config/scte18_descriptor_slot.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace scte18_lists {

using namespace scte18_config;
using namespace scte18_config::slot_fields;

namespace {

// Only these two kinds are listed; load stops at the first item of any other kind, zero included.
bool listed_kind(uint16_t kind) { return kind == kExceptionInBand || kind == kExceptionOutOfBand; }

// The vendor descriptor's group addresses.
constexpr size_t kVendorIgmp2 = 4, kVendorIgmp3 = 8;
// The NDS descriptor's six channel values.
constexpr size_t kNdsValues = 6;

} // namespace

// ---- exceptions ----

void Exceptions::load(const tScte18Entry& entry)
{
    // Everything is reset first, so a reload never keeps items, count or selection from an earlier
    // entry.
    items_ = {};
    count_ = 0;
    selected_ = -1;
    for (const tScte18Exception& e : entry.exceptions) {
        if (!listed_kind(e.kind))
            break;
        items_[size_t(count_++)] = e;
    }
}

void Exceptions::store(tScte18Entry& entry) const
{
    // The whole array is zeroed before copying, so the slots past count_ hold kind 0, and a later
    // load stops there.
    std::memset(entry.exceptions, 0, sizeof entry.exceptions);
    std::copy_n(items_.begin(), count_, entry.exceptions);
    entry.exception_count = uint16_t(count_);
}

std::vector<std::string> Exceptions::lines() const
{
    std::vector<std::string> out;
    for (int i = 0; i < count_; ++i) {
        const tScte18Exception& e = items_[size_t(i)];
        // In-band lines show both channel numbers; out-of-band lines show only the first value,
        // because make sets minor to 0.
        if (e.kind == kExceptionInBand)
            out.push_back("In-band, Major Channel " + std::to_string(e.first) + ", Minor Channel " +
                          std::to_string(e.second));
        else
            out.push_back("Out-of-band, Source ID " + std::to_string(e.first));
    }
    return out;
}

// Any row outside 0..count_-1 clears the selection to -1.
void Exceptions::select(int row) { selected_ = row >= 0 && row < count_ ? row : -1; }

tScte18Exception Exceptions::make(bool in_band, uint16_t first, uint16_t minor)
{
    // Setting minor to 0 for out-of-band items keeps the byte comparison in find consistent for
    // them.
    return in_band ? tScte18Exception{kExceptionInBand, first, minor}
                   : tScte18Exception{kExceptionOutOfBand, first, 0};
}

// Out-of-band items carry minor 0, so comparing whole items compares the
// kind and first value of those; in-band channels differ by their minor too.
int Exceptions::find(const tScte18Exception& e, int skip) const
{
    // skip excludes one row, so modify does not find the row it is rewriting.
    for (int i = 0; i < count_; ++i)
        if (i != skip && std::memcmp(&items_[size_t(i)], &e, sizeof e) == 0)
            return i;
    return -1;
}

int Exceptions::add(const tScte18Exception& e)
{
    // An equal item is written over its own row and its row is returned, so a duplicate never adds
    // a second row.
    if (const int at = find(e, -1); at >= 0) {
        items_[size_t(at)] = e;
        return at;
    }
    // Only a new item can fail for lack of room; the -1 tells the caller the list is full.
    if (count_ >= kMax)
        return -1;
    items_[size_t(count_)] = e;
    return count_++;
}

int Exceptions::modify(const tScte18Exception& e)
{
    if (selected_ < 0 || selected_ >= count_)
        return -1;
    // The selected row goes and the equal row is kept. Example: rows A,B,C with A selected,
    // changed to equal C (row 2). A is removed, giving B,C, and the selection becomes 2-1=1, which
    // is C. When the equal row lies above, its index is unchanged.
    if (const int at = find(e, selected_); at >= 0) {
        remove_selected();
        selected_ = at > selected_ ? at - 1 : at;
        return selected_;
    }
    items_[size_t(selected_)] = e;
    return selected_;
}

void Exceptions::remove_selected()
{
    if (selected_ < 0 || selected_ >= count_)
        return;
    // Rows after the selected one move up by one to close the gap.
    std::copy(items_.begin() + selected_ + 1, items_.begin() + count_, items_.begin() + selected_);
    // The freed last slot is cleared, so every slot past count_ stays zero.
    items_[size_t(--count_)] = {};
    // After removing the last row the selection moves to the new last row, or to -1 when the list
    // is empty.
    if (selected_ >= count_)
        selected_ = count_ - 1;
}

// ---- descriptors ----

const char* refusal_text(DescriptorRefusal r)
{
    switch (r) {
    // The none case maps to an empty string, and values outside the enum also fall through to one.
    case DescriptorRefusal::none: return "";
    case DescriptorRefusal::too_long:
        return "Cannot add SCTE-18 descriptor\nMaximum SCTE-18 Descriptors length has been reached";
    case DescriptorRefusal::too_many:
        return "Cannot add SCTE-18 descriptor\nMaximum number of Descriptors has been reached";
    case DescriptorRefusal::vendor_only:
        return "Cannot add SCTE-18 descriptor\nIf using a Vecima descriptor, no other descriptors are allowed";
    case DescriptorRefusal::bad_characters:
        return "The custom private descriptor contains errors\n\nInvalid characters have been replaced with \"*\"";
    case DescriptorRefusal::odd_digits:
        return "The custom private descriptor contains errors\n\nEach byte needs two hexadecimal digits";
    case DescriptorRefusal::custom_too_long:
        return "The custom private descriptor contains errors\n\nAt most 255 bytes (510 hexadecimal digits) are "
               "allowed";
    case DescriptorRefusal::exceeds_length:
        return "Cannot add the SCTE-18 descriptor\nExceeds the maximum length for the SCTE-18 Descriptors";
    }
    return "";
}

void Descriptors::load(const tScte18Entry& entry)
{
    std::copy(std::begin(entry.descriptors), std::end(entry.descriptors), slots_.begin());
    // used_ takes the count that pack_descriptors returns for the copied slots.
    used_ = pack_descriptors(slots_);
    // Editing restarts on slot 0 with an empty draft.
    editing_ = 0;
    draft_ = {};
}

void Descriptors::store(tScte18Entry& entry) const
{
    std::copy(slots_.begin(), slots_.end(), entry.descriptors);
    entry.descriptor_count = uint16_t(used_);
    // After the slots and count are copied, the entry's vendor flag is set from them by
    // flag_vendor_descriptor.
    flag_vendor_descriptor(entry);
}

size_t Descriptors::encoded_length() const { return descriptors_length(used_, slots_); }

std::vector<std::string> Descriptors::type_items() const
{
    // Item 0 is the "add" entry, so item i stands for slot i-1, which is how open reads it.
    std::vector<std::string> out{"Add Descriptor"};
    for (int i = 0; i < used_; ++i) {
        switch (descriptor_kind(slots_[size_t(i)])) {
        case kRaw: out.push_back("Custom"); break;
        case kInBand: out.push_back("In-Band"); break;
        case kNds: out.push_back("NDS"); break;
        case kVendor: out.push_back("Vecima"); break;
        // An empty slot ends the list, even if it comes before used_.
        case kEmpty: return out;
        }
    }
    return out;
}

DescriptorRefusal Descriptors::open(int item)
{
    // Example: item 2 opens slot 1. Item 0 opens a new slot at used_, but only while the encoded
    // length is still below kMaxDescriptorBytes.
    int slot = item - 1;
    if (item == 0) {
        if (encoded_length() >= kMaxDescriptorBytes)
            return DescriptorRefusal::too_long;
        slot = used_;
    }
    // When all slots are used, item 0 gives slot kSlots and is refused as too_many.
    if (slot < 0 || slot >= kSlots)
        return DescriptorRefusal::too_many;
    // A vendor descriptor in slot 0 blocks every other slot, including the opening of one that
    // already exists.
    if (slot >= 1 && descriptor_kind(slots_[0]) == kVendor)
        return DescriptorRefusal::vendor_only;
    editing_ = slot;
    // A new slot starts from an empty draft; an existing one is edited on a copy until accept.
    draft_ = slot < used_ ? slots_[size_t(slot)] : tScte18Descriptor{};
    return DescriptorRefusal::none;
}

DescriptorValues Descriptors::values() const
{
    DescriptorValues v;
    const tScte18Descriptor& s = draft_;
    switch (descriptor_kind(s)) {
    case kRaw:
        v.type = 1;
        // The length is clamped to the size of data, so a stored length that is too large cannot
        // read past it.
        v.custom_text = hex_text(s.data, std::min<size_t>(s.length, sizeof s.data));
        break;
    case kInBand:
        v.type = 2;
        // kInBandOn counts from the start of the descriptor, so kDataOffset is subtracted to index
        // into data.
        v.inband_details_used = s.data[kInBandOn - kDataOffset] != 0;
        v.inband_rf = get16(s, kInBandRf);
        v.inband_program = get16(s, kInBandRf + 2);
        break;
    case kNds:
        v.type = 3;
        for (size_t i = 0; i < kNdsValues; ++i)
            v.nds[i] = get16(s, kNdsCount + 2 + 2 * i);
        break;
    case kVendor:
        v.type = 4;
        v.igmp2 = get32(s, kVendorIgmp2);
        v.igmp3 = get32(s, kVendorIgmp3);
        v.vendor_pid = get16(s, kVendorPid);
        v.vendor_port = get16(s, kVendorUdpPort);
        v.vendor_gige = get16(s, kVendorGigePort);
        v.vendor_program = get16(s, kVendorProgram);
        break;
    case kEmpty: break;
    }
    return v;
}

bool Descriptors::mark_bad_characters(std::string& text)
{
    bool any = false;
    for (char& c : text)
        if (QuorUtils::hex_digit(c) < 0) {
            c = '*';
            any = true;
        }
    return any;
}

DescriptorRefusal Descriptors::accept(const DescriptorValues& v)
{
    tScte18Descriptor s{};
    switch (v.type) {
    case 1: {
        std::string text = v.custom_text;
        // Text shorter than two characters skips this check. A single "G", for example, is
        // reported as odd_digits, not as bad characters.
        if (text.size() >= 2 && mark_bad_characters(text))
            return DescriptorRefusal::bad_characters;
        if (text.size() % 2)
            return DescriptorRefusal::odd_digits;
        if (text.size() > 2 * size_t(kMaxCustomBytes))
            return DescriptorRefusal::custom_too_long;
        // Empty text or a single byte leaves s all zero, so the slot is written empty. From this
        // point the text holds only hexadecimal digits, an even count of at least 4.
        if (text.size() > 3) {
            const std::vector<uint8_t> data = *QuorUtils::hex_bytes(text);
            s.identifier = kRawId;
            s.length = uint16_t(data.size());
            std::copy(data.begin(), data.end(), s.data);
        }
        break;
    }
    case 2: {
        // An existing in-band draft keeps its exception list and count; any other draft starts
        // from zero with a count of 0.
        s = draft_;
        const int count = descriptor_kind(s) == kInBand ? inband_exception_count(s) : 0;
        if (descriptor_kind(s) != kInBand)
            s = {};
        s.identifier = kInBandId;
        byte_at(s, kInBandOn) = v.inband_details_used ? 1 : 0;
        put16(s, kInBandRf, v.inband_rf);
        put16(s, kInBandRf + 2, v.inband_program);
        // The count is written back last, after the fields above, using the count kept from the
        // draft.
        set_item_count(s, kInBandList, count);
        break;
    }
    case 3: {
        s = draft_;
        const int count = descriptor_kind(s) == kNds ? nds_exception_count(s) : 0;
        if (descriptor_kind(s) != kNds)
            s = {};
        s.identifier = kNdsId;
        for (size_t i = 0; i < kNdsValues; ++i)
            put16(s, kNdsCount + 2 + 2 * i, v.nds[i]);
        set_item_count(s, kNdsList, count);
        break;
    }
    case 4: {
        s.identifier = kVendorId;
        // The vendor descriptor always has length 20, and it is built fresh, not from the draft.
        s.length = 20;
        put32(s, kVendorIgmp2, v.igmp2);
        put32(s, kVendorIgmp3, v.igmp3);
        put16(s, kVendorPid, v.vendor_pid);
        put16(s, kVendorUdpPort, v.vendor_port);
        put16(s, kVendorGigePort, v.vendor_gige);
        put16(s, kVendorProgram, v.vendor_program);
        // Validation runs on a one-slot array whose other slots are empty; only slot 0 is taken
        // back.
        std::array<tScte18Descriptor, kSlots> alone{s};
        validate_descriptors(alone);
        s = alone[0];
        break;
    }
    default: break;
    }
    // A snapshot of the slots and count, so a refusal can restore both exactly.
    const auto before = slots_;
    const int used_before = used_;
    if (editing_ < 0 || editing_ >= kSlots)
        editing_ = 0;
    slots_[size_t(editing_)] = s;
    used_ = pack_descriptors(slots_);
    // A total exactly at kMaxDescriptorBytes is accepted here, though open already refuses a new
    // descriptor at that length.
    if (encoded_length() > kMaxDescriptorBytes) {
        slots_ = before;
        used_ = used_before;
        return DescriptorRefusal::exceeds_length;
    }
    return DescriptorRefusal::none;
}

void Descriptors::prepare_draft(int type)
{
    // Only types 2 and 3 change the draft; any other type leaves it as it is.
    if (type == 2 && descriptor_kind(draft_) != kInBand) {
        draft_ = {};
        draft_.identifier = kInBandId;
        set_item_count(draft_, kInBandList, 0);
    } else if (type == 3 && descriptor_kind(draft_) != kNds) {
        draft_ = {};
        draft_.identifier = kNdsId;
        set_item_count(draft_, kNdsList, 0);
    }
}

namespace {

constexpr char kListFull[] = "Cannot add any more Exceptions\nMaximum number of Exceptions has been reached";
constexpr char kUpdateError[] = "Error encountered while updating the Exception";

template <class Item, class Add>
Descriptors::ItemOutcome put_item(tScte18Descriptor& draft, const ItemList& list, const Item& item, bool update,
                                  int highlighted, Add add)
{
    const int count = item_count(draft, list);
    int index = -1;
    // An update on an empty list falls through to an append.
    if (update && count > 0) {
        if (highlighted < 0 || highlighted >= count)
            return {-1, kUpdateError};
        // The add callback gets the highlighted row to rewrite, or -1 to append.
        index = highlighted;
    } else if (count >= list.max) {
        return {-1, kListFull};
    }
    const int row = add(draft, item, index);
    // A negative row from the callback is reported as an update error, with row -1.
    if (row < 0)
        return {-1, kUpdateError};
    return {row, nullptr};
}

} // namespace

Descriptors::ItemOutcome Descriptors::put_inband(const InBandException& item, bool update, int highlighted)
{
    // A draft that is not yet in-band is replaced by an empty in-band one first, so any other
    // kind's data is dropped.
    prepare_draft(2);
    return put_item(draft_, kInBandList, item, update, highlighted, add_inband_exception);
}

Descriptors::ItemOutcome Descriptors::put_nds(const NdsException& item, bool update, int highlighted)
{
    prepare_draft(3);
    return put_item(draft_, kNdsList, item, update, highlighted, add_nds_exception);
}

void Descriptors::remove_inband(int row)
{
    // Removals are ignored unless the draft is of the matching kind.
    if (descriptor_kind(draft_) == kInBand)
        delete_inband_exception(draft_, row);
}

void Descriptors::remove_nds(int row)
{
    if (descriptor_kind(draft_) == kNds)
        delete_nds_exception(draft_, row);
}

std::vector<std::string> Descriptors::inband_lines() const
{
    std::vector<std::string> out;
    // A draft of another kind gives no lines.
    const int n = descriptor_kind(draft_) == kInBand ? inband_exception_count(draft_) : 0;
    for (int i = 0; i < n; ++i) {
        const InBandException e = inband_exception(draft_, i);
        out.push_back("RF Channel " + std::to_string(e.rf_channel) + ", Program Number " +
                      std::to_string(e.program_number));
    }
    return out;
}

std::vector<std::string> Descriptors::nds_lines() const
{
    std::vector<std::string> out;
    const int n = descriptor_kind(draft_) == kNds ? nds_exception_count(draft_) : 0;
    for (int i = 0; i < n; ++i) {
        const NdsException e = nds_exception(draft_, i);
        out.push_back("Network " + std::to_string(e.network_id) + ", Transport " +
                      std::to_string(e.transport_stream_id) + ", Service " + std::to_string(e.service_id));
    }
    return out;
}

std::string hex_text(const uint8_t* data, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += QuorUtils::int_to_hex(data[i], 2);
    return out;
}

} // namespace scte18_lists
