/*
 * The Counties tab shows the working county table through a generic ListPage. The definition gives
 * the grid's columns and decides which entries count as listed. It also gives how an entry is
 * stored, removed, validated, keyed and sorted, and how the ENDEC configuration dialog adds a
 * county; the editor gives the dialog's zone panel for changing one. Every column's text comes
 * from looking the entry's FIPS code up, so a code without a matching row shows blanks. After each
 * refill the page fits the columns, rewrites the licence label from entry 0 and rebuilds the
 * hidden checkable list that other sections read.
 */
#include "ui/pages/counties_page.h"

#include "config/working_config.h"
#include "link/operation_view.h"
#include "ui/bind/list_page.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/pages/grid_columns.h"
#include "ui/dialogs/endec_entries.h"
#include "ui/entry_exchange.h"
#include "ui/guarded_call.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace qdeck {

namespace {

using binding::latin1;
using binding::make;

// Every helper reads the live working table, not a copy, so a store or a swap shows at the next
// read.
tCountyTable& counties() { return config::working_config().counties.rec; }

eas_fips::tFipsCounty row_of(const tCountyEntry& e)
{
    // A row whose code differs from the entry's is replaced by an empty row, so an unknown code
    // yields fips 0 and blank name and state; listed relies on that 0.
    const eas_fips::tFipsCounty row = county_config::find_county({}, e.fips, -1);
    return row.fips == e.fips ? row : eas_fips::tFipsCounty{};
}

// An entry with a FIPS row shows; the others stay as stored.
bool listed(const tCountyEntry& e) { return county_config::valid_fips(e.fips) && row_of(e).fips != 0; }
std::string blank(const tCountyEntry&) { return {}; }
std::string county_name(const tCountyEntry& e) { return std::string(row_of(e).name); }
std::string state_code(const tCountyEntry& e) { return std::string(row_of(e).code); }
std::string fips_text(const tCountyEntry& e)
{
    char text[16];
    // Zero-padded to five digits: code 1001 shows as "01001".
    std::snprintf(text, sizeof text, "%05u", unsigned(e.fips));
    return text;
}
std::string parts_text(const tCountyEntry& e) { return county_config::county_part_text(e.fips, counties()); }
std::string item_text(const tCountyEntry& e) { return endec_entries::county_item(row_of(e)); }
// The FIPS code itself is the entry's key.
int64_t code_key(const tCountyEntry& e) { return e.fips; }

// "name[, ST]" of a listed entry, empty otherwise.
std::string county_text(const tCountyEntry& e)
{
    if (!listed(e))
        return {};
    const eas_fips::tFipsCounty row = row_of(e);
    // A row without a state code shows the name alone, with no trailing comma.
    return row.code.empty() ? std::string(row.name) : std::string(row.name) + ", " + std::string(row.code);
}

void validate_county(tCountyEntry& e, int slot)
{
    // Validation runs on a copy of the table with the candidate in its slot, so the working table
    // is untouched until store; the entry comes back as validate left it.
    tCountyTable table = counties();
    table.entries[slot] = e;
    county_config::validate(table, slot);
    e = table.entries[slot];
}

} // namespace

CountiesPage::CountiesPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    auto* licence = new QHBoxLayout;
    licence->addWidget(new QLabel(QStringLiteral("County of License:"), this));
    label_licensed_county = make<QLabel>(this, "label_licensed_county");
    QFont bold = label_licensed_county->font();
    bold.setBold(true);
    label_licensed_county->setFont(bold);
    licence->addWidget(label_licensed_county, 1);
    layout->addLayout(licence);
    grid_fips = make<QTableWidget>(this, "grid_fips");
    layout->addWidget(grid_fips, 1);
    auto* buttons = new QHBoxLayout;
    btn_add_county = make<QPushButton>(this, "btn_add_county", QStringLiteral("Add County"));
    btn_edit_county = make<QPushButton>(this, "btn_edit_county", QStringLiteral("Edit County"));
    btn_delete_county = make<QPushButton>(this, "btn_delete_county", QStringLiteral("Delete County"));
    btn_licensed_county = make<QPushButton>(this, "btn_licensed_county", QStringLiteral("Set County of License"));
    for (QPushButton* b : {btn_add_county, btn_edit_county, btn_delete_county, btn_licensed_county})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The encoder section and the user editor read this list; it shows where they put it.
    cblist_encode_fips = make<QListWidget>(body(), "cblist_encode_fips");
    cblist_encode_fips->hide();

    auto& working = config::working_config().counties;
    Twnd_endec_cfg_gui& dialog = ctx_.endec_dialog;
    binding::ListDefinition<tCountyEntry> definition{
        .names = {"grid_fips", "btn_add_county", "btn_edit_county", "btn_delete_county"},
        .entries = working.rec.entries,
        // The add dialog itself refuses a 65th county with its own message.
        .limit = county_config::kEntries + 1,
        .used = listed,
        .columns = {{"", 2, blank},
                    {"Selected County", 220, county_name},
                    {"State", 40, state_code},
                    {"FIPS", 50, fips_text},
                    {"County Subdivisions", 295, parts_text}},
        .messages = {},
        .modified = &working.modified,
        .fresh = {},
        .store =
            [](const tCountyEntry& e, int slot) {
                // Store writes straight into the given slot and reports that same slot back as the
                // entry's place.
                counties().entries[slot] = e;
                return slot;
            },
        .remove = [](int slot) { county_config::remove_county(counties().entries[slot].fips, counties()); },
        .duplicate = {},
        .validate = validate_county,
        .key = code_key,
        .sort_text = item_text,
        .add_action =
            [this, &dialog] {
                // The add dialog gets the live table and the grid's current row count.
                dialog.show_add_county(counties(), grid_fips->rowCount());
                const ExchangeResult result = run_entry_exchange(dialog, ctx_.guard, {});
                // The panels are hidden whatever the exchange's result; only an accepted exchange
                // counts as a county added.
                dialog.hide_panels();
                return result == ExchangeResult::accepted;
            },
        .refilled =
            [this] {
                fit_grid_columns(*grid_fips);
                show_county_lists();
            },
    };
    binding::ListEditor<tCountyEntry> editor{
        .dialog = &dialog,
        .show =
            [this, &dialog](const tCountyEntry& e, int) {
                // The shown entry is kept because take starts from it: the dialog writes only the
                // zones into the copy, and every other field comes back as it was.
                editing_ = e;
                dialog.show_county_zones(e, config::working_config().device.rec);
            },
        .check = {},
        .take =
            [this, &dialog] {
                tCountyEntry e = editing_;
                dialog.store_county_zones(e);
                return e;
            },
        .hide = [&dialog] { dialog.hide_panels(); },
    };
    // The list page switches pages on and off through the operation view, using the state and the
    // guard to gate its actions.
    list_ = std::make_unique<binding::ListPage<tCountyEntry>>(
        *this, binding::ListContext{ctx_.state, ctx_.guard, [this](bool on) { ctx_.view.set_pages_enabled(on); }},
        std::move(definition), std::move(editor));

    connect(btn_licensed_county, &QPushButton::clicked, this,
            [this] { guarded_call("county of license", [&] { click_set_county_license(); }); });
    // Registers show_fips_grid as the counties page's refresh.
    ctx_.registry.add({ConfigPage::counties, "counties grid", [this] { show_fips_grid(); }, {}, {}});
}

// Defined here, where ListPage is a complete type, because destroying the unique_ptr needs it.
CountiesPage::~CountiesPage() = default;

void CountiesPage::show_fips_grid() { list_->refill(); }
void CountiesPage::add_county() { list_->add(); }
void CountiesPage::delete_county() { list_->remove(); }
void CountiesPage::click_edit_county() { list_->edit(); }

// The upload requires entry 0, so the label names entry 0 alone.
void CountiesPage::show_licensed_county()
{
    // An entry 0 with no FIPS row leaves the label empty.
    label_licensed_county->setText(latin1(county_text(counties().entries[0])));
}

void CountiesPage::show_county_lists()
{
    show_licensed_county();
    // Taken out rather than cleared: the encoder's header hears rows that go.
    cblist_encode_fips->model()->removeRows(0, cblist_encode_fips->count());
    // Every item is checkable and starts unticked, so ticks made before a refill are lost.
    for (const std::string& item : endec_entries::county_list(counties())) {
        auto* it = new QListWidgetItem(latin1(item), cblist_encode_fips);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

void CountiesPage::click_set_county_license()
{
    // While edits are blocked, the button does nothing.
    if (ctx_.state.edits_blocked())
        return;
    const int slot = list_->selected_slot();
    // A slot below 1 covers slot 0, which already holds the county of licence, and any negative
    // slot; a slot past the table or with an invalid code is refused too.
    if (slot < 1 || slot >= county_config::kEntries || !county_config::valid_fips(counties().entries[slot].fips))
        return;
    std::swap(counties().entries[0], counties().entries[slot]);
    // The swap changes the working table directly, and the list page is told of the change.
    list_->mark_changed();
    // The encoder's location list is sorted by name: the swap leaves it, and its ticks, as they are.
    show_licensed_county();
}

} // namespace qdeck
