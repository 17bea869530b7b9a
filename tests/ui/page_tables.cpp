/*
 * Checks that a page's bound rows, widgets and record bytes agree. expect_sound_table works on the
 * live record its table's record() returns. After check_rows, it runs a fill then a store on the
 * record as it is and on a scrambled one. It then nudges each row's widget and sees which bytes
 * moved, and plants a value the widget cannot show to see whether an edit elsewhere keeps it.
 * Original bytes are restored before each step and the page is refilled last. expect_sound_pages
 * runs this on every table of every section, then, if asked, each section's own fill and read_back
 * against snapshots of the whole working configuration.
 */
#include "page_tables.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "support/fake_prompts.h"
#include "ui/bind/colour_box.h"
#include "ui/bind/field_binding.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

namespace uitest {

namespace {

using binding::Kind;
using binding::Row;
using Bytes = std::vector<uint8_t>;

// Looks the row's widget up by object name among the page's children. Qt's findChild gives null
// when no child has that name, so callers use this only after check_rows found no problem.
QWidget* widget_of(const binding::BoundTable& t, const Row& row)
{
    return t.page->findChild<QWidget*>(QString::fromLatin1(row.widget));
}

// One signed byte holds −128 to 127, and one unsigned byte 0 to 255. For eight unsigned bytes the
// shift would overflow, so any non-negative value fits.
bool fits(const binding::Field& f, int64_t v)
{
    const int bits = int(8 * f.size);
    if (f.is_signed)
        return v >= -(int64_t(1) << (bits - 1)) && v < (int64_t(1) << (bits - 1));
    return v >= 0 && (bits >= 63 || v < (int64_t(1) << bits));
}

// Whether byte i lies in a field the read-back writes whole.
bool rewritten_byte(std::span<const Row> rows, size_t i)
{
    return std::any_of(rows.begin(), rows.end(), [i](const Row& r) {
        return r.rewrites && i >= r.field.offset && i < r.field.offset + r.field.size;
    });
}

bool overlaps(const binding::Field& a, const binding::Field& b)
{
    // Half-open ranges: fields at 0 of size 2 and at 2 of size 1 touch but do not overlap.
    return a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

// Changes the widget to another value it can show, as the operator would
// (signals blocked: the page's handlers are not under test here).
void nudge(QWidget& w, const Row& row)
{
    const QSignalBlocker quiet(&w);
    switch (row.kind) {
    case Kind::spin: {
        auto* s = qobject_cast<QSpinBox*>(&w);
        // One step up, or one down at the maximum, so the value differs whenever the range holds
        // two values.
        s->setValue(s->value() < s->maximum() ? s->value() + 1 : s->value() - 1);
        return;
    }
    case Kind::slider: {
        auto* s = qobject_cast<QAbstractSlider*>(&w);
        s->setValue(s->value() < s->maximum() ? s->value() + 1 : s->value() - 1);
        return;
    }
    case Kind::colour: {
        auto* c = qobject_cast<binding::ColourBox*>(&w);
        c->set_colour(c->colour() == 0x0000FF ? 0x00FF00 : 0x0000FF);
        return;
    }
    case Kind::combo_index:
    case Kind::combo_table:
    case Kind::combo_text: {
        auto* c = qobject_cast<QComboBox*>(&w);
        // No selection goes to item 0, otherwise to the next item, wrapping. A combo of one item
        // stays put, so its store writes nothing new.
        c->setCurrentIndex(c->currentIndex() < 0 ? 0 : (c->currentIndex() + 1) % c->count());
        return;
    }
    case Kind::check: {
        auto* b = qobject_cast<QAbstractButton*>(&w);
        b->setChecked(!b->isChecked());
        return;
    }
    case Kind::check_list: {
        QListWidgetItem* item = qobject_cast<QListWidget*>(&w)->item(0);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    case Kind::text: {
        auto* e = qobject_cast<QLineEdit*>(&w);
        e->setText(e->text() == "A" ? "B" : "A");
        return;
    }
    case Kind::ipv4: {
        auto* e = qobject_cast<QLineEdit*>(&w);
        e->setText(e->text() == "10.9.8.7" ? "10.9.8.6" : "10.9.8.7");
        return;
    }
    }
}

// Puts into the row's field a value its widget cannot show; false when every
// value of the field can be shown.
bool put_unshowable(std::span<uint8_t> record, const Row& row)
{
    const binding::Field& f = row.field;
    // Writes only a value the field can hold and reports whether it did, so an || falls back to
    // the next candidate.
    const auto put = [&](int64_t v) {
        if (!fits(f, v))
            return false;
        binding::put_number(record, f, v);
        return true;
    };
    switch (row.kind) {
    case Kind::spin:
        // Plants min × scale plus half a scale: min 1 and scale 60 give 90, halfway between 1 × 60
        // and 2 × 60.
        if (row.scale > 1)
            return put(row.min * row.scale + row.scale / 2);
        return put(row.max + 1) || put(row.min - 1);
    case Kind::slider: {
        // The ends a and b are sign × min + offset and sign × max + offset. With sign −1, min 0,
        // max 100 and offset 0 they are 0 and −100, so 1 is tried first, then −101.
        const int64_t a = row.sign * row.min + row.offset, b = row.sign * row.max + row.offset;
        return put(std::max(a, b) + 1) || put(std::min(a, b) - 1);
    }
    case Kind::combo_index:
        return put(row.offset + int64_t(row.texts.size())) || put(row.offset - 1);
    case Kind::combo_table: {
        // A band end other than its item's own value reads as that item. The first such end is
        // planted, and if it does not fit, the row counts as having nothing to plant.
        for (const binding::Band& b : row.bands)
            for (int64_t v : {b.low, b.high})
                if (v != row.items[size_t(b.item)].value)
                    return put(v);
        // A written fallback replaces any value no item names, so no such value can survive.
        if (row.fallback == binding::Fallback::written)
            return false;
        // One above the largest value any item or band names; starting from 0, a row of only
        // negative values plants 1.
        int64_t top = 0;
        for (const binding::Item& item : row.items)
            top = std::max(top, item.value);
        for (const binding::Band& b : row.bands)
            top = std::max(top, b.high);
        return put(top + 1);
    }
    case Kind::combo_text:
        if (row.fallback == binding::Fallback::written || f.size < 2)
            return false;
        record_text::set(record.subspan(f.offset, f.size), "\x7f");
        return true;
    case Kind::check:
        if (std::popcount(row.mask) < 2)
            return false;
        // Clears the mask's bits and sets only its lowest one, keeping the bits outside the mask:
        // mask 0x6 gives 0x2 set and 0x4 clear.
        return put(int64_t(binding::get_number(record, f) & ~int64_t(row.mask)) | (row.mask & -row.mask));
    case Kind::check_list:
        for (const binding::Item& item : row.items)
            if (std::popcount(uint64_t(item.value)) >= 2) {
                const uint64_t v = uint64_t(item.value);
                return put(int64_t((uint64_t(binding::get_number(record, f)) & ~v) | (v & (~v + 1))));
            }
        return false;
    case Kind::text: {
        // Bytes behind the text, which a store would clear.
        auto bytes = record.subspan(f.offset, f.size);
        // Byte 2 must exist: the text is emptied, then byte 2 is made non-zero behind it.
        if (bytes.size() < 3)
            return false;
        record_text::set(bytes, "");
        bytes[2] = 'x';
        return true;
    }
    case Kind::colour:
        return put(binding::get_number(record, f) & ~int64_t(0xFF));
    case Kind::ipv4:
        return false;
    }
    return false;
}

// A record whose fields hold odd values: few of them are showable. The bytes
// stay printable, so texts need no fallback fonts.
void scramble(std::span<uint8_t> record)
{
    // Byte i becomes 32 + (i × 37 + 11) mod 95, always 32 to 126: byte 0 is 43 and byte 1 is 80.
    // As 37 and 95 share no factor, any 95 bytes in a row take every printable value once.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(32 + (i * 37 + 11) % 95);
}

// Every record of the working configuration, byte for byte, and the changed
// flags, with where each byte lives.
struct Snapshot {
    // Three parallel vectors: each byte, its address in the live record (or null for a changed
    // flag), and whether it is a flag.
    Bytes bytes;
    std::vector<const uint8_t*> where;
    std::vector<bool> flag;
    // Compares the bytes only; the addresses and flags line up anyway, as every snapshot walks the
    // same records in the same order.
    bool operator==(const Snapshot& o) const { return bytes == o.bytes; }
};

Snapshot working_bytes()
{
    Snapshot out;
    config::WorkingConfig& c = config::working_config();
    // Appends the record's bytes, then its changed flag as one more byte. The fixed order of the
    // records below makes index i the same byte in every snapshot.
    const auto add = [&](auto& rec) {
        const auto* p = reinterpret_cast<const uint8_t*>(&rec.rec);
        for (size_t i = 0; i < sizeof rec.rec; ++i) {
            out.bytes.push_back(p[i]);
            out.where.push_back(p + i);
            out.flag.push_back(false);
        }
        out.bytes.push_back(rec.modified);
        out.where.push_back(nullptr);
        out.flag.push_back(true);
    };
    add(c.main);
    add(c.board_info);
    add(c.audio);
    add(c.device);
    add(c.message_settings);
    add(c.counties);
    add(c.users);
    add(c.system);
    add(c.events);
    add(c.nic);
    add(c.snmp);
    add(c.ipdevs);
    add(c.dvs168);
    add(c.lumen);
    add(c.scte18);
    return out;
}

// Whether the byte at `p` lies in a field that one of the section's tables writes whole.
bool rewritten_by(const binding::PageSection& section, const uint8_t* p)
{
    for (const binding::BoundTable& t : section.tables) {
        const std::span<uint8_t> record = t.record();
        if (p >= record.data() && p < record.data() + record.size() &&
            rewritten_byte(t.rows, size_t(p - record.data())))
            return true;
    }
    return false;
}

} // namespace

void expect_sound_table(const binding::BoundTable& table, const std::string& where)
{
    SCOPED_TRACE(where);
    ASSERT_NE(table.page, nullptr);
    const std::span<uint8_t> record = table.record();
    const std::vector<std::string> problems = binding::check_rows(*table.page, table.rows, record.size());
    for (const std::string& p : problems)
        ADD_FAILURE() << p;
    // Later steps look widgets up by name, so nothing runs on a table check_rows faulted.
    if (!problems.empty())
        return;
    const Bytes original(record.begin(), record.end());
    // Each step starts from the record's own bytes and works on the live record, so restore is the
    // one way back.
    const auto restore = [&] { std::copy(original.begin(), original.end(), record.begin()); };

    // A fill then a store changes nothing.
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "a record of odd values" : "the record as it is");
        restore();
        if (odd)
            scramble(record);
        const Bytes before(record.begin(), record.end());
        binding::fill(*table.page, table.rows, record);
        binding::store(*table.page, table.rows, record);
        // Bytes a row may change in this pass; every other byte must equal before.
        std::vector<bool> may_change(record.size());
        for (const Row& row : table.rows) {
            // A written fallback is meant to rewrite what no item names, and
            // a field the read-back writes whole takes what its widgets show.
            const bool normalises = (odd && row.fallback == binding::Fallback::written) || row.rewrites;
            for (size_t i = row.field.offset; i < row.field.offset + row.field.size; ++i)
                may_change[i] = may_change[i] || normalises;
        }
        {
            // What one store wrote, the next fill shows and the store after it keeps.
            const Bytes settled(record.begin(), record.end());
            // Here every byte counts, the normalising ones too: after one round they must be
            // settled.
            binding::fill(*table.page, table.rows, record);
            binding::store(*table.page, table.rows, record);
            EXPECT_TRUE(std::equal(settled.begin(), settled.end(), record.begin()))
                << "a second fill then store changed the record";
        }
        for (size_t i = 0; i < record.size(); ++i)
            if (!may_change[i] && record[i] != before[i]) {
                std::string owners;
                for (const Row& row : table.rows)
                    if (i >= row.field.offset && i < row.field.offset + row.field.size)
                        owners += std::string(" ") + row.widget;
                ADD_FAILURE() << "a fill then a store changed byte " << i << " (field of" << owners << ")";
            }
    }

    for (const Row& row : table.rows) {
        SCOPED_TRACE(row.widget);
        QWidget* w = widget_of(table, row);

        // Each widget writes its own field's bytes only.
        restore();
        // Filling first makes every other widget show the record, so the store writes their values
        // back unchanged and only the nudge can move bytes.
        binding::fill(*table.page, table.rows, record);
        nudge(*w, row);
        binding::store(*table.page, table.rows, record);
        bool changed = false;
        for (size_t i = 0; i < record.size(); ++i) {
            if (record[i] == original[i])
                continue;
            const bool own = i >= row.field.offset && i < row.field.offset + row.field.size;
            // changed counts only bytes of the row's own field; a change solely in another row's
            // rewritten field does not count.
            changed = changed || own;
            EXPECT_TRUE(own || rewritten_byte(table.rows, i))
                << "byte " << i << " is outside the field at " << row.field.offset << " (" << row.field.size
                << " bytes)";
        }
        EXPECT_TRUE(changed) << "a change of the widget wrote nothing";

        // A value the widget cannot show survives an edit of another widget.
        restore();
        if (!put_unshowable(record, row))
            continue;
        const Bytes unshown(record.begin() + long(row.field.offset),
                            record.begin() + long(row.field.offset + row.field.size));
        binding::fill(*table.page, table.rows, record);
        // The first other row whose field does not overlap is edited, so the store runs after a
        // real change. With no such row, the store runs with no edit at all.
        for (const Row& other : table.rows)
            if (&other != &row && !overlaps(other.field, row.field)) {
                nudge(*widget_of(table, other), other);
                break;
            }
        binding::store(*table.page, table.rows, record);
        const bool kept = std::equal(unshown.begin(), unshown.end(), record.begin() + long(row.field.offset));
        if (row.rewrites) {
            EXPECT_FALSE(kept) << "a field the read-back writes whole kept a value its widget cannot show";
        } else {
            EXPECT_TRUE(kept) << "a value the widget cannot show was overwritten";
        }
    }
    restore();
    binding::fill(*table.page, table.rows, record);
}

void expect_sound_pages(const binding::PageRegistry& registry, bool sections_too)
{
    for (const binding::PageSection& section : registry.sections()) {
        SCOPED_TRACE(section.title);
        for (size_t i = 0; i < section.tables.size(); ++i)
            expect_sound_table(section.tables[i], std::string(section.title) + ", table " + std::to_string(i));
        // Sections without a fill or a read-back, or any section when sections_too is false, get
        // their tables checked only.
        if (!sections_too || !section.fill || !section.read_back)
            continue;
        testsupport::FakePrompts prompts; // neither may ask
        section.fill();
        // Snapshots of the whole working configuration, since a section's read-back may write
        // records beyond its tables'.
        const Snapshot filled = working_bytes();
        section.read_back();
        // Only a field the read-back writes whole may change, and a changed flag with it.
        const Snapshot once = working_bytes();
        bool rewrote = false;
        // A changed data byte is allowed only where some table of this section rewrites whole;
        // where[i] points into the live record.
        for (size_t i = 0; i < once.bytes.size(); ++i)
            if (!once.flag[i] && once.bytes[i] != filled.bytes[i]) {
                rewrote = true;
                EXPECT_TRUE(rewritten_by(section, once.where[i]))
                    << "the section's fill then read-back changed a byte no row writes whole";
            }
        // The flag check is configuration-wide: any changed data byte anywhere excuses any changed
        // flag.
        for (size_t i = 0; i < once.bytes.size(); ++i)
            if (once.flag[i] && once.bytes[i] != filled.bytes[i]) {
                EXPECT_TRUE(rewrote) << "the section's fill then read-back marked an unchanged record";
            }
        section.fill();
        section.read_back();
        EXPECT_TRUE(working_bytes() == once) << "a second fill then read-back changed the configuration";
    }
}

} // namespace uitest
