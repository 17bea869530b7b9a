// The binding kinds: what each shows, what a store writes back, what stays
// when the widget cannot show it, and what the check finds wrong.

#include "bind_test_page.h"

#include "config/record_text.h"
#include "ui/bind/colour_box.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QValidator>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>

#include <gtest/gtest.h>

#include <concepts>
#include <stdexcept>
#include <string>
#include <vector>

using uitest::BindTestPage;
using uitest::tBindRecord;

namespace {

// Looks a row up by widget name in kBindRows. An unknown name throws, so a mistyped case fails
// instead of testing nothing.
const binding::Row& row_of(const char* widget)
{
    for (const binding::Row& row : uitest::kBindRows)
        if (std::string(row.widget) == widget)
            return row;
    throw std::logic_error(std::string("no row ") + widget);
}

// Rows whose field is length-prefixed text, compared by text rather than by number.
bool is_text(const binding::Row& row) { return row.kind == binding::Kind::text || row.kind == binding::Kind::combo_text; }

// A field's content: a number, or the text of a length-prefixed field.
struct Value {
    // Any integer type becomes a number and a string makes the value text. A null text marks a
    // number, so an empty string is still text.
    template <std::integral T>
    Value(T n) : number(int64_t(n))
    {
    }
    Value(const char* t) : text(t) {}
    int64_t number = 0;
    const char* text = nullptr;
};

std::string quoted(const std::string& text)
{
    std::string out(1, '"');
    out += text;
    out += '"';
    return out;
}

std::string describe(const Value& v) { return v.text ? quoted(v.text) : std::to_string(v.number); }

// Text goes through record_text::set on the field's own bytes; numbers go through put_number at
// the field's width.
void put(tBindRecord& r, const binding::Row& row, const Value& v)
{
    auto bytes = uitest::bytes_of(r);
    if (v.text)
        record_text::set(bytes.subspan(row.field.offset, row.field.size), v.text);
    else
        binding::put_number(bytes, row.field, v.number);
}

// A value of the wrong sort never matches: a number against a text row, or text against a number
// row, is false.
bool holds(tBindRecord& r, const binding::Row& row, const Value& v)
{
    auto bytes = uitest::bytes_of(r);
    if (is_text(row))
        return v.text && record_text::peek(bytes.subspan(row.field.offset, row.field.size)) == v.text;
    return !v.text && binding::get_number(bytes, row.field) == v.number;
}

// The field's present content in the same form describe uses, for failure messages.
std::string field_text(tBindRecord& r, const binding::Row& row)
{
    auto bytes = uitest::bytes_of(r);
    if (is_text(row))
        return quoted(record_text::peek(bytes.subspan(row.field.offset, row.field.size)));
    return std::to_string(binding::get_number(bytes, row.field));
}

// What the widget shows, as the table writes it.
std::string shown(QWidget& w)
{
    // The colour box is tried first so its 24-bit colour is reported in hex, not as text.
    if (auto* c = qobject_cast<binding::ColourBox*>(&w))
        return QString::asprintf("0x%06X", c->colour()).toStdString();
    if (auto* c = qobject_cast<QComboBox*>(&w))
        return c->currentText().toStdString();
    if (auto* s = qobject_cast<QSpinBox*>(&w))
        return std::to_string(s->value());
    // Check boxes report on or off.
    if (auto* b = qobject_cast<QAbstractButton*>(&w))
        return b->isChecked() ? "on" : "off";
    if (auto* l = qobject_cast<QListWidget*>(&w)) {
        // A list reports the indices of its ticked items joined by commas: parts 0x5 shows 0,2.
        QStringList ticked;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked)
                ticked << QString::number(i);
        return ticked.join(',').toStdString();
    }
    if (auto* e = qobject_cast<QLineEdit*>(&w))
        return e->text().toStdString();
    if (auto* s = qobject_cast<QAbstractSlider*>(&w))
        return std::to_string(s->value());
    return "?";
}

// The operator's change, written as `shown` writes the result.
void operate(QWidget& w, const std::string& to)
{
    const QString text = QString::fromStdString(to);
    if (auto* c = qobject_cast<binding::ColourBox*>(&w))
        c->set_colour(text.toUInt(nullptr, 16));
    else if (auto* c = qobject_cast<QComboBox*>(&w))
        c->setCurrentIndex(c->findText(text));
    else if (auto* s = qobject_cast<QSpinBox*>(&w))
        s->setValue(text.toInt());
    else if (auto* b = qobject_cast<QAbstractButton*>(&w))
        b->setChecked(to == "on");
    else if (auto* l = qobject_cast<QListWidget*>(&w)) {
        // Empty parts are skipped, so an empty string unticks every item.
        const QStringList on = text.split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(on.contains(QString::number(i)) ? Qt::Checked : Qt::Unchecked);
    } else if (auto* e = qobject_cast<QLineEdit*>(&w))
        e->setText(text);
    else if (auto* s = qobject_cast<QAbstractSlider*>(&w))
        s->setValue(text.toInt());
}

// One kind under test: fill from stored, check shown, store twice untouched expecting kept, then
// apply change and expect written.
struct KindCase {
    const char* what;
    const char* widget;
    Value stored;       // the field before the fill
    const char* shown;  // what the widget shows
    Value kept;         // the field after stores while the widget is unchanged
    const char* change; // the operator's change
    Value written;      // the field after it
};

// Worked examples: spin_interval scales by 3600, so 5400 shows 1, is kept as 5400, and choosing 2
// writes 7200. combo_mode has offset 1: value 2 is item 1, Enabled, while 0 and 9 show no item.
// list_rights 17 ticks items 0 (15, any bit) and 1 (16), and ticking item 3 too gives 145, keeping
// 17's partial bit. bar_level shows the value minus 31, so 20 shows -11, and 40 shows 0 yet stays
// 40. The colour word holds the colour in its top three bytes and stores FF below it.
const KindCase kCases[] = {
    {"whole number", "spin_count", 42, "42", 42, "43", 43},
    {"number beyond the box", "spin_count", 900, "500", 900, "499", 499},
    {"number below the box", "spin_count", 0, "1", 0, "2", 2},
    {"signed number", "spin_correction", -300, "-300", -300, "-310", -310},
    {"signed number beyond the box", "spin_correction", -1000, "-900", -1000, "-890", -890},
    {"whole hours", "spin_interval", 7200, "2", 7200, "3", 10800},
    {"between steps", "spin_interval", 5400, "1", 5400, "2", 7200},
    {"below the first step", "spin_interval", 1800, "1", 1800, "2", 7200},
    {"beyond the last step", "spin_interval", 100000, "24", 100000, "23", 82800},
    {"item with an offset", "combo_mode", 2, "Enabled", 2, "Always", 3},
    {"between no items", "combo_mode", 9, "", 9, "Disabled", 1},
    {"below the offset", "combo_mode", 0, "", 0, "Always", 3},
    {"item value", "combo_lines", 60, "On, 60 lines", 60, "On, 80 Lines", 80},
    {"inside a band", "combo_lines", 75, "On, 80 Lines", 75, "ON", 1},
    {"inside the first band", "combo_lines", 30, "ON", 30, "OFF", 0},
    {"beyond every band: fallback only shown", "combo_lines", 200, "OFF", 200, "ON", 1},
    {"value table", "combo_zone", 3, "Zone C", 3, "Zone B", 2},
    {"fallback written", "combo_zone", 1, "Zone A", 0, "Zone B", 2},
    {"fixed text", "combo_origin", "WXR", "WXR", "WXR", "CIV", "CIV"},
    {"unknown text: fallback written", "combo_origin", "XYZ", "EAS", "EAS", "WXR", "WXR"},
    {"bit set", "cb_first", 0x8331, "on", 0x8331, "off", 0x8330},
    {"bit clear", "cb_first", 0x8330, "off", 0x8330, "on", 0x8331},
    {"both bits", "cb_pair", 0x8331, "on", 0x8331, "off", 0x8031},
    {"one of two bits, all wanted", "cb_pair", 0x8131, "off", 0x8131, "on", 0x8331},
    {"one of two bits, any will do", "cb_either", 0x8321, "on", 0x8321, "off", 0x8301},
    {"none of two bits, any will do", "cb_either", 0x8301, "off", 0x8301, "on", 0x8331},
    {"bit per item", "list_parts", 0x5, "0,2", 0x5, "1", 0x2},
    {"bits beyond the items stay", "list_parts", int64_t(0x80000005), "0,2", int64_t(0x80000005), "0,3",
     int64_t(0x80000009)},
    {"whole item values", "list_rights", 143, "0,3", 143, "1", 16},
    {"part of an item value", "list_rights", 17, "0,1", 17, "1", 16},
    {"part of an item value stays while another item changes", "list_rights", 17, "0,1", 17, "0,1,3", 145},
    {"address", "edit_address", 0x0302010A, "10.1.2.3", 0x0302010A, "192.168.0.9", 0x0900A8C0},
    {"empty address stores 0", "edit_address", 0x0302010A, "10.1.2.3", 0x0302010A, "", 0},
    {"incomplete address leaves the field", "edit_address", 0x0302010A, "10.1.2.3", 0x0302010A, "192.168.1",
     0x0302010A},
    {"number above 255 leaves the field", "edit_address", 0x0302010A, "10.1.2.3", 0x0302010A, "10.1.2.300",
     0x0302010A},
    {"position plus k", "bar_level", 20, "-11", 20, "-31", 0},
    {"position plus k beyond the bar", "bar_level", 40, "0", 40, "-1", 30},
    {"minus position", "bar_amplitude", 77, "-77", 77, "-127", 127},
    {"minus position beyond the bar", "bar_amplitude", 200, "-127", 200, "-100", 100},
    {"any colour exactly", "box_colour", 0x123456FF, "0x123456", 0x123456FF, "0x0000FF", 0x0000FFFF},
    {"standard colour", "box_colour", 0xFFFF00FF, "0xFFFF00", 0xFFFF00FF, "0xABCDEF", 0xABCDEFFF},
    {"colour word without its low byte", "box_colour", 0x12345600, "0x123456", 0x12345600, "0xABCDEF",
     0xABCDEFFF},
    {"text", "edit_name", "North", "North", "North", "South", "South"},
    {"empty text", "edit_name", "", "", "", "X", "X"},
    {"text longer than its edit", "edit_tag", "<ENDECSTART><ENDECEND>", "<ENDECSTART><ENDECE",
     "<ENDECSTART><ENDECEND>", "<A>", "<A>"},
};

} // namespace

TEST(BindingKinds, FillStoreAndWhatTheWidgetCannotShow)
{
    BindTestPage page;
    for (const KindCase& c : kCases) {
        SCOPED_TRACE(std::string(c.widget) + ": " + c.what);
        const binding::Row& row = row_of(c.widget);
        QWidget* w = page.w<QWidget>(c.widget);
        ASSERT_NE(w, nullptr);
        // Each case starts from the full sample record with only its own field replaced.
        tBindRecord r = uitest::sample_bind_record();
        put(r, row, c.stored);
        page.fill(r);
        EXPECT_EQ(shown(*w), c.shown);

        // Stores, also after an edit of another widget, leave it as filled.
        page.store(r);
        EXPECT_TRUE(holds(r, row, c.kept)) << field_text(r, row) << ", want " << describe(c.kept);
        // Another widget is moved to 7 or 8, whichever differs from what it shows, so the store
        // follows a real edit that is not this row's.
        QWidget& other = std::string(c.widget) == "spin_count" ? *page.w<QWidget>("spin_correction")
                                                               : *page.w<QWidget>("spin_count");
        operate(other, shown(other) == "7" ? "8" : "7");
        page.store(r);
        EXPECT_TRUE(holds(r, row, c.kept)) << field_text(r, row) << ", want " << describe(c.kept);

        // The operator's change is written, and stays written.
        operate(*w, c.change);
        page.store(r);
        EXPECT_TRUE(holds(r, row, c.written)) << field_text(r, row) << ", want " << describe(c.written);
        // A second store must not drift: a value written once stays as written.
        page.store(r);
        EXPECT_TRUE(holds(r, row, c.written)) << field_text(r, row) << ", want " << describe(c.written);
    }
}

TEST(BindingKinds, ChangedBackToAsFilledIsStillTheOperatorsChoice)
{
    // A value between bands stays until the operator chooses; a choice made
    // and taken back writes the item chosen last.
    BindTestPage page;
    tBindRecord r = uitest::sample_bind_record();
    // 75 lies in the 70..89 band and shows item 3. Choosing item 1 writes 1, and choosing item 3
    // back then writes 80, not the 75 it was filled from.
    r.lines = 75;
    page.fill(r);
    auto* lines = page.w<QComboBox>("combo_lines");
    lines->setCurrentIndex(1);
    page.store(r);
    EXPECT_EQ(r.lines, 1);
    lines->setCurrentIndex(3);
    page.store(r);
    EXPECT_EQ(r.lines, 80);

    // The same for a check-list item over part of its value.
    r.rights = 1;
    page.fill(r);
    auto* rights = page.w<QListWidget>("list_rights");
    rights->item(0)->setCheckState(Qt::Unchecked);
    page.store(r);
    EXPECT_EQ(uint16_t(r.rights), 0);
    rights->item(0)->setCheckState(Qt::Checked);
    page.store(r);
    EXPECT_EQ(uint16_t(r.rights), 15);
}

namespace {

#pragma pack(push, 1)
// Packed record for the fault tests: two-bit flags, an interval in seconds, an address and an
// unrelated byte.
struct tFaultRecord {
    uint16_t flags;
    uint32_t interval;
    uint32_t address;
    uint8_t other;
};
#pragma pack(pop)

const binding::Row kFaultRows[] = {
    binding::check("cb_both", "Both", QD_FIELD(tFaultRecord, flags), 0x3),
    binding::scaled_spin("spin_hours", "Hours", QD_FIELD(tFaultRecord, interval), 1, 24, 3600),
    binding::ipv4("edit_ip", "Address", QD_FIELD(tFaultRecord, address)),
    binding::spin("spin_other", "Other", QD_FIELD(tFaultRecord, other), 0, 255),
};

class FaultPage : private uitest::WithApp, public QWidget {
public:
    FaultPage() { setLayout(binding::build_form(kFaultRows, this)); }
    void fill(tFaultRecord& r) { binding::fill(*this, kFaultRows, bytes(r)); }
    void store(tFaultRecord& r) { binding::store(*this, kFaultRows, bytes(r)); }
    // Changes spin_other by one, so a store follows an edit away from the row under test.
    void edit_elsewhere() { findChild<QSpinBox*>("spin_other")->setValue(findChild<QSpinBox*>("spin_other")->value() + 1); }

private:
    static std::span<uint8_t> bytes(tFaultRecord& r) { return {reinterpret_cast<uint8_t*>(&r), sizeof r}; }
};

} // namespace

TEST(BindingFaults, ACheckBoxOverTwoBitsKeepsALoneSetBitUntilTheOperatorTicksIt)
{
    FaultPage page;
    // Flags 0x0001 hold one of the box's two bits, and the box wants both, so it shows unchecked.
    // The store after an unrelated edit keeps the lone bit; ticking then writes 0x0003 and
    // unticking clears both bits.
    tFaultRecord r{0x0001, 3600, 0, 0};
    page.fill(r);
    auto* box = page.findChild<QCheckBox*>("cb_both");
    EXPECT_FALSE(box->isChecked());
    page.edit_elsewhere();
    page.store(r);
    EXPECT_EQ(uint16_t(r.flags), 0x0001);
    box->setChecked(true);
    page.store(r);
    EXPECT_EQ(uint16_t(r.flags), 0x0003);
    box->setChecked(false);
    page.store(r);
    EXPECT_EQ(uint16_t(r.flags), 0x0000);
}

TEST(BindingFaults, AValueBetweenStepsSurvivesAnUnrelatedEdit)
{
    FaultPage page;
    // 5400 s shows 1 h. It stays 5400 through an unrelated edit and becomes 7200 only when 2 is
    // picked.
    tFaultRecord r{0, 5400, 0, 0};
    page.fill(r);
    EXPECT_EQ(page.findChild<QSpinBox*>("spin_hours")->value(), 1);
    page.edit_elsewhere();
    page.store(r);
    EXPECT_EQ(uint32_t(r.interval), 5400u);
    page.findChild<QSpinBox*>("spin_hours")->setValue(2);
    page.store(r);
    EXPECT_EQ(uint32_t(r.interval), 7200u);
}

TEST(BindingFaults, AfterAReadBackWidgetsShowWhatIsStoredButAKeptValueStaysKept)
{
    FaultPage page;
    tFaultRecord r{0, 5400, 0, 4};
    page.fill(r);
    auto* other = page.findChild<QSpinBox*>("spin_other");
    auto* hours = page.findChild<QSpinBox*>("spin_hours");
    other->setValue(5);
    page.store(r);
    // The record changed after the store. show_stored redisplays it, so spin_other shows 9, yet
    // the interval still shows 1 h and the next store keeps 5400.
    r.other = 9; // what a validation made of it
    binding::show_stored(page, kFaultRows, {reinterpret_cast<uint8_t*>(&r), sizeof r});
    EXPECT_EQ(other->value(), 9);
    EXPECT_EQ(hours->value(), 1);
    page.store(r);
    EXPECT_EQ(uint32_t(r.interval), 5400u) << "a value kept as stored stays kept";
}

namespace {

// A word that the read-back builds whole: a port in its low half and two flags.
const binding::Row kWordRows[] = {
    binding::rewritten(binding::spin("spin_port", "Port", {0, 2, false}, 22, 65535)),
    binding::rewritten(binding::check("cb_on", "On", {0, 4, false}, 0x80000000u)),
    binding::rewritten(binding::check("cb_local", "Local", {0, 4, false}, 0x20000000u)),
    binding::rewritten(binding::check("cb_pair", "Pair", {4, 1, false}, 0x03, binding::Match::any)),
    binding::spin("spin_kept", "Kept", {5, 1, false}, 1, 9),
};

// A six-byte record: bytes 0..3 are one word built by the rewritten rows, byte 4 holds the pair
// and byte 5 a plain row.
class WordPage : private uitest::WithApp, public QWidget {
public:
    WordPage() { setLayout(binding::build_form(kWordRows, this)); }
    void fill(uint8_t (&r)[6]) { binding::fill(*this, kWordRows, r); }
    void store(uint8_t (&r)[6]) const { binding::store(*this, kWordRows, r); }
};

} // namespace

TEST(BindingKinds, ARewrittenFieldIsBuiltWholeFromItsWidgets)
{
    WordPage page;
    // The word is little-endian 0x8010E9FD: port 0xE9FD, the On bit, and 0x00100000, which no row
    // owns. Byte 4 holds one bit of the pair, enough under any-match. Byte 5's 48 is above 1..9,
    // so spin_kept shows 9.
    uint8_t r[6] = {0xFD, 0xE9, 0x10, 0x80, 0x01, 0x30}; // 0x8010E9FD; a lone bit of the pair; 48 above the range
    page.fill(r);
    EXPECT_TRUE(page.findChild<QCheckBox*>("cb_pair")->isChecked());
    EXPECT_EQ(page.findChild<QSpinBox*>("spin_kept")->value(), 9);
    page.findChild<QCheckBox*>("cb_local")->setChecked(true);
    page.store(r);
    // The word becomes 0xA000E9FD: port 0xE9FD with On and Local, and the unowned bit gone. The
    // pair writes 0x03, and byte 5 keeps 48 because its row is not rewritten.
    const uint8_t built[6] = {0xFD, 0xE9, 0x00, 0xA0, 0x03, 0x30};
    EXPECT_EQ(std::vector<uint8_t>(r, r + 6), std::vector<uint8_t>(built, built + 6))
        << "the word cleared, the port and the bits written; the pair sets both bits; the other row keeps its value";

    // The word rows pass the check against a six-byte record; a rewritten address row over the
    // same word draws one complaint.
    EXPECT_TRUE(binding::check_rows(page, kWordRows, 6).empty());
    auto* address = new QLineEdit(&page);
    address->setObjectName(QStringLiteral("edit_address"));
    const binding::Row whole_address[] = {binding::rewritten(binding::ipv4("edit_address", "", {0, 4, false}))};
    const std::vector<std::string> problems = binding::check_rows(page, whole_address, 6);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("never written whole"), std::string::npos);
}

TEST(BindingFaults, AnIncompleteAddressIsShownInvalidAndLeavesTheStoredOne)
{
    FaultPage page;
    tFaultRecord r{0, 3600, 0x0102A8C0, 0};
    page.fill(r);
    auto* edit = page.findChild<QLineEdit*>("edit_ip");
    EXPECT_EQ(edit->text(), "192.168.2.1");
    EXPECT_FALSE(binding::shows_invalid(*edit));
    edit->setText("192.168.1");
    // The three-octet text leaves the stored address and marks the edit invalid, with a text
    // colour unlike the page's.
    page.store(r);
    EXPECT_EQ(uint32_t(r.address), 0x0102A8C0u);
    EXPECT_TRUE(binding::shows_invalid(*edit));
    EXPECT_NE(edit->palette().color(QPalette::Text), page.palette().color(QPalette::Text));
    page.edit_elsewhere();
    page.store(r);
    EXPECT_EQ(uint32_t(r.address), 0x0102A8C0u);
    edit->setText("192.168.1.7");
    page.store(r);
    EXPECT_EQ(uint32_t(r.address), 0x0701A8C0u);
    EXPECT_FALSE(binding::shows_invalid(*edit));
    edit->clear();
    page.store(r);
    EXPECT_EQ(uint32_t(r.address), 0u);
    // A fill takes the invalid mark away.
    edit->setText("1.2");
    page.store(r);
    EXPECT_TRUE(binding::shows_invalid(*edit));
    // Filling replaces the shown text and takes the invalid mark away.
    page.fill(r);
    EXPECT_FALSE(binding::shows_invalid(*edit));
}

TEST(BindingKinds, RowsBuildTheirWidgets)
{
    BindTestPage page;
    // The test page's own rows pass the check against its record size.
    EXPECT_TRUE(binding::check_rows(page, uitest::kBindRows, sizeof(tBindRecord)).empty());

    auto* interval = page.w<QSpinBox>("spin_interval");
    EXPECT_EQ(interval->minimum(), 1);
    EXPECT_EQ(interval->maximum(), 24);
    EXPECT_EQ(page.w<QSpinBox>("spin_correction")->singleStep(), 10);
    auto* lines = page.w<QComboBox>("combo_lines");
    ASSERT_EQ(lines->count(), 4);
    EXPECT_EQ(lines->itemText(2), "On, 60 lines");
    // name is 9 bytes with one length byte, so its edit takes 8 characters; the tag row limits its
    // edit to 19.
    EXPECT_EQ(page.w<QLineEdit>("edit_name")->maxLength(), 8);
    EXPECT_EQ(page.w<QLineEdit>("edit_tag")->maxLength(), 19);
    auto* rights = page.w<QListWidget>("list_rights");
    ASSERT_EQ(rights->count(), 4);
    EXPECT_TRUE(rights->item(3)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(page.w<QCheckBox>("cb_pair")->text(), "Pair");

    // Labels stand beside their widgets, in table order.
    auto* form = qobject_cast<QFormLayout*>(page.layout());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->rowCount(), int(std::size(uitest::kBindRows)));
    for (int i = 0; i < form->rowCount(); ++i) {
        const binding::Row& row = uitest::kBindRows[i];
        SCOPED_TRACE(row.widget);
        // Check rows span the form row with no label; every other row has its label in the label
        // column, in table order.
        const bool own_line = row.kind == binding::Kind::check;
        QLayoutItem* field = form->itemAt(i, own_line ? QFormLayout::SpanningRole : QFormLayout::FieldRole);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->widget()->objectName(), row.widget);
        if (!own_line) {
            auto* label = qobject_cast<QLabel*>(form->itemAt(i, QFormLayout::LabelRole)->widget());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), row.label);
        }
    }

    // Device texts take the characters 32..126 only.
    auto* name = page.w<QLineEdit>("edit_name");
    // e with an acute accent is outside 32..126 and is refused; space and tilde are inside.
    QString typed = QStringLiteral("Nord\u00e9");
    int at = 0;
    EXPECT_EQ(name->validator()->validate(typed, at), QValidator::Invalid);
    typed = QStringLiteral("North ~1");
    EXPECT_EQ(name->validator()->validate(typed, at), QValidator::Acceptable);
}

TEST(BindingKinds, TheCheckNamesWhatDoesNotMatch)
{
    BindTestPage page;
    using binding::Fallback;
    using uitest::kOrigins;
    using uitest::kZones;
    const struct {
        binding::Row row;
        const char* complaint;
    } broken[] = {
        {binding::spin("spin_missing", "", QD_FIELD(tBindRecord, count), 1, 500), "no such widget"},
        {binding::spin("edit_name", "", QD_FIELD(tBindRecord, count), 1, 500), "wrong kind"},
        {binding::check("combo_mode", "", QD_FIELD(tBindRecord, flags), 1), "wrong kind"},
        {binding::spin("spin_count", "", QD_FIELD(tBindRecord, count), 0, 500), "widget range"},
        {binding::spin("spin_correction", "", QD_FIELD(tBindRecord, correction), -900, 900), "step"},
        {binding::spin("spin_correction", "", QD_FIELD(tBindRecord, mode), -900, 900, 10), "does not fit"},
        {binding::scaled_spin("spin_interval", "", QD_FIELD(tBindRecord, count), 1, 24, 3600), "does not fit"},
        {binding::text("edit_tag", "", QD_FIELD(tBindRecord, name), 19), "capacity 8"},
        {binding::text("edit_name", "", QD_FIELD(tBindRecord, tag)), "widget length"},
        {binding::combo_table("combo_mode", "", QD_FIELD(tBindRecord, lines), uitest::kLines), "items"},
        {binding::combo_index("combo_mode", "", QD_FIELD(tBindRecord, mode), kOrigins), "item 0"},
        {binding::combo_index("combo_mode", "", QD_FIELD(tBindRecord, mode), uitest::kModes, 254), "does not fit"},
        {binding::combo_table("combo_zone", "", QD_FIELD(tBindRecord, zone), kZones, 5, Fallback::written),
         "fallback"},
        {binding::combo_text("combo_origin", "", QD_FIELD(tBindRecord, name), kOrigins, 9, Fallback::shown),
         "fallback"},
        {binding::check("cb_first", "", QD_FIELD(tBindRecord, mode), 0x100), "mask"},
        {binding::check_list("list_parts", "", QD_FIELD(tBindRecord, parts), kOrigins), "items for"},
        {binding::ipv4("edit_address", "", QD_FIELD(tBindRecord, flags)), "32-bit"},
        {binding::colour("box_colour", "", QD_FIELD(tBindRecord, count)), "32-bit"},
        {binding::slider("bar_level", "", QD_FIELD(tBindRecord, level), -30, 0, 31), "widget range"},
        {binding::slider("bar_level", "", QD_FIELD(tBindRecord, level), -31, 0, 300), "does not fit"},
        {binding::spin("spin_count", "", binding::Field{sizeof(tBindRecord) - 1, 2, false}, 1, 500), "outside"},
        {binding::spin("spin_count", "", binding::Field{0, 3, false}, 1, 500), "number width"},
    };
    // Each broken row, checked alone, yields exactly one problem, which must name the fault and
    // start with the widget's name. For example, name's 9 bytes hold 8 characters, so a tag row
    // limited to 19 draws capacity 8. A 2-byte field at the record's last byte lies outside it.
    for (const auto& b : broken) {
        SCOPED_TRACE(b.complaint);
        const auto problems = binding::check_rows(page, std::span(&b.row, 1), sizeof(tBindRecord));
        ASSERT_EQ(problems.size(), 1u) << b.row.widget;
        EXPECT_NE(problems[0].find(b.complaint), std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].rfind(b.row.widget, 0), 0u) << problems[0];
    }
}

TEST(BindingKinds, ColourBoxHoldsAnyColourExactly)
{
    testsupport::qt_app();
    binding::ColourBox box;
    // Every value in the list, standard or not, comes back exactly.
    for (uint32_t colour : {0x000000u, 0x0000FFu, 0x123456u, 0xFFFFFEu, 0xFFFFFFu, 0x808080u, 0x010203u}) {
        box.set_colour(colour);
        EXPECT_EQ(box.colour(), colour);
    }
    box.set_colour(0x0000FF);
    // The low byte is red: 0x0000FF is Red, and 0x123456 draws an icon of red 0x56, green 0x34 and
    // blue 0x12.
    EXPECT_EQ(box.currentText(), "Red");
    box.set_colour(0x123456);
    // A colour outside the standard list selects the entry at index kStandardColours, after the
    // standard ones.
    EXPECT_EQ(box.currentIndex(), binding::ColourBox::kStandardColours);
    EXPECT_EQ(box.itemIcon(box.currentIndex()).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(0x56, 0x34, 0x12));
}

TEST(BindingKinds, FillsAreSilentAndUserActionsReachTheHandler)
{
    BindTestPage page;
    std::vector<std::string> senders;
    // The handler gets each sender. spin_count's throw must stay inside the handler, since the
    // later senders still arrive.
    binding::connect_rows(page, uitest::kBindRows, [&](QWidget& sender) {
        senders.push_back(sender.objectName().toStdString());
        if (sender.objectName() == "spin_count")
            throw std::runtime_error("a handler's fault stays inside it");
    });
    // A fill sets every widget without reaching the handler.
    page.fill(uitest::sample_bind_record());
    EXPECT_TRUE(senders.empty());

    page.w<QCheckBox>("cb_first")->click();
    // activated and textEdited are emitted directly, as user input emits them; spin boxes, lists
    // and sliders reach the handler through plain value changes.
    page.w<QComboBox>("combo_mode")->activated(0);
    page.w<QLineEdit>("edit_name")->textEdited("x");
    page.w<QSpinBox>("spin_count")->setValue(7);
    page.w<QListWidget>("list_parts")->item(1)->setCheckState(Qt::Checked);
    page.w<QAbstractSlider>("bar_level")->setValue(-3);
    page.w<binding::ColourBox>("box_colour")->activated(2);
    EXPECT_EQ(senders, (std::vector<std::string>{"cb_first", "combo_mode", "edit_name", "spin_count", "list_parts",
                                                 "bar_level", "box_colour"}));
    // Programmatic choices of combos and texts are not the operator's.
    senders.clear();
    page.w<QComboBox>("combo_mode")->setCurrentIndex(2);
    page.w<QLineEdit>("edit_name")->setText("y");
    page.w<QCheckBox>("cb_first")->setChecked(false);
    EXPECT_TRUE(senders.empty());
}
