// The IP-device entry dialog without a window: each panel shows an entry and
// stores it back byte for byte, its rules, and the location selection.
#include "bind_test_page.h"
#include "config/record_text.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "ui/bind/colour_box.h"
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "util/quor_utils_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Panel = ipdev_gui::Panel;

// Compares raw bytes, padding included, so the round-trip tests also catch stray bytes that
// field-by-field equality would miss.
template <class T>
bool same_bytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Where a test's entries differ from what they should be, the first differing byte.
template <class T>
std::string first_difference(const T& a, const T& b)
{
    // Returns an empty string when the objects match, so a passing EXPECT prints nothing;
    // otherwise it returns text such as "byte 12: 5 != 0".
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(T); ++i) {
        if (x[i] == y[i])
            continue;
        // Fits the longest possible text: "byte ", up to 20 digits, ": ", three digits, " != " and
        // three digits come to 37 characters.
        char text[48];
        std::snprintf(text, sizeof text, "byte %zu: %u != %u", i, unsigned(x[i]), unsigned(y[i]));
        return text;
    }
    return {};
}

uint32_t ip(const char* text) { return QuorUtils::ip_from_text(text); }

// Each item ends in a five-digit code in parentheses; leading zeros drop when a code is stored, so
// "(00501)" becomes 501.
const QStringList kCounties = {"Fairfax County, VA (51059)", "Anne Arundel County, MD (24003)",
                               "Los Angeles County, CA (06037)"};
const QStringList kUsers = {"Operator (00501)", "Night Shift (00502)"};

// `prompts` is declared before `dialog`, so it exists before the dialog is built and is destroyed
// after it.
class IpDevDialog : public ::testing::Test, uitest::WithApp {
protected:
    template <class W>
    W& get(const char* name)
    {
        // Throws with the name on a miss, so a misspelt widget name fails the test rather than
        // crashing it.
        auto* widget = dialog.findChild<W*>(QString::fromLatin1(name));
        if (!widget)
            throw std::runtime_error(std::string("no widget ") + name);
        return *widget;
    }
    QListWidget& fips() { return get<QListWidget>("list_selected_fips"); }
    // Sets the check state through the item, as a user click would, so the dialog's handlers run;
    // the location-limit test relies on this.
    void tick(QListWidget& list, int row, bool on = true)
    {
        list.item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    testsupport::FakePrompts prompts;
    Twnd_ipdev_cfg_gui dialog;
};

// A `field12` of 0 falls back to the entry's address; the locations pair county 51059 with user
// 501.
tDvs168Entry server(uint32_t flags, uint32_t field12)
{
    tDvs168Entry e = dvs168_config::empty_entry();
    e.flags = flags;
    e.address = ip("10.1.2.3");
    e.port = 5000;
    e.field12 = field12 ? field12 : e.address;
    record_text::set(e.name, "Head End");
    e.location_count = 2;
    e.locations[0] = 51059;
    e.locations[1] = 501;
    // The entry is validated here so that it matches the form the store side is checked in.
    dvs168_config::validate_entry(e);
    return e;
}

// Each protocol, a non-default port, and what the panel cannot show (flag
// bits 0 and 31 and the reserved texts) come back as they were.
TEST_F(IpDevDialog, EveryServerProtocolShowsAndStoresTheSameEntry)
{
    using namespace dvs168_config;
    // 100 characters stays within the username edit's 127-character limit, so nothing is cut on
    // the way through.
    const std::string user(100, 'u');
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t field12;
        int item;
    };
    // `item` is the protocol combo index the entry must select; the hidden-bit case must still
    // show the first item, 0.
    const Case cases[] = {
        {"dncs", kFlagUseEasDuration | kFlagTextWithEan | kFlagDisableEomAbort, 0, 0},
        {"splicer", kFlagDcmSplicer | kFlagUseEasDuration, 0, 1},
        {"ftp", kFlagFtpRecipient | kFlagTextWithEan, 0, 2},
        {"middleware", kFlagMiddleware, 9, 3},
        {"hidden_bits", kFlagTextProtocol | kFlagKeepReserved | kFlagUseEasDuration, 0, 0},
    };
    for (const Case& c : cases) {
        tDvs168Entry e = server(c.flags, c.field12);
        // The middleware item (3) is skipped because its panel empties the FTP username, as the
        // protocol-rules test shows.
        if (c.item != 3) {
            record_text::set(e.ftp_user, user);
            record_text::set(e.ftp_password, "secret");
        }
        record_text::set(e.reserved_text1, "kept one");
        record_text::set(e.reserved_text2, "kept two");
        validate_entry(e);
        dialog.show_dvs168_entry(e, kCounties, kUsers);
        EXPECT_EQ(dialog.windowTitle().toStdString(), ipdev_gui::kServerTitle);
        EXPECT_EQ(get<QComboBox>("combo_protocol_type").currentIndex(), c.item) << c.name;
        EXPECT_EQ(get<QSpinBox>("spin_sa_port").value(), 5000) << c.name << ": the stored port shows over the default";
        // A show followed by a store with no edits in between must give back the same bytes, flags
        // the panel cannot show included.
        tDvs168Entry stored = dialog.store_dvs168_entry();
        validate_entry(stored);
        EXPECT_TRUE(same_bytes(stored, e)) << c.name << " " << first_difference(stored, e);
    }
    EXPECT_EQ(get<QSpinBox>("spin_msg_token").maximum(), 9);
    EXPECT_EQ(get<QLineEdit>("edit_sa_username").maxLength(), 127);
}

TEST_F(IpDevDialog, ProtocolRulesOfTheFtpAndMiddlewareItems)
{
    dialog.show_dvs168_entry(server(0, 0), kCounties, kUsers);
    auto& protocol = get<QComboBox>("combo_protocol_type");
    // Setting the index does not run the protocol rules; `change_eac_protocol_type` is called by
    // hand after each change.
    protocol.setCurrentIndex(2);
    dialog.change_eac_protocol_type();
    EXPECT_EQ(get<QSpinBox>("spin_sa_port").value(), 21);
    EXPECT_FALSE(get<QSpinBox>("spin_sa_port").isEnabled());
    EXPECT_TRUE(get<QCheckBox>("cb_use_ean_text").isChecked());
    protocol.setCurrentIndex(3);
    dialog.change_eac_protocol_type();
    EXPECT_EQ(get<QSpinBox>("spin_sa_port").value(), 4670);
    EXPECT_TRUE(get<QLineEdit>("edit_sa_username").text().isEmpty());
    EXPECT_TRUE(get<QSpinBox>("spin_msg_token").isEnabled());
    const tDvs168Entry stored = dialog.store_dvs168_entry();
    // Only the masked bits are compared, and they must hold the middleware flag alone.
    EXPECT_EQ(stored.flags & 0xE000001F, dvs168_config::kFlagMiddleware);
    // `field12` comes out as 1, not the address that `server(0, 0)` put there.
    EXPECT_EQ(stored.field12, 1u);
}

TEST_F(IpDevDialog, EachScte18TransportShowsAndStoresTheSameEntry)
{
    // Transports 0 to 2; transport 2 labels the PID field as MTU, and only transport 0 enables the
    // discontinuity box.
    for (uint8_t transport = 0; transport <= 2; ++transport) {
        tScte18Entry e{};
        scte18_config::set_entry_defaults(e);
        e.address = ip("10.0.0.7");
        e.port = 6000;
        e.transport = transport;
        e.pid = 0x1ABC;
        // 260 is also the MTU spin's minimum, so the lower bound must survive the round trip.
        e.packet_size = 260;
        e.repeat_rate = 30;
        e.details_source_id = 65535; // out of band, unclamped
        e.audio_source_id = 4;
        e.details_major = 12;
        e.details_minor = 3;
        e.send_twice = 1;
        // Set only for transport 0, the one transport whose discontinuity box is enabled.
        e.discontinuity = transport == 0;
        e.group = 4;
        e.flags = scte18_config::kFlagDisableAbort;
        e.initial_repeats = 7;
        e.exception_count = 1;
        e.exceptions[0] = {2, 900, 0};
        record_text::set(e.name, "Hub");
        e.location_count = 1;
        e.locations[0] = 24003;
        scte18_config::validate_entry(e);
        dialog.show_scte18_entry(e, kCounties, "Modify a SCTE-18 Recipient", 0, kUsers);
        tScte18Entry stored = dialog.store_scte18_entry();
        scte18_config::validate_entry(stored);
        EXPECT_TRUE(same_bytes(stored, e)) << int(transport) << " " << first_difference(stored, e);
        EXPECT_EQ(get<QLabel>("lbl_scte18_pid").text(), transport == 2 ? "MTU" : "PID");
        EXPECT_EQ(get<QCheckBox>("cb_scte18_use_discontinuity").isEnabled(), transport == 0);
    }
    EXPECT_EQ(get<QSpinBox>("spin_scte18_mtu").minimum(), 260);
}

TEST_F(IpDevDialog, GroupModeGreysWhatBelongsToOneRecipient)
{
    tScte18Entry e{};
    scte18_config::set_entry_defaults(e);
    // Passing 5 instead of 0 puts the panel in group mode, where the fields of a single recipient
    // are greyed.
    dialog.show_scte18_entry(e, kCounties, "x", 5, kUsers);
    for (const char* name : {"edit_scte18_name", "edit_scte18_ip", "spin_scte18_port", "spin_scte18_group",
                             "btn_scte18_fips"})
        EXPECT_FALSE(get<QWidget>(name).isEnabled()) << name;
    EXPECT_TRUE(get<QWidget>("spin_scte18_repeats").isEnabled());
}

TEST_F(IpDevDialog, PidTakesHexadecimalDigitsOnly)
{
    auto& pid = get<QLineEdit>("edit_scte18_pid");
    pid.clear();
    QString text = QStringLiteral("1g2F");
    int at = 0;
    // Validation stops at the 'g', so the whole text is Invalid; "1aF0" is all hex digits, in
    // either case.
    EXPECT_EQ(pid.validator()->validate(text, at), QValidator::Invalid);
    text = QStringLiteral("1aF0");
    EXPECT_EQ(pid.validator()->validate(text, at), QValidator::Acceptable);
}

TEST_F(IpDevDialog, OverlayWithFullScreenColourShowsAndStoresTheSameDevice)
{
    tLumenDevice d = lumen_config::block_template();
    d.address = ip("192.168.5.9");
    d.port = 7000;
    d.stream_port = 7001;
    record_text::set(d.name, "Studio");
    d.resolution = 3;
    d.flags = lumen_config::kFlagStreamAudio;
    d.full_screen = 1;
    // The colour 0x123456 is shifted left 8 bits and 0xFF is put in the low byte.
    d.screen_colour = 0x123456u << 8 | 0xFF;
    d.show_alert_image = 1;
    // 850 is the alert-image X spin's maximum, checked below, so the upper bound has to pass
    // through unchanged.
    d.image_x = 850;
    d.logo_y = 479;
    d.holdoff_input = 1;
    d.location_count = 1;
    // A single location 0 means all locations, so the "all" box shows checked.
    d.locations[0] = 0;
    lumen_config::validate_device(d);
    dialog.show_overlay_entry(d, kCounties, "Modify a Lumenpane Overlay Device", kUsers);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify a Lumenpane Overlay Device"));
    EXPECT_TRUE(get<QCheckBox>("cb_all_fips").isChecked());
    tLumenDevice stored = dialog.store_overlay_entry();
    lumen_config::validate_device(stored);
    EXPECT_TRUE(same_bytes(stored, d)) << first_difference(stored, d);
    EXPECT_EQ(get<QSpinBox>("spin_alert_image_xpos").maximum(), 850);
}

// The alert-ready bit has no visible box, and a box left as shown keeps the
// bits of its pair as they were.
TEST_F(IpDevDialog, SnmpKeepsTheBitsItsBoxesDoNotChange)
{
    tSnmpDestination d = snmp_config::destination_template();
    d.address = ip("10.9.9.9");
    // Port 0 shows as 162 in the spin; the store puts 162 in its place.
    d.port = 0;
    // This gives 0x3700; the 0x1000 bit has no box and stays set through both stores.
    d.kinds = 0x2700 | 0x1000;
    dialog.show_snmp_entry(d, "SNMP Server Settings");
    EXPECT_EQ(get<QSpinBox>("spin_snmp_port").value(), 162);
    tSnmpDestination stored = dialog.store_snmp_entry();
    EXPECT_EQ(stored.kinds, 0x3700);
    get<QCheckBox>("cb_snmp_heartbeat").setChecked(false);
    get<QCheckBox>("cb_log_traps").setChecked(true);
    stored = dialog.store_snmp_entry();
    // 0x3700 with 0x2100 cleared is 0x1600; adding 0x0800 gives 0x1E00.
    EXPECT_EQ(stored.kinds, (0x3700 & ~0x2100) | 0x0800);
}

TEST_F(IpDevDialog, LocationCodesOfNoItemKeepAnItemOfTheirOwn)
{
    tIpDevEntry e{};
    e.address = ip("10.0.0.2");
    e.port = 9100;
    e.code_count = 3;
    e.codes[0] = 51059;
    e.codes[1] = 12345; // in no list
    e.codes[2] = 502;
    dialog.show_ipswitch_entry(e, kCounties, kUsers);
    auto& list = get<QListWidget>("list_ipgpo_fips");
    // Three counties, two users, and one item for the unlisted code 12345 make six.
    ASSERT_EQ(list.count(), 6);
    // Item 4 is the second user, after the three counties and the first user.
    EXPECT_EQ(list.item(4)->text(), QStringLiteral("User: Night Shift (00502)"));
    const tIpDevEntry stored = dialog.store_ipswitch_entry();
    EXPECT_EQ(stored.code_count, 3u);
    // In list order: the county, the user, then the unlisted code.
    EXPECT_EQ(stored.codes[0], 51059u);
    EXPECT_EQ(stored.codes[1], 502u);
    EXPECT_EQ(stored.codes[2], 12345u);
}

TEST_F(IpDevDialog, AThirtyThirdLocationIsRefusedAndTheClickedItemUnticked)
{
    // Forty counties with codes 01001 to 01040 and no users give exactly forty list items.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("County %1 (%2)").arg(i).arg(1001 + i, 5, 10, QLatin1Char('0'));
    tDvs168Entry e = server(0, 0);
    e.location_count = 1;
    e.locations[0] = 0;
    dialog.show_dvs168_entry(e, many, {});
    // The entry shows "all" checked because its only location is 0; clicking the box clears it and
    // enables the list.
    get<QCheckBox>("cb_all_fips").click();
    EXPECT_TRUE(fips().isEnabled());
    // Ticks rows 2 to 33, which is 32 locations and reaches the limit.
    for (int i = 0; i < 32; ++i)
        tick(fips(), i + 2);
    // Registered before the tick that raises the warning; row 37 would be the 33rd location.
    prompts.expect_message(platform::PromptAnswer::ok, "", ipdev_gui::kTooManyLocations);
    tick(fips(), 37);
    EXPECT_EQ(fips().item(37)->checkState(), Qt::Unchecked);
    ipdev_gui::Codes codes{};
    // Only the 32 accepted locations are read; the refused row is not counted.
    EXPECT_EQ(ipdev_gui::read_location_list(fips(), get<QCheckBox>("cb_all_fips"), codes), 32u);
}

TEST_F(IpDevDialog, NoLocationTickedIsAllLocationsExceptForAnIpSwitch)
{
    tDvs168Entry e = server(0, 0);
    e.location_count = 1;
    e.locations[0] = 0;
    dialog.show_dvs168_entry(e, kCounties, kUsers);
    // With "all" cleared and nothing ticked, the store writes a single 0, meaning all locations.
    get<QCheckBox>("cb_all_fips").setChecked(false);
    const tDvs168Entry stored = dialog.store_dvs168_entry();
    EXPECT_EQ(stored.location_count, 1u);
    EXPECT_EQ(stored.locations[0], 0u);

    tIpDevEntry s{};
    s.address = ip("10.0.0.2");
    s.port = 9100;
    s.code_count = 1;
    dialog.show_ipswitch_entry(s, kCounties, kUsers);
    get<QCheckBox>("cb_ipgpo_all_fips").setChecked(false);
    tIpDevList list{};
    // An IP switch with no location ticked is refused; ticking one item makes it valid.
    EXPECT_FALSE(dialog.check_ipswitch_entry(-1, list));
    tick(get<QListWidget>("list_ipgpo_fips"), 1);
    EXPECT_TRUE(dialog.check_ipswitch_entry(-1, list));
}

// Two recipients may share an address on different ports; overlay devices may not share one.
TEST_F(IpDevDialog, ChecksUseTheUnitsDuplicateRules)
{
    tScte18List recipients{};
    scte18_config::set_defaults(recipients);
    recipients.entries[0].address = ip("10.0.0.5");
    recipients.entries[0].port = 5050;
    tScte18Entry e = recipients.entries[1];
    dialog.show_scte18_entry(e, kCounties, "t", 0, kUsers);
    get<QLineEdit>("edit_scte18_ip").setText("10.0.0.5");
    get<QSpinBox>("spin_scte18_port").setValue(5050);
    // Index -1 checks a new entry against every entry, so it collides with entry 0; passing 0
    // treats entry 0 as the one being edited and skips it.
    EXPECT_FALSE(dialog.check_scte18_entry(-1, recipients));
    EXPECT_TRUE(dialog.check_scte18_entry(0, recipients));
    get<QSpinBox>("spin_scte18_port").setValue(5051);
    EXPECT_TRUE(dialog.check_scte18_entry(-1, recipients));
    get<QLineEdit>("edit_scte18_ip").setText("255.255.255.255");
    // The broadcast address is refused even on a free port.
    EXPECT_FALSE(dialog.check_scte18_entry(-1, recipients));

    tLumenConfig overlays{};
    lumen_config::set_defaults(overlays);
    overlays.devices[0].address = ip("10.0.0.5");
    overlays.devices[0].port = 1;
    dialog.show_overlay_entry(lumen_config::block_template(), kCounties, "t", kUsers);
    get<QLineEdit>("edit_lumen_ip").setText("10.0.0.5");
    // The overlay has a different port from device 0 but the same address, and that alone is
    // refused.
    get<QSpinBox>("spin_lumen_tcp_port").setValue(2);
    EXPECT_FALSE(dialog.check_overlay_entry(-1, overlays));
}

// The sub-panels are panels of the same dialog; their edits live until the entry is stored.
TEST_F(IpDevDialog, ReopeningTheExceptionsKeepsTheDialogsEdits)
{
    tScte18Entry e{};
    scte18_config::set_entry_defaults(e);
    dialog.show_scte18_entry(e, kCounties, "t", 0, kUsers);
    get<QPushButton>("btn_scte18_exceptions").click();
    EXPECT_EQ(dialog.shown_panel(), Panel::exceptions);
    // Switching to out-of-band lets the major field take a source ID up to 65535, so 4000 is
    // accepted.
    get<QCheckBox>("cb_exception_reference").click(); // out of band: a source ID up to 65535
    get<QSpinBox>("spin_exception_major").setValue(4000);
    get<QSpinBox>("spin_exception_minor").setValue(3);
    get<QPushButton>("btn_exception_add").click();
    get<QPushButton>("btn_exception_ok").click();
    EXPECT_EQ(dialog.shown_panel(), Panel::scte18);
    // Reopening the exceptions panel shows the item added before; it is held in the dialog until
    // the store.
    get<QPushButton>("btn_scte18_exceptions").click();
    ASSERT_EQ(get<QListWidget>("list_selected_exceptions").count(), 1);
    EXPECT_EQ(get<QListWidget>("list_selected_exceptions").item(0)->text(),
              QStringLiteral("Out-of-band, Source ID 4000"));
    const tScte18Entry stored = dialog.store_scte18_entry();
    EXPECT_EQ(stored.exception_count, 1);
    // Kind 2 is the out-of-band form chosen by the reference box; `first` carries the source ID
    // 4000.
    EXPECT_EQ(stored.exceptions[0].kind, 2);
    EXPECT_EQ(stored.exceptions[0].first, 4000);
}

TEST_F(IpDevDialog, ABadCustomDescriptorStaysOpenWithItsCharactersMarked)
{
    tScte18Entry e{};
    scte18_config::set_entry_defaults(e);
    dialog.show_scte18_entry(e, kCounties, "t", 0, kUsers);
    get<QPushButton>("btn_scte18_descriptors").click();
    ASSERT_EQ(dialog.shown_panel(), Panel::descriptors);
    auto& type = get<QComboBox>("combo_scte18_descriptor_type");
    // Item 1 is the custom type; as with the protocol combo, the change handler is called by hand.
    type.setCurrentIndex(1);
    dialog.change_scte18_descriptor_type();
    get<QPlainTextEdit>("memo_custom_scte18_descriptor").setPlainText("0A0G");
    // OK with a bad character shows this message, replaces 'G' with '*', and keeps the descriptors
    // panel open.
    prompts.expect_message(platform::PromptAnswer::ok, "", "Invalid characters have been replaced");
    get<QPushButton>("btn_scte18_descriptor_ok").click();
    EXPECT_EQ(dialog.shown_panel(), Panel::descriptors);
    EXPECT_EQ(get<QPlainTextEdit>("memo_custom_scte18_descriptor").toPlainText(), QStringLiteral("0A0*"));
    // Six hex digits are three bytes, so the stored descriptor has length 3.
    get<QPlainTextEdit>("memo_custom_scte18_descriptor").setPlainText("0A0B0C");
    get<QPushButton>("btn_scte18_descriptor_ok").click();
    EXPECT_EQ(dialog.shown_panel(), Panel::scte18);
    EXPECT_EQ(get<QComboBox>("combo_scte18_descriptor").currentText(), QStringLiteral("Custom"));
    const tScte18Entry stored = dialog.store_scte18_entry();
    EXPECT_EQ(stored.descriptor_count, 1);
    EXPECT_EQ(stored.descriptors[0].length, 3);
}

TEST_F(IpDevDialog, VecimaTypeIsRefusedBesideAnotherDescriptor)
{
    tScte18Entry e{};
    scte18_config::set_entry_defaults(e);
    for (int i = 0; i < 2; ++i) {
        e.descriptors[i].identifier = scte18_config::kRawId;
        e.descriptors[i].length = 2;
    }
    e.descriptor_count = 2;
    dialog.show_scte18_entry(e, kCounties, "t", 0, kUsers);
    auto& list = get<QComboBox>("combo_scte18_descriptor");
    // The combo holds three items for the entry's two descriptors.
    ASSERT_EQ(list.count(), 3);
    list.setCurrentIndex(0);
    get<QPushButton>("btn_scte18_descriptors").click();
    auto& type = get<QComboBox>("combo_scte18_descriptor_type");
    // Item 4 is refused while another descriptor exists, and the type combo goes back to item 0.
    type.setCurrentIndex(4);
    prompts.expect_message(platform::PromptAnswer::ok, "", "Cannot select a Vecima descriptor");
    dialog.change_scte18_descriptor_type();
    EXPECT_EQ(type.currentIndex(), 0);
}

} // namespace
