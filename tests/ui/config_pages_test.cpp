// The configuration pages through their widgets: fills, user changes and the
// records they write, the guards of the change handlers and each page's rules.

#include "ui_fixture.h"

#include "config/record_text.h"
#include "ui/bind/colour_box.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <vector>

using namespace uitest;

namespace {

// Copies the object representation of rec, padding bytes included, so two snapshots of one record
// compare byte for byte.
template <class T>
std::vector<uint8_t> bytes(const T& rec)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&rec);
    return {p, p + sizeof rec};
}

// Fixture for the page tests: every helper reads or resets config::working_config(), which the
// pages fill from and write to.
class ConfigPages : public WindowTest {
protected:
    // Finds the widget of type W with this object name on the named page through page_widget, so a
    // wrong name or type fails in the lookup rather than in the test.
    template <class W>
    W& on(const char* page, const char* name) const
    {
        return page_widget<W>(*w, page, name);
    }
    // Refills every page from the working configuration, as a load or query would, so each test
    // can set a record first and then see what the pages show for it.
    void refill() { w->page_registry().fill_all(); }
    // The records the pages edit, byte for byte, with their changed flags.
    std::vector<uint8_t> edited_records() const
    {
        auto& c = config::working_config();
        std::vector<uint8_t> out;
        // The lambda is generic so that each of the six record types passes through the same path.
        const auto add = [&](const auto& r) {
            const auto b = bytes(r.rec);
            out.insert(out.end(), b.begin(), b.end());
            // The bool becomes the byte 0 or 1.
            out.push_back(r.modified);
        };
        add(c.system);
        add(c.audio);
        add(c.device);
        add(c.nic);
        add(c.lumen);
        add(c.snmp);
        return out;
    }
    // Clears the six modified flags, config_changed and the indicator, so the checks that follow
    // see only what the next edit marks.
    void clear_marks()
    {
        auto& c = config::working_config();
        c.system.modified = c.audio.modified = c.device.modified = false;
        c.nic.modified = c.lumen.modified = c.snmp.modified = false;
        w->state().config_changed = false;
        w->state().show_changed_indicator(false);
    }
    config::WorkingConfig& cfg() const { return config::working_config(); }
};

// ---- General ----

TEST_F(ConfigPages, TimeZoneItemsAndTheValuesWritten)
{
    // One row per stored zone: the item the fill shows, what an edit elsewhere on the page writes
    // back, and what choosing the shown item writes.
    struct Case {
        uint16_t stored;
        int item;
        uint16_t after_other_edit; // the read-back writes the zone shown
        uint16_t chosen;
    };
    // Stored 0 and 1 both show item 0, and both are written back as 0. From 2 on, the item is the
    // stored value minus one, for example 16 shows item 15 and is written back as 16.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 2, 2}, {16, 15, 16, 16}};
    auto& zone = on<QComboBox>("tab_general", "combo_time_zone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        cfg().system.rec.time_zone = c.stored;
        refill();
        EXPECT_EQ(zone.currentIndex(), c.item);
        // Any other edit on the page reads the whole system record back from its widgets, which is
        // why the zone can change here without the zone box being touched.
        on<QCheckBox>("tab_general", "cb_log_user_activity").click();
        EXPECT_EQ(+cfg().system.rec.time_zone, c.after_other_edit);
        choose(zone, c.item);
        EXPECT_EQ(+cfg().system.rec.time_zone, c.chosen);
        // One choice writes two records, the system record and the SNTP part of the NIC record.
        EXPECT_EQ(+cfg().nic.rec.sntp.time_zone, c.chosen) << "the SNTP part takes the zone too";
    }
}

TEST_F(ConfigPages, PrinterLinesShowTheirBandAndTheReadBackWritesIt)
{
    struct Case {
        uint8_t stored;
        int item;
        uint8_t kept;   // after another edit
        uint8_t chosen; // after choosing the item shown
    };
    // Stored values fall into the band of an item: 55 and 130 both show item 1 and are kept as 1,
    // while 75 shows item 3 and the read-back writes 80.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {55, 1, 1, 1}, {75, 3, 80, 80}, {130, 1, 1, 1}};
    auto& lpt = on<QComboBox>("tab_general", "combo_lpt_mode");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stored));
        cfg().system.rec.printer_mode = c.stored;
        refill();
        EXPECT_EQ(lpt.currentIndex(), c.item);
        // Clicking an unrelated box makes the page read every widget back into the record, which
        // is the moment a stored value outside its band gets replaced.
        on<QCheckBox>("tab_general", "cb_enable_cap").click();
        EXPECT_EQ(+cfg().system.rec.printer_mode, c.kept);
        choose(lpt, c.item);
        EXPECT_EQ(+cfg().system.rec.printer_mode, c.chosen);
    }
}

TEST_F(ConfigPages, SystemEditTakesTheDefaultsOfWhatThePageDoesNotShow)
{
    auto& sys = cfg().system.rec;
    // These three fields are ones the page does not show. The edit below is expected to overwrite
    // them with their defaults rather than keep these values.
    record_text::set(sys.text144, "Station Site");
    sys.older_firmware_value = 7;
    record_text::set(sys.originator, "XYZ");
    refill();
    // An originator the combo does not list shows as "EAS", and the read-back stores that text.
    EXPECT_EQ(on<QComboBox>("tab_general", "combo_originator").currentText(), "EAS");
    auto& id = on<QLineEdit>("tab_general", "edit_station_id");
    EXPECT_EQ(id.maxLength(), 8);
    // The dash becomes a space, and the text is padded with spaces to the field's eight
    // characters.
    type(id, "AB-C");
    EXPECT_EQ(record_text::peek(sys.station_id), "AB C    ") << "the record's rule for call letters";
    EXPECT_EQ(record_text::peek(sys.text144), main_site_name());
    EXPECT_EQ(+sys.older_firmware_value, 0);
    EXPECT_EQ(record_text::peek(sys.originator), "EAS");
    EXPECT_TRUE(cfg().system.modified);
    EXPECT_TRUE(w->state().changed_indicator_shown());
}

TEST_F(ConfigPages, DisabledWeeklyTestResetsAndGreysTheWindow)
{
    cfg().system.rec.rwt_mode = 1;
    cfg().system.rec.rwt_first_day = 2;
    cfg().system.rec.rwt_first_hour = 10;
    refill();
    auto& first_day = on<QComboBox>("tab_general", "combo_rwt_min_day");
    EXPECT_TRUE(first_day.isEnabled());
    // Stored first day 2 shows item 1.
    EXPECT_EQ(first_day.currentIndex(), 1);
    auto& last_hour = on<QSpinBox>("tab_general", "spin_rwt_max_hour");
    last_hour.setValue(11); // the operator's change
    // Moving the last hour to 11 pulls the first hour down from 10 to 8, both in its spin box and
    // in the record.
    EXPECT_EQ(on<QSpinBox>("tab_general", "spin_rwt_min_hour").value(), 8);
    EXPECT_EQ(+cfg().system.rec.rwt_first_hour, 8);
    // Mode item 0 disables the weekly test. It greys the window widgets and resets them to item 0,
    // item 4 and hour 23, and the record's last day becomes 7.
    choose(on<QComboBox>("tab_general", "combo_auto_rwt_mode"), 0);
    EXPECT_FALSE(first_day.isEnabled());
    EXPECT_FALSE(last_hour.isEnabled());
    EXPECT_EQ(first_day.currentIndex(), 0);
    EXPECT_EQ(on<QComboBox>("tab_general", "combo_rwt_max_day").currentIndex(), 4);
    EXPECT_EQ(last_hour.value(), 23);
    EXPECT_EQ(+cfg().system.rec.rwt_last_day, 7);
}

// ---- guards ----

TEST_F(ConfigPages, HandlersDoNothingWhileStartingOrQuerying)
{
    // Both receivers are marked installed, so the radio buttons are live and the Radios edit below
    // has something to change.
    cfg().audio.rec.receivers[0].installed = 2;
    cfg().audio.rec.receivers[1].installed = 2;
    refill();
    struct Edit {
        const char* name;
        std::function<void()> run;
    };
    // One edit for each page handler, each made through its widget as an operator would make it.
    const std::vector<Edit> edits = {
        {"General", [&] { choose(on<QComboBox>("tab_general", "combo_language"), 2); }},
        {"Interfaces", [&] { on<QSpinBox>("tab_network", "spin_tcp_timeout").setValue(77); }},
        {"Audio", [&] { choose(on<QComboBox>("tab_audio_cfg", "cboSpkrSrc"), 2); }},
        {"Audio level", [&] { on<QAbstractSlider>("tab_audio_cfg", "volAudio").setValue(-3); }},
        {"Radios", [&] { on<QToolButton>("tab_radio_cfg", "spdNOAA1").click(); }},
        {"Management", [&] { on<QCheckBox>("tab_snmp_cfg", "cb_snmp_encode").click(); }},
        {"IP Devices", [&] { on<QSpinBox>("tab_ip_devices", "spinCrawlSpeed").setValue(9); }},
    };
    // Each edit runs three times. It runs once with starting_up set and once with
    // query_in_progress set, and each of these runs must leave every record byte and every mark
    // unchanged. A last run with neither flag set must then mark the change, which shows that the
    // earlier silence came from the guard and not from an edit with no effect.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        for (const bool starting : {true, false}) {
            refill();
            clear_marks();
            // The refill and clear_marks before each run make every run start from the same
            // records. The conditional on the next line picks which of the two guard flags to set
            // as an lvalue.
            const auto before = edited_records();
            (starting ? w->state().starting_up : w->state().query_in_progress) = true;
            e.run();
            // Both flags are cleared before the checks, so a flag left over from one run cannot
            // hide the next run's change.
            w->state().starting_up = w->state().query_in_progress = false;
            EXPECT_TRUE(edited_records() == before);
            EXPECT_FALSE(w->state().changed_indicator_shown());
            EXPECT_FALSE(w->state().config_changed);
        }
        refill();
        clear_marks();
        e.run();
        EXPECT_TRUE(w->state().changed_indicator_shown());
        EXPECT_TRUE(w->state().config_changed);
    }
}

TEST_F(ConfigPages, ChoosingTheShownItemAgainMarksNothing)
{
    cfg().system.rec.time_zone = 2; // zone 1 would be written as 0
    refill();
    clear_marks();
    // Re-choosing the item already shown must not mark the system record, even though each of
    // these combos writes on a choice.
    for (const char* name : {"combo_language", "combo_time_zone", "combo_lpt_mode", "combo_originator"}) {
        auto& c = on<QComboBox>("tab_general", name);
        choose(c, c.currentIndex());
    }
    // The same check on a combo of the audio record.
    auto& src = on<QComboBox>("tab_audio_cfg", "cboAudioSrc");
    choose(src, src.currentIndex());
    EXPECT_FALSE(cfg().system.modified);
    EXPECT_FALSE(cfg().audio.modified);
    EXPECT_FALSE(w->state().changed_indicator_shown());
}

// ---- Audio and calibration ----

TEST_F(ConfigPages, AudioSourcesAndLevels)
{
    auto& a = cfg().audio.rec;
    // Stored 7 shows "Telco", and stored 15 shows "DSP".
    a.speaker_source = 7;
    a.output_source = 15;
    a.level = 30;
    refill();
    clear_marks();
    EXPECT_EQ(on<QComboBox>("tab_audio_cfg", "cboSpkrSrc").currentText(), "Telco");
    EXPECT_EQ(on<QComboBox>("tab_audio_cfg", "cboAudioSrc").currentText(), "DSP");

    // A bar writes the record at once; its label shows the position.
    on<QAbstractSlider>("tab_audio_cfg", "volSpkr").setValue(-20);
    // The bar's position is negative: position -20 writes 11 to the record, while its label shows
    // 20. Writing the record rewrites the whole of it, so level goes from 30 to its default of 24.
    EXPECT_EQ(+a.speaker_volume, 11);
    EXPECT_EQ(on<QLabel>("tab_audio_cfg", "lblVolSpkr").text(), "20");
    EXPECT_TRUE(cfg().audio.modified);
    EXPECT_TRUE(w->state().changed_indicator_shown());
    EXPECT_EQ(+a.level, 24) << "byte 10 takes its default";

    // For this bar the label and the record both take the negated position, so position -100
    // writes 100.
    auto& tone = on<QAbstractSlider>("tab_utilities", "vol1562");
    tone.setValue(-100);
    EXPECT_EQ(+a.level_1562, 100);
    EXPECT_EQ(on<QLabel>("tab_utilities", "lblVol1562").text(), "100");
}

// ---- Radios ----

TEST_F(ConfigPages, ReceiversShowAndWriteTheirTuning)
{
    auto& r = cfg().audio.rec.receivers;
    r[0] = {2, 1, 0, 4, {}};   // FM 87.5
    r[1] = {2, 0, 120, 4, {}}; // AM 1720
    r[2] = {0, 2, 6, 4, {}};   // weather item 6
    r[3] = {2, 1, 5, 4, {}};   // board 2's type is read at its second entry
    refill();
    clear_marks();
    // FM channel 0 shows 87 in the whole-MHz box and 5 in the tenths box. At 87 the tenths box
    // cannot go below 5.
    EXPECT_EQ(on<QSpinBox>("tab_radio_cfg", "spnAM1").value(), 87);
    auto& tenth = on<QSpinBox>("tab_radio_cfg", "spnFM1");
    EXPECT_EQ(tenth.value(), 5);
    EXPECT_EQ(tenth.minimum(), 5);
    EXPECT_EQ(on<QSpinBox>("tab_radio_cfg", "spnAM2").value(), 1720);
    EXPECT_EQ(on<QComboBox>("tab_radio_cfg", "cbxNOAA3").currentIndex(), 6);
    EXPECT_TRUE(on<QGroupBox>("tab_radio_cfg", "pnlRadio4").isEnabled());

    // Once the whole part is 107, the tenths lower limit drops to 0. Both stored values fit
    // channels counted in tenths above 87.5: 107.9 gives 1079 − 875 = 204.
    on<QSpinBox>("tab_radio_cfg", "spnAM1").setValue(107);
    EXPECT_EQ(tenth.minimum(), 0);
    tenth.setValue(9);
    EXPECT_EQ(+r[0].channel, 204);
    EXPECT_EQ(+r[0].band, 1);

    // Pressing the band a receiver already has leaves its channel untouched.
    on<QToolButton>("tab_radio_cfg", "spdAM2").click(); // already AM: nothing moves
    EXPECT_EQ(+r[1].channel, 120);
    auto& noaa = on<QComboBox>("tab_radio_cfg", "cbxNOAA3");
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to reach the
    // handler that runs on an operator's choice.
    noaa.setCurrentIndex(5);
    emit noaa.activated(5); // the operator's choice reads the receiver back: it follows its board
    EXPECT_EQ(+r[2].installed, 2);
    EXPECT_EQ(+r[2].band, 2);
    EXPECT_EQ(+r[2].channel, 5);

    // A baseband board greys its receivers.
    auto* baseband = on<QGroupBox>("tab_radio_cfg", "radAudio2").findChildren<QRadioButton*>().at(1);
    baseband->click();
    EXPECT_EQ(+r[2].installed, 1);
    EXPECT_EQ(+r[3].installed, 1);
    EXPECT_FALSE(on<QGroupBox>("tab_radio_cfg", "pnlRadio3").isEnabled());
    EXPECT_TRUE(cfg().audio.modified);
}

// ---- Interfaces ----

TEST_F(ConfigPages, ComTagsFollowTheProtocol)
{
    refill();
    auto& protocol = on<QComboBox>("tab_network", "combo_com2_protocol");
    auto& start = on<QLineEdit>("tab_network", "edit_com2_start_tag");
    auto& end = on<QLineEdit>("tab_network", "edit_com2_end_tag");
    // The tag fields start disabled because the default protocol uses no tags.
    EXPECT_FALSE(start.isEnabled());
    // Choosing a protocol with tags fills in the default start and end tags.
    choose(protocol, 7); // "News Feed"
    auto& com = cfg().device.rec.com;
    EXPECT_EQ(record_text::peek(com.begin_tag), "<ENDECSTART>");
    EXPECT_EQ(record_text::peek(com.end_tag), "<ENDECEND>");
    EXPECT_TRUE(start.isEnabled());

    // The full 23 characters are typed in, then read back after a refill, to check that neither
    // the edit's limit nor the fill shortens a stored tag.
    const QString tag(23, QLatin1Char('T'));
    EXPECT_EQ(start.maxLength(), 23);
    type(start, tag);
    EXPECT_EQ(record_text::peek(com.begin_tag), std::string(23, 'T'));
    refill();
    EXPECT_EQ(start.text(), tag) << "a stored tag is not cut";

    // A protocol without tags empties both fields and the stored start tag.
    choose(protocol, 1); // "EAS Protocol Text"
    EXPECT_FALSE(start.isEnabled());
    EXPECT_TRUE(start.text().isEmpty());
    EXPECT_TRUE(end.text().isEmpty());
    EXPECT_EQ(record_text::peek(com.begin_tag), "");
}

TEST_F(ConfigPages, NetworkBoardParts)
{
    auto& nic = cfg().nic.rec;
    // The port sits in the low bits of cap_server, with flags in the high bits. The click below
    // clears only bit 31, so bit 28 and the port 5000 survive.
    nic.comm.cap_server = (1u << 31) | (1u << 28) | 5000;
    // The interval is stored in seconds and shown in hours: 7200 / 3600 shows 2.
    nic.sntp.interval = 7200;
    refill();
    clear_marks();
    auto& port = on<QSpinBox>("tab_network", "spin_cap_server_tcp_port");
    EXPECT_EQ(port.value(), 5000);
    EXPECT_TRUE(port.isEnabled());
    on<QCheckBox>("tab_network", "cb_enable_cap_server").click();
    EXPECT_EQ(+nic.comm.cap_server, (1u << 28) | 5000u) << "the port and the other bits stay";
    EXPECT_FALSE(port.isEnabled());
    EXPECT_FALSE(on<QCheckBox>("tab_network", "cb_deliver_local_msg").isEnabled());
    EXPECT_FALSE(on<QLabel>("tab_network", "label_cap_server").isEnabled());

    EXPECT_EQ(on<QSpinBox>("tab_network", "spin_ntp_sync").value(), 2);
    nic.sntp.interval = 9000; // not whole hours: written as the hours shown
    refill();
    type(on<QLineEdit>("tab_network", "edit_ntp_ip1"), "10.0.0.5");
    EXPECT_EQ(+nic.sntp.interval, 7200u);
    EXPECT_EQ(+nic.sntp.primary, 10u | 5u << 24);
    // 3 hours is written as 3 × 3600 = 10800.
    on<QSpinBox>("tab_network", "spin_ntp_sync").setValue(3);
    EXPECT_EQ(+nic.sntp.interval, 10800u);

    // An address edit that holds no address leaves its field.
    auto& ip = on<QLineEdit>("tab_network", "edit_endec_ip");
    // The address is kept so the test can show that a three-part entry writes nothing and only
    // marks the edit as invalid.
    const uint32_t address = nic.network.address;
    type(ip, "10.1.2");
    EXPECT_EQ(+nic.network.address, address);
    EXPECT_TRUE(binding::shows_invalid(ip));
    // A full four-part entry is written and clears the invalid mark.
    type(ip, "10.1.2.3");
    EXPECT_EQ(+nic.network.address, 10u | 1u << 8 | 2u << 16 | 3u << 24);
    EXPECT_FALSE(binding::shows_invalid(ip));

    EXPECT_EQ(on<QSpinBox>("tab_network", "spin_tcp_timeout").minimum(), 2);
    EXPECT_EQ(on<QSpinBox>("tab_network", "spin_endec_tcp_port").minimum(), 1);
}

TEST_F(ConfigPages, DigitalAudioSampleChoices)
{
    auto& wav = cfg().nic.rec.wav;
    // Stored size 2 shows "16 bits".
    wav.sample_size = 2;
    wav.sample_rate = 7000; // another rate shows and is written as 8000 Hz
    refill();
    EXPECT_EQ(on<QComboBox>("tab_audio_cfg", "cbxWavSampleSize").currentText(), "16 bits");
    EXPECT_EQ(on<QComboBox>("tab_audio_cfg", "cbxWavSampleRate").currentText(), "8000 Hz");
    // Moving the volume bar reads the whole wav part back. So the volume becomes 300 and the
    // unlisted 7000 Hz rate becomes the 8000 Hz that is shown.
    on<QAbstractSlider>("tab_audio_cfg", "volDIG").setValue(-300);
    EXPECT_EQ(+wav.volume, 300u);
    EXPECT_EQ(+wav.sample_rate, 8000u);
    // Item 0 writes size 1.
    choose(on<QComboBox>("tab_audio_cfg", "cbxWavSampleSize"), 0);
    EXPECT_EQ(+wav.sample_size, 1u);
    EXPECT_TRUE(cfg().nic.modified);
}

// ---- overlay display and SNMP ----

TEST_F(ConfigPages, OverlayColoursByKind)
{
    auto& d = cfg().lumen.rec.display;
    // A colour is stored with FF in its low byte. The box shows the upper three bytes, 0x123456.
    d.crawl_colours[2][0] = 0x123456FF;
    refill();
    clear_marks();
    // The colour boxes are found by object name on the whole window rather than through
    // page_widget.
    auto& text = *w->findChild<binding::ColourBox*>(QStringLiteral("cboTextColor"));
    // Switching the kind only reloads the boxes from the stored entries, so the record is not
    // marked.
    choose(on<QComboBox>("tab_ip_devices", "cboLumenColorType"), 3); // "Crawl, Tests"
    EXPECT_EQ(text.colour(), 0x123456u);
    EXPECT_FALSE(cfg().lumen.modified);

    auto& bg = *w->findChild<binding::ColourBox*>(QStringLiteral("cboBgColor"));
    // set_colour followed by activated stands in for the operator's choice, as with the radio
    // combo.
    bg.set_colour(0xDDDDDD);
    emit bg.activated(bg.currentIndex());
    // The chosen 0xDDDDDD is stored as 0xDDDDDDFF in the background slot of the same kind. The
    // text colour next to it is unchanged.
    EXPECT_EQ(d.crawl_colours[2][1], 0xDDDDDDFFu);
    EXPECT_EQ(d.crawl_colours[2][0], 0x123456FFu);
    EXPECT_TRUE(cfg().lumen.modified);
    EXPECT_TRUE(w->state().changed_indicator_shown());

    EXPECT_EQ(on<QSpinBox>("tab_ip_devices", "spinCrawlPosition").maximum(), 478);
}

TEST_F(ConfigPages, SnmpFlags)
{
    auto& s = cfg().snmp.rec;
    s.enabled = 1;
    // All bits are set so the fill's masking shows: 0xFF becomes 0xF3, dropping 0x0C, and the
    // record is not marked.
    s.permissions = 0xFF;
    refill();
    EXPECT_EQ(+s.permissions, 0xF3) << "the fill drops what the device does not know";
    EXPECT_FALSE(cfg().snmp.modified);
    for (const char* box : {"cb_enable_snmp", "cb_snmp_config", "cb_snmp_aborts", "cb_snmp_encode", "cb_snmp_tests"})
        EXPECT_TRUE(on<QCheckBox>("tab_snmp_cfg", box).isChecked()) << box;
    // Unticking this box clears 0x90: 0xF3 becomes 0x63.
    on<QCheckBox>("tab_snmp_cfg", "cb_snmp_tests").click();
    EXPECT_EQ(+s.permissions, 0x63);
    // Unticking this box clears 0x03: 0x63 becomes 0x60.
    on<QCheckBox>("tab_snmp_cfg", "cb_snmp_config").click();
    EXPECT_EQ(+s.permissions, 0x60);
    EXPECT_TRUE(cfg().snmp.modified);
    EXPECT_TRUE(w->state().changed_indicator_shown());
}

} // namespace
