/*
 * Builds the Events tab: a grid of the working configuration's event table and an Edit Event
 * button, driven by a generic ListPage. Each column's text function reads one entry, showing the
 * built-in code and name unless a custom slot holds a custom code. Edits pass through the
 * encoder/decoder dialog. show keeps the entry in editing_, and take starts from that copy and
 * lets the dialog write its fields. validate forces the display mode for the first two slots and
 * runs the table rules on a copy. store then writes the entry back into the working table at the
 * same slot. The page registers show_events_grid, so a refresh of the events page refills the
 * grid.
 */
#include "ui/pages/events_page.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "link/operation_view.h"
#include "platform/prompts.h"
#include "ui/bind/list_page.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/pages/grid_columns.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qdeck {

namespace {

using binding::make;

inline constexpr char kAllChannelsTitle[] = "The configured Display Mode has been changed to \"All Channels\".";
inline constexpr char kAllChannelsText[] = "EAN and EAT events must be sent to all channels.";

tEventTable& events() { return config::working_config().events.rec; }

// The grid shows the working table's events; a row's entry tells its event.
int index_of(const tEventEntry& e) { return int(&e - events().entries); }

// Slots below kFirstCustom always show their defaults, whatever their custom field holds.
bool custom_code_shown(const tEventEntry& e)
{
    return index_of(e) >= eas_config::kFirstCustom && e.custom != 0;
}

std::string blank(const tEventEntry&) { return {}; }
std::string code_text(const tEventEntry& e)
{
    // A custom entry shows the same stored code text in both the Code and the Event Name columns.
    return custom_code_shown(e) ? record_text::peek(e.code)
                                : std::string(eas_config::EventDefaults[size_t(index_of(e))].code);
}
std::string name_text(const tEventEntry& e)
{
    return custom_code_shown(e) ? record_text::peek(e.code)
                                : std::string(eas_config::EventDefaults[size_t(index_of(e))].name);
}
// Only bit 0 of mode decides the Enabled column.
std::string enabled_text(const tEventEntry& e) { return e.mode & 1 ? "Enabled" : "Disabled"; }
std::string priority_text(const tEventEntry& e) { return std::to_string(e.priority); }
std::string alert_text(const tEventEntry& e)
{
    // Any other alert type, 0 included, shows as "Watch".
    switch (e.alert_type) {
    case 1: return "Warning";
    case 2: return "Statement";
    case 3: return "Emergency";
    default: return "Watch";
    }
}
std::string display_text(const tEventEntry& e) { return e.display_mode == 1 ? "Tune-To Message" : "All Channels"; }
bool every_event(const tEventEntry&) { return true; }

// EAN and EAT go to all channels; the operator is told once.
void validate_event(tEventEntry& e, int slot)
{
    // Only a non-zero display mode in slot 0 or 1 is reset and reported, so an entry already at 0
    // brings no prompt.
    if (slot <= 1 && e.display_mode != 0) {
        e.display_mode = 0;
        platform::inform(kAllChannelsTitle, kAllChannelsText, platform::PromptIcon::information);
    }
    // The rules run on a copy of the whole table with the edited entry put in its slot, so the
    // working table is unchanged until store runs. The validated entry is then copied back into e.
    tEventTable table = events();
    table.entries[slot] = e;
    eas_config::validate(table, slot);
    e = table.entries[slot];
}

} // namespace

EventsPage::EventsPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    grid_events = make<QTableWidget>(this, "grid_events");
    layout->addWidget(grid_events, 1);
    auto* buttons = new QHBoxLayout;
    btn_edit_event = make<QPushButton>(this, "btn_edit_event", QStringLiteral("Edit Event"));
    buttons->addWidget(btn_edit_event);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto& working = config::working_config().events;
    Twnd_endec_cfg_gui& dialog = ctx_.endec_dialog;
    // The span covers the first kEventCount entries, and used accepts each one, so every slot gets
    // a row.
    binding::ListDefinition<tEventEntry> definition{
        .names = {"grid_events", nullptr, "btn_edit_event", nullptr},
        .entries = std::span(working.rec.entries).first(eas_config::kEventCount),
        .limit = eas_config::kEventCount,
        .used = every_event,
        .columns = {{"", 2, blank},
                    {"Code", 47, code_text},
                    {"Event Name", 200, name_text},
                    {"Enabled", 60, enabled_text},
                    {"Priority", 45, priority_text},
                    {"Alert Type", 70, alert_text},
                    {"Display Mode", 115, display_text}},
        .messages = {},
        .modified = &working.modified,
        .fresh = {},
        .store =
            [](const tEventEntry& e, int slot) {
                // The entry keeps its slot, so rows never move on store.
                events().entries[slot] = e;
                return slot;
            },
        .remove = {},
        .validate = validate_event,
        // Each row shows its entry validated.
        .validate_record =
            [] {
                for (int i = 0; i < eas_config::kEventCount; ++i)
                    eas_config::validate(events(), i);
            },
        .refilled = [this] { fit_grid_columns(*grid_events); },
    };
    binding::ListEditor<tEventEntry> editor{
        .dialog = &dialog,
        .show =
            [this, &dialog](const tEventEntry& e, int slot) {
                // editing_ keeps any fields the dialog does not fill in, because take starts from
                // it.
                editing_ = e;
                dialog.show_event_entry(slot, e);
            },
        .check = {},
        .take =
            [this, &dialog] {
                tEventEntry e = editing_;
                dialog.store_event_entry(e);
                return e;
            },
        .hide = [&dialog] { dialog.hide_panels(); },
    };
    list_ = std::make_unique<binding::ListPage<tEventEntry>>(
        *this, binding::ListContext{ctx_.state, ctx_.guard, [this](bool on) { ctx_.view.set_pages_enabled(on); }},
        std::move(definition), std::move(editor));

    // The registry's refresh for the events page calls show_events_grid.
    ctx_.registry.add({ConfigPage::events, "events grid", [this] { show_events_grid(); }, {}, {}});
}

EventsPage::~EventsPage() = default;

void EventsPage::show_events_grid() { list_->refill(); }

void EventsPage::click_event_cfg_gui() { list_->edit(); }

} // namespace qdeck
