// The General tab's system settings, with the rules of the weekly test window.
#include "ui/pages/general_page.h"

#include "config/record_text.h"
#include "config/working_config.h"
#include "link/config_transfer.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/bound_groups.h"
#include "ui/pages/encoder_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qdeck {

using binding::Band;
using binding::Fallback;
using binding::Item;
using binding::make;

namespace {

// Zones 0 and 1 share the first item; the read-back writes 0 for it.
constexpr Item kTimeZones[] = {
    {"Eastern, Std/Day", 0},  {"Central, Std/Day", 2},  {"Mountain, Std/Day", 3}, {"Mountain, Arizona", 4},
    {"Pacific, Std/Day", 5},  {"Alaskan, Std/Day", 6},  {"Hawaiian Time", 7},     {"Samoa Time", 8},
    {"Atlantic Time", 9},     {"Palau Time", 10},       {"Chamorro Time", 11},     {"Yap Time", 12},
    {"Ponape Time", 13},      {"Kosrae Time", 14},      {"Marshall Islands", 15},  {"Wake Time", 16},
};
constexpr Band kTimeZoneBands[] = {{0, 1, 1}};

// Stored values 0, 1, 60, 80, 100 and 120 match these items directly. Through the bands below, a
// stored 75 falls in 70..89, shows "On, 80 Lines" and is written back as 80; 130 shows and writes
// OFF.
constexpr Item kPrinterModes[] = {
    {"OFF", 0},           {"ON", 1},
    {"On, 60 lines", 60}, {"On, 80 Lines", 80},
    {"On, 100 Lines", 100}, {"On, 120 Lines", 120},
};
// Line counts between the items show the nearest band, which the read-back writes.
constexpr Band kPrinterBands[] = {{1, 2, 49}, {2, 50, 69}, {3, 70, 89}, {4, 90, 109}, {5, 110, 120}, {0, 121, 255}};

// The combo_index rows below store the index of the chosen caption.
constexpr const char* kRwtModes[] = {"Disabled", "Enabled using County of License", "Enabled using Selected Counties"};
// The first-day and last-day lists start on different days, so the same index means different
// days: 1 is Monday as the earliest day but Wednesday as the latest day.
constexpr const char* kFirstDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday"};
constexpr const char* kLastDays[] = {"Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kLanguages[] = {"English", "Spanish", "English and Spanish"};
constexpr const char* kEanChannels[] = {"CH 1", "CH 2", "CH 3", "CH 4", "CH 5", "CH 6"};
constexpr const char* kOriginators[] = {"CIV", "EAS", "WXR"};

// The read-back starts from the record's defaults, so every row writes what it shows.
constexpr auto kSystemRows = binding::all_rewritten(std::to_array<binding::Row>({
    binding::combo_table("combo_time_zone", "Time Zone", QD_FIELD(tSystemConfig, time_zone), kTimeZones, -1,
                         Fallback::none, kTimeZoneBands),
    binding::spin("spin_clock_correction", "Clock Correction (sec/week)", QD_FIELD(tSystemConfig, clock_correction),
                  -900, 900),
    binding::check("cb_log_user_activity", "Enable Logs for User Activity", QD_FIELD(tSystemConfig, log_flags), 1u << 0),
    binding::check("cb_enable_eac_logs", "Enable Logs for Network Devices", QD_FIELD(tSystemConfig, log_flags), 1u << 1),
    binding::combo_table("combo_lpt_mode", "Printer", QD_FIELD(tSystemConfig, printer_mode), kPrinterModes, -1,
                         Fallback::none, kPrinterBands),
    binding::check("cb_short_rwt_text", "Short RWT Text", QD_FIELD(tSystemConfig, short_rwt_text), 1),
    binding::check("cb_rwt_menu_all_fips", "Front Panel RWT Includes All Counties",
                   QD_FIELD(tSystemConfig, rwt_all_counties), 1),
    binding::combo_index("combo_auto_rwt_mode", "Automatic RWT", QD_FIELD(tSystemConfig, rwt_mode), kRwtModes),
    binding::combo_index("combo_rwt_min_day", "Earliest Day", QD_FIELD(tSystemConfig, rwt_first_day), kFirstDays, 1),
    binding::combo_index("combo_rwt_max_day", "Latest Day", QD_FIELD(tSystemConfig, rwt_last_day), kLastDays, 3),
    binding::spin("spin_rwt_min_hour", "Earliest Hour", QD_FIELD(tSystemConfig, rwt_first_hour), kRwtFirstHourMin,
                  kRwtFirstHourMax),
    binding::spin("spin_rwt_max_hour", "Latest Hour", QD_FIELD(tSystemConfig, rwt_last_hour), kRwtLastHourMin,
                  kRwtLastHourMax),
    binding::spin("spin_dvs_delay", "Analog Playback Delay (sec)", QD_FIELD(tSystemConfig, playback_delay), 0, 60),
    binding::check("cb_enable_custom_msg", "Enable Custom Messages", QD_FIELD(tSystemConfig, custom_messages), 1),
    binding::combo_index("combo_language", "Alert Text Language", QD_FIELD(tSystemConfig, language), kLanguages, 1),
    binding::check("cb_enable_cap", "Enable CAP Alerts", QD_FIELD(tSystemConfig, cap_alerts), 1),
    binding::check("cb_ean_text_usa", "EAN Text Names the United States", QD_FIELD(tSystemConfig, ean_united_states),
                   1),
    binding::combo_index("combo_ean_chan", "Default EAN Input", QD_FIELD(tSystemConfig, ean_audio_channel),
                         kEanChannels, 1),
    binding::check("cb_use_national_fips", "Allow the National Location Code", QD_FIELD(tSystemConfig, national_code),
                   1),
    binding::check("cb_use_ean_wildcards", "EAN Filter Ignores Location and Originator",
                   QD_FIELD(tSystemConfig, ean_filter_ignores), 1),
    binding::check("cb_ean_activates_all", "EAN Activates All Equipment", QD_FIELD(tSystemConfig, ean_all_equipment),
                   1),
    binding::text("edit_eas_chan", "Details Channel", QD_FIELD(tSystemConfig, tune_to)),
    binding::combo_text("combo_originator", "Originator", QD_FIELD(tSystemConfig, originator), kOriginators, 1,
                        Fallback::written),
    binding::text("edit_station_id", "Station ID", QD_FIELD(tSystemConfig, station_id)),
}));

// Zone routing is not a row, because its one box writes two bytes; get_gpio_cfg_gui handles it by
// hand.
constexpr binding::Row kGpioRows[] = {
    binding::check("cb_enable_ask", "Send AFSK Data to Hub-Site Virtual Controllers",
                   QD_FIELD(tGpioConfig, virtual_controller), 1),
};

constexpr const char* kCgModes[] = {"Crawl", "Static", "Crawl and Static"};
constexpr const char* kCgColours[] = {"White Text, No Background", "Black Text, No Background",
                                      "Black Text, Gray Background", "White Text, Black Background",
                                      "White Text, Gray Background"};

constexpr binding::Row kScgRows[] = {
    // The flags are rebuilt from the two boxes.
    binding::rewritten(binding::check("cb_enable_cg", "Enable the Internal Character Generator",
                                      QD_FIELD(tScgConfig, enable), 1u << 0)),
    binding::rewritten(binding::check("cb_enable_ext_cg", "Enable External Character Generators",
                                      QD_FIELD(tScgConfig, enable), 1u << 1)),
    binding::combo_index("combo_cg_mode", "Display Mode", QD_FIELD(tScgConfig, mode), kCgModes),
    binding::combo_index("combo_cg_color", "Color", QD_FIELD(tScgConfig, colour), kCgColours),
    binding::spin("spin_cg_line", "Crawl Position", QD_FIELD(tScgConfig, text_line), 1, 11),
    binding::spin("spin_cg_repeat", "Crawl Repeats", QD_FIELD(tScgConfig, repeat), 1, 9),
    binding::spin("spin_tune_to_line", "Tune-To Position", QD_FIELD(tScgConfig, tune_line), 1, 11),
    binding::spin("spin_tune_to_repeat", "Tune-To Repeats", QD_FIELD(tScgConfig, tune_repeat), 1, 9),
};

// These return references into the working configuration, so the pages read and edit the live
// records, not copies.
tSystemConfig& system_rec() { return config::working_config().system.rec; }
tGpioConfig& gpio_rec() { return config::working_config().device.rec.gpio; }
tScgConfig& scg_rec() { return config::working_config().device.rec.scg; }

} // namespace

GeneralPage::GeneralPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    const std::span<const binding::Row> sys = kSystemRows;
    auto* grid = new QGridLayout(body());

    // bound_group builds a group from the named rows of the table; its order sets the order of the
    // rows inside the group.
    auto* time = bound_group(this, "grp_time", QStringLiteral("Time and Logging"), sys,
                             {"combo_time_zone", "spin_clock_correction", "combo_lpt_mode", "cb_log_user_activity",
                              "cb_enable_eac_logs"});
    auto* station = bound_group(this, "grp_station", QStringLiteral("Station"), sys,
                                {"combo_originator", "edit_station_id", "edit_eas_chan", "combo_language",
                                 "spin_dvs_delay", "cb_enable_custom_msg", "cb_enable_cap"});
    auto* ean = bound_group(this, "grp_ean", QStringLiteral("Emergency Action Notification"), sys,
                            {"combo_ean_chan", "cb_ean_text_usa", "cb_use_national_fips", "cb_use_ean_wildcards",
                             "cb_ean_activates_all"});
    btn_ean_test = group_button(ean, "btn_ean_test", QStringLiteral("Enable EAN Test Message"));
    auto* rwt = bound_group(this, "grp_rwt", QStringLiteral("Required Weekly Test"), sys,
                            {"combo_auto_rwt_mode", "combo_rwt_min_day", "combo_rwt_max_day", "spin_rwt_min_hour",
                             "spin_rwt_max_hour", "cb_short_rwt_text", "cb_rwt_menu_all_fips"});

    auto* gpio = bound_group(this, "grp_gpio", QStringLiteral("General Purpose I/O"), kGpioRows, {"cb_enable_ask"});
    // Added by hand to the GPIO group's form, after its bound rows.
    cb_zone_routing = make<QCheckBox>(gpio, "cb_zone_routing", QStringLiteral("Zone Routing (TTL32 Expansion Card)"));
    form_of(gpio)->addRow(cb_zone_routing);
    auto* scg = bound_group(this, "grp_scg", QStringLiteral("Character Generators"), kScgRows,
                            {"cb_enable_cg", "cb_enable_ext_cg", "combo_cg_mode", "combo_cg_color", "spin_cg_line",
                             "spin_cg_repeat", "spin_tune_to_line", "spin_tune_to_repeat"});

    // Two columns of three groups; the empty row 3 and column 2 take the stretch, which keeps the
    // groups packed at the top left.
    grid->addWidget(time, 0, 0);
    grid->addWidget(station, 1, 0);
    grid->addWidget(ean, 2, 0);
    grid->addWidget(rwt, 0, 1);
    grid->addWidget(gpio, 1, 1);
    grid->addWidget(scg, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);

    // Looked up by object name once bound_group has created them; the handlers identify the sender
    // by comparing pointers against these.
    combo_time_zone = child<QComboBox>(*this, "combo_time_zone");
    combo_originator = child<QComboBox>(*this, "combo_originator");
    combo_auto_rwt_mode = child<QComboBox>(*this, "combo_auto_rwt_mode");
    combo_rwt_min_day = child<QComboBox>(*this, "combo_rwt_min_day");
    combo_rwt_max_day = child<QComboBox>(*this, "combo_rwt_max_day");
    spin_rwt_min_hour = child<QSpinBox>(*this, "spin_rwt_min_hour");
    spin_rwt_max_hour = child<QSpinBox>(*this, "spin_rwt_max_hour");

    // Every system row change goes through on_edit. The time zone is routed through
    // click_ntp_cfg_gui, which handles the system record and then reads back the SNTP page.
    binding::connect_rows(*this, kSystemRows, [this](QWidget& sender) {
        binding::on_edit(ctx_.state, [&] {
            if (&sender == combo_time_zone)
                click_ntp_cfg_gui(sender);
            else
                click_system_cfg_gui(sender);
        });
    });
    binding::connect_rows(*this, kGpioRows, [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_gpio_cfg_gui(); }); });
    // The zone routing box has no row of its own, so its click reads back the whole GPIO record,
    // just as a row edit does.
    connect(cb_zone_routing, &QCheckBox::clicked, this, [this] {
        guarded_call("zone routing", [this] { binding::on_edit(ctx_.state, [this] { get_gpio_cfg_gui(); }); });
    });
    binding::connect_rows(*this, kScgRows, [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_scg_cfg_gui(); }); });
    connect(btn_ean_test, &QPushButton::clicked, this,
            [this] { guarded_call("EAN test", [this] { ctx_.transfer.click_enable_ean_test_msg(); }); });

    // The GPIO and character generator entries both belong to ConfigPage::devices and both mark
    // device.modified, because the two records live inside the same device record.
    ctx_.registry.add({ConfigPage::system, "system", [this] { show_system_cfg(); }, [this] { get_system_cfg_gui(); },
                       {{this, kSystemRows, [] { return record_bytes(system_rec()); }}}});
    ctx_.registry.add({ConfigPage::devices, "GPIO", [this] { show_gpio_cfg(); }, [this] { get_gpio_cfg_gui(); },
                       {{this, kGpioRows, [] { return record_bytes(gpio_rec()); }}}});
    ctx_.registry.add({ConfigPage::devices, "character generators", [this] { show_scg_cfg(); },
                       [this] { get_scg_cfg_gui(); }, {{this, kScgRows, [] { return record_bytes(scg_rec()); }}}});
}

void GeneralPage::show_system_cfg()
{
    tSystemConfig& rec = system_rec();
    // Validating before the fill means the widgets only ever see values the record allows.
    system_config::validate(rec);
    binding::fill(*this, kSystemRows, record_bytes(rec));
    // Enables or disables the RWT day and hour widgets according to the mode just shown.
    show_rwt_window(rwt_window());
}

void GeneralPage::get_system_cfg_gui()
{
    auto& system = config::working_config().system;
    // The lambda rebuilds the whole record. Defaults come first, then the site name copy, then the
    // rows, and validation runs last, so no stale hidden field survives a read-back.
    binding::read_back_record(ctx_.state, system.rec, system.modified, [&] {
        // What the page does not show takes its default, except the copy of
        // the site's name that the site management keeps in this record.
        system_config::set_defaults(system.rec);
        // reserved0 is set to 0 explicitly after the defaults are applied.
        system.rec.reserved0 = 0;
        record_text::set(system.rec.text144, record_text::peek(config::working_config().main.rec.site_name));
        binding::store(*this, kSystemRows, record_bytes(system.rec));
        system_config::validate(system.rec);
    });
    // Shows the stored values again, so any value that validation changed becomes visible at once.
    binding::show_stored(*this, kSystemRows, record_bytes(system.rec));
}

RwtWindow GeneralPage::rwt_window() const
{
    // The field order is mode, first day, last day, first hour and last hour, which RwtWindow's
    // aggregate order must match.
    return {combo_auto_rwt_mode->currentIndex(), combo_rwt_min_day->currentIndex(), combo_rwt_max_day->currentIndex(),
            spin_rwt_min_hour->value(), spin_rwt_max_hour->value()};
}

void GeneralPage::show_rwt_window(const RwtWindow& w)
{
    // Signals are blocked so that setting the values here does not re-enter click_system_cfg_gui.
    const QSignalBlocker q1(combo_rwt_min_day), q2(combo_rwt_max_day), q3(spin_rwt_min_hour), q4(spin_rwt_max_hour);
    combo_rwt_min_day->setCurrentIndex(w.first_day);
    combo_rwt_max_day->setCurrentIndex(w.last_day);
    spin_rwt_min_hour->setValue(w.first_hour);
    spin_rwt_max_hour->setValue(w.last_hour);
    const bool enabled = rwt_window_enabled(w);
    for (QWidget* widget : std::initializer_list<QWidget*>{combo_rwt_min_day, combo_rwt_max_day, spin_rwt_min_hour,
                                                           spin_rwt_max_hour})
        widget->setEnabled(enabled);
}

void GeneralPage::click_system_cfg_gui(QWidget& sender)
{
    // Edits are ignored while they are blocked, for example while the page is being filled.
    if (ctx_.state.edits_blocked())
        return;
    if (&sender == combo_originator) {
        // The encoder panel is found by object name anywhere in the window; if it is absent, the
        // header refresh is simply skipped.
        if (auto* encoder = window()->findChild<EncoderPanel*>(QStringLiteral("pnlEncoder")))
            encoder->show_encoder_header();
    }
    // The RWT rule is applied to what the widgets show now, with the sender naming the field that
    // moved; the adjusted window is shown before the read-back below stores it.
    const RwtWindow now = rwt_window();
    if (&sender == combo_auto_rwt_mode)
        show_rwt_window(apply_rwt_rule(now, RwtSender::mode));
    else if (&sender == combo_rwt_min_day)
        show_rwt_window(apply_rwt_rule(now, RwtSender::first_day));
    else if (&sender == combo_rwt_max_day)
        show_rwt_window(apply_rwt_rule(now, RwtSender::last_day));
    else if (&sender == spin_rwt_min_hour)
        show_rwt_window(apply_rwt_rule(now, RwtSender::first_hour));
    else if (&sender == spin_rwt_max_hour)
        show_rwt_window(apply_rwt_rule(now, RwtSender::last_hour));
    get_system_cfg_gui();
}

void GeneralPage::click_ntp_cfg_gui(QWidget& sender)
{
    if (ctx_.state.edits_blocked())
        return;
    // The sender check means only the time zone also updates the system record; any other sender
    // only triggers the SNTP read-back.
    if (&sender == combo_time_zone)
        click_system_cfg_gui(sender);
    ctx_.registry.read_back(ConfigPage::sntp);
}

// ---- general-purpose I/O ----

void GeneralPage::show_gpio_cfg()
{
    tGpioConfig& rec = gpio_rec();
    device_config::gpio_validate(rec);
    binding::fill(*this, kGpioRows, record_bytes(rec));
    // The box shows as checked only when both routing bytes are non-zero. A record with just one
    // byte set shows unchecked, and the next read-back writes 0 to both bytes.
    cb_zone_routing->setChecked(rec.zone_routing_a != 0 && rec.zone_routing_b != 0);
}

void GeneralPage::get_gpio_cfg_gui()
{
    auto& device = config::working_config().device;
    tGpioConfig& rec = device.rec.gpio;
    binding::read_back(ctx_.state, record_bytes(rec), device.modified, [&] {
        binding::store(*this, kGpioRows, record_bytes(rec));
        // Both routing bytes follow the one box.
        rec.zone_routing_a = rec.zone_routing_b = cb_zone_routing->isChecked() ? 1 : 0;
        device_config::gpio_validate(rec);
    });
    binding::show_stored(*this, kGpioRows, record_bytes(rec));
    // Re-derived from the stored bytes, so the box reflects what validation kept.
    cb_zone_routing->setChecked(rec.zone_routing_a != 0 && rec.zone_routing_b != 0);
}

// ---- character generators ----

void GeneralPage::show_scg_cfg()
{
    tScgConfig& rec = scg_rec();
    device_config::scg_validate(rec);
    binding::fill(*this, kScgRows, record_bytes(rec));
}

void GeneralPage::get_scg_cfg_gui()
{
    auto& device = config::working_config().device;
    tScgConfig& rec = device.rec.scg;
    binding::read_back(ctx_.state, record_bytes(rec), device.modified, [&] {
        binding::store(*this, kScgRows, record_bytes(rec));
        // The option field has no widget, so each read-back resets it to its default value.
        tScgConfig defaults{};
        device_config::scg_set_defaults(defaults);
        rec.option = defaults.option;
        device_config::scg_validate(rec);
    });
    binding::show_stored(*this, kScgRows, record_bytes(rec));
}

} // namespace qdeck
