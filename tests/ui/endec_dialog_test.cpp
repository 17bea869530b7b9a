// The entry dialog's panels: what each show routine puts into its widgets and
// what each store routine takes back. Widgets are found inside the dialog.

#include "config/endec_log.h"
#include "config/record_text.h"
#include "support/fake_prompts.h"
#include "bind_test_page.h"
#include "support/qt_app.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/dialogs/endec_entries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class EndecDialog : public ::testing::Test, uitest::WithApp {
protected:
    // The dialog never appears on screen, yet its children still change their visibility relative
    // to it, which shown relies on.
    EndecDialog() { dialog.setAttribute(Qt::WA_DontShowOnScreen); }

    // Finds a child by object name anywhere inside the dialog. A missing widget throws with its
    // name, which fails the test instead of dereferencing null.
    template <class W>
    W& get(const char* name)
    {
        auto* w = dialog.findChild<W*>(QString::fromLatin1(name));
        if (!w)
            throw std::runtime_error(std::string("no widget ") + name);
        return *w;
    }
    // Asks about visibility with the dialog as the ancestor, so the answer holds while the dialog
    // itself stays hidden.
    bool shown(const char* name) { return get<QWidget>(name).isVisibleTo(&dialog); }
    // Builds an event entry with priority 5 and alert type 1. The editor shows these as priority 5
    // and Warning in every case below.
    static tEventEntry event(uint8_t mode, uint8_t display, const char* code = "ABC", uint8_t custom = 0)
    {
        tEventEntry e{};
        record_text::set(e.code, code);
        e.mode = mode;
        e.priority = 5;
        e.alert_type = 1;
        e.display_mode = display;
        e.custom = custom;
        return e;
    }

    // Registered with no expected boxes. It is declared before the dialog, so it outlives it.
    testsupport::FakePrompts unexpected_boxes;
    Twnd_endec_cfg_gui dialog{nullptr};
};

} // namespace

TEST_F(EndecDialog, EveryPanelIsBuiltHiddenAndOnlyTheShownOneShows)
{
    // All seven panels exist from construction and start hidden.
    for (const char* name : {"panel_event_config", "panel_user_config", "panel_add_county", "panel_location_config",
                             "panel_county_config", "panel_endec_sites_config", "panel_station_msg_gui"}) {
        ASSERT_NE(dialog.panel(name), nullptr) << name;
        EXPECT_FALSE(dialog.panel(name)->isVisibleTo(&dialog)) << name;
    }
    EXPECT_EQ(get<QComboBox>("combo_cg_color").currentText(), "White Text, Black Background");
    EXPECT_EQ(get<QSpinBox>("spin_cg_line").maximum(), 11);
    // Showing an event makes the event panel visible and leaves the others hidden. hide_panels
    // hides it again.
    dialog.show_event_entry(3, event(3, 0));
    EXPECT_TRUE(dialog.panel("panel_event_config")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.panel("panel_user_config")->isVisibleTo(&dialog));
    dialog.hide_panels();
    EXPECT_FALSE(dialog.panel("panel_event_config")->isVisibleTo(&dialog));
}

TEST_F(EndecDialog, TheEventEditorShowsAndStoresAnEvent)
{
    // Each case gives the entry's mode and display mode, whether the enable box is clicked, the
    // values stored back, and whether the display-mode and custom-code widgets show.
    struct Case {
        int index;
        uint8_t mode, display;
        bool tick;
        uint8_t stored_mode, stored_display;
        bool display_shown, custom_shown;
    };
    // Mode 3 loads as enabled and 0 as disabled, and the click flips the box. So ticked mode 0
    // stores 3, and unticked mode 3 stores 0.
    const Case cases[] = {
        {3, 3, 1, false, 3, 1, true, false},  // enabled stays enabled, Tune-To kept
        {3, 0, 0, true, 3, 0, true, false},   // ticked: enabled
        {3, 3, 0, true, 0, 0, true, false},   // unticked: disabled
        {53, 3, 1, false, 3, 0, false, false}, // a local access event: no display mode, stored 0
        {60, 3, 0, false, 3, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const tEventEntry stored = event(c.mode, c.display);
        dialog.show_event_entry(c.index, stored);
        EXPECT_EQ(get<QLabel>("label_event_title").text(),
                  QString::fromLatin1(eas_config::EventDefaults[size_t(c.index)].name) + " Event Settings");
        EXPECT_EQ(get<QSpinBox>("spin_event_priority").value(), 5);
        EXPECT_EQ(get<QComboBox>("combo_alert_type").currentText(), "Warning");
        // Events without a display mode hide both the combo and its label. For event 53 this
        // stores display mode 0 although the entry had 1.
        EXPECT_EQ(shown("combo_display_mode"), c.display_shown);
        EXPECT_EQ(shown("label_display_mode"), c.display_shown);
        EXPECT_EQ(shown("edit_custom_event"), c.custom_shown);
        EXPECT_FALSE(shown("memo_event_text"));
        if (c.tick)
            get<QCheckBox>("cb_enable_event").click();
        tEventEntry e = stored;
        dialog.store_event_entry(e);
        EXPECT_EQ(e.mode, c.stored_mode);
        EXPECT_EQ(e.display_mode, c.stored_display);
        // Every store sets option to 9, whatever the case.
        EXPECT_EQ(e.option, 9);
    }
}

TEST_F(EndecDialog, TheCustomCodeOfTheUserDefinableEvents)
{
    struct Case {
        const char* typed;
        uint8_t custom;
        const char* code;
    };
    // A code is kept only as three letters or digits. AB is too short, and ab- loses its dash in
    // the edit, so both store custom 0 and keep ZZZ. x9q is stored upper-cased as X9Q.
    const Case cases[] = {{"ABC", 1, "ABC"}, {"AB", 0, "ZZZ"}, {"ab-", 0, "ZZZ"}, {"x9q", 1, "X9Q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const tEventEntry stored = event(3, 0, "ZZZ", 0);
        // Event 60 takes a custom code. Its edit stays disabled until the custom box is ticked.
        dialog.show_event_entry(60, stored);
        auto& edit = get<QLineEdit>("edit_custom_event");
        EXPECT_FALSE(edit.isEnabled());
        get<QCheckBox>("cb_custom_event").click();
        EXPECT_TRUE(edit.isEnabled());
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        EXPECT_FALSE(edit.text().contains('-')) << "letters and digits only";
        tEventEntry e = stored;
        dialog.store_event_entry(e);
        EXPECT_EQ(e.custom, c.custom);
        EXPECT_EQ(record_text::peek(e.code), c.code);
    }
    // A stored code loads as it is; unticking empties the edit.
    dialog.show_event_entry(61, event(3, 0, "q-1", 1));
    EXPECT_EQ(get<QLineEdit>("edit_custom_event").text(), "q-1");
    EXPECT_TRUE(get<QCheckBox>("cb_custom_event").isChecked());
    get<QCheckBox>("cb_custom_event").click();
    EXPECT_TRUE(get<QLineEdit>("edit_custom_event").text().isEmpty());
}

TEST_F(EndecDialog, TheZoneEditorStoresZonesOnlyWithRouting)
{
    tCountyEntry county{};
    county.fips = 4013;
    // Parts 0x011 has bits 0 and 4 set, and item 4 of the subdivision list shows bit 4.
    county.parts = 0x011;
    // Value 0x00F0 has bits 4 to 7 set, so zone item 4 loads ticked.
    county.value = 0x00F0;
    county.reserved12 = 7;
    county.flag16 = 2;
    tDeviceConfig device{};
    device.gpio.zone_routing_a = 1;
    device.gpio.zone_routing_b = 0;

    // With only the first routing set, the zone list is disabled. Storing then clears value,
    // flag16 and reserved12, while parts is kept.
    dialog.show_county_zones(county, device);
    auto& zones = get<QListWidget>("cb_list_zones");
    EXPECT_FALSE(zones.isEnabled());
    EXPECT_EQ(get<QListWidget>("cb_list_subdivision").item(4)->checkState(), Qt::Checked);
    tCountyEntry e = county;
    dialog.store_county_zones(e);
    EXPECT_EQ(e.value, 0u) << "routing off";
    EXPECT_EQ(e.parts, 0x011);
    EXPECT_EQ(e.flag16, 0);
    EXPECT_EQ(e.reserved12, 0u);

    device.gpio.zone_routing_b = 2;
    // With the second routing set, the zone list is enabled and loads value's bits.
    dialog.show_county_zones(county, device);
    ASSERT_TRUE(zones.isEnabled());
    EXPECT_EQ(zones.item(4)->checkState(), Qt::Checked);
    for (int i = 0; i < zones.count(); ++i)
        zones.item(i)->setCheckState(i == 0 || i == 31 ? Qt::Checked : Qt::Unchecked);
    EXPECT_EQ(zones.item(31)->text(), "Zone 32");
    e = county;
    dialog.store_county_zones(e);
    EXPECT_EQ(e.value, 0x80000001u);
    EXPECT_EQ(e.flag16, 0);
}

TEST_F(EndecDialog, TheUserEditorLoadsTheEntryAndKeepsBitsItCannotShow)
{
    tUserEntry stored{};
    stored.id = 640;
    record_text::set(stored.name, "Dispatch");
    record_text::set(stored.pin, "2468");
    record_text::set(stored.password, "radio-room");
    stored.options = 7;
    stored.permissions = 0x01 | 0x20; // part of "Configuration", part of "EAS Alerts"
    stored.interfaces = 0x02;
    stored.locations[0] = 4013;
    stored.locations[3] = 4015;
    const QStringList counties{"Autauga, AL (01001)", "Maricopa, AZ (04013)"};

    // For this user, priority 7 comes from options but its spin box is hidden, and the PIN is
    // masked.
    dialog.show_user_entry(stored, counties, false, false);
    EXPECT_EQ(get<QSpinBox>("spin_user_priority").value(), 7);
    EXPECT_FALSE(shown("spin_user_priority"));
    EXPECT_EQ(get<QLineEdit>("edit_user_pin").echoMode(), QLineEdit::Password);
    auto& access = get<QListWidget>("cblist_user_access");
    EXPECT_EQ(access.item(0)->checkState(), Qt::Checked) << "any bit of a right ticks it";
    EXPECT_EQ(access.item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(access.item(1)->checkState(), Qt::Unchecked);
    // The first location, 4013, matches the county whose text ends in (04013). Location 1 is 0, so
    // the second box has no choice.
    EXPECT_EQ(get<QComboBox>("combo_user_county1").currentText(), "Maricopa, AZ (04013)");
    EXPECT_EQ(get<QComboBox>("combo_user_county2").currentIndex(), -1);

    // Untouched, the rights keep their partial bits; the fourth code, id and priority survive.
    const tUserEntry same = dialog.store_user_entry(false, stored);
    // memcmp proves a byte-identical round trip, including the partial bits of rights 0 and 2 and
    // the fourth location, 4015.
    EXPECT_EQ(std::memcmp(&same, &stored, sizeof stored), 0);

    // Any key in the second or third county box clears it.
    auto& second = get<QComboBox>("combo_user_county2");
    second.setCurrentIndex(0);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&second, &key);
    EXPECT_EQ(second.currentIndex(), -1);

    // Ticking item 1 adds its 16 to the kept bits: 0x01 | 0x20 | 0x10 = 0x31.
    access.item(1)->setCheckState(Qt::Checked);
    const tUserEntry more = dialog.store_user_entry(false, stored);
    EXPECT_EQ(more.permissions, 0x01 | 0x20 | 16);

    // The administrator's lists are ticked and fixed; a new user starts at 15.
    dialog.show_user_entry(stored, counties, true, true);
    EXPECT_FALSE(access.isEnabled());
    EXPECT_FALSE(get<QLineEdit>("edit_user_name").isEnabled());
    EXPECT_EQ(get<QLineEdit>("edit_user_pin").echoMode(), QLineEdit::Normal);
    for (int i = 0; i < access.count(); ++i)
        EXPECT_EQ(access.item(i)->checkState(), Qt::Checked);
}

// The second and third county boxes clear on a key, but the keys that move
// between fields still move, keeping the county, and Shift alone clears nothing.
TEST_F(EndecDialog, CountyBoxesThatClearOnAKeyLetTheFocusMove)
{
    const QStringList counties{"Autauga, AL (01001)", "Maricopa, AZ (04013)"};
    // An empty entry leaves the county boxes with no choice, so each case first picks county 1
    // before pressing its key.
    dialog.show_user_entry(tUserEntry{}, counties, false, false);
    dialog.show();
    QApplication::setActiveWindow(&dialog); // focus moves only in the active window
    ASSERT_EQ(QApplication::activeWindow(), &dialog);
    auto& second = get<QComboBox>("combo_user_county2");
    auto& third = get<QComboBox>("combo_user_county3");
    struct Case {
        QComboBox* box;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QComboBox* focus_after; // nullptr: some field outside the two boxes
        bool cleared;
    };
    const Case cases[] = {
        {&second, Qt::Key_Tab, Qt::NoModifier, &third, false},
        {&third, Qt::Key_Tab, Qt::ShiftModifier, &second, false},
        {&third, Qt::Key_Backtab, Qt::ShiftModifier, &second, false},
        {&second, Qt::Key_Down, Qt::NoModifier, &third, false},
        {&second, Qt::Key_Right, Qt::NoModifier, &third, false},
        {&third, Qt::Key_Up, Qt::NoModifier, &second, false},
        {&third, Qt::Key_Left, Qt::NoModifier, &second, false},
        {&third, Qt::Key_Tab, Qt::NoModifier, nullptr, false},
        {&second, Qt::Key_Shift, Qt::ShiftModifier, &second, false},
        {&second, Qt::Key_A, Qt::NoModifier, &second, true},
        {&third, Qt::Key_Delete, Qt::NoModifier, &third, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString() + " key " + std::to_string(int(c.key)));
        c.box->setCurrentIndex(1);
        c.box->setFocus();
        ASSERT_TRUE(c.box->hasFocus());
        // Tab, Backtab and the arrows move between the boxes: Down and Right go from second to
        // third, and Up and Left go back. Tab from the third leaves both boxes.
        QTest::keyClick(c.box, c.key, c.modifiers);
        // Only a real key such as A or Delete clears the box to -1. Moving keys and Shift alone
        // keep index 1.
        EXPECT_EQ(c.box->currentIndex(), c.cleared ? -1 : 1);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (c.focus_after)
            EXPECT_EQ(focus, c.focus_after) << focus->objectName().toStdString();
        else
            EXPECT_TRUE(focus != &second && focus != &third) << focus->objectName().toStdString();
    }
    dialog.hide();
}

TEST_F(EndecDialog, AddCountyTakesTheChosenStatesCounties)
{
    tCountyTable table{};
    dialog.show_add_county(table, 0);
    auto& state = get<QComboBox>("combo_state");
    // The state combo offers 75 entries, and choosing one fills list_state_fips with its counties.
    ASSERT_EQ(state.count(), 75);
    state.setCurrentText("Arizona");
    auto& list = get<QListWidget>("list_state_fips");
    ASSERT_GT(list.count(), 3);
    EXPECT_FALSE(shown("memo_long_fips_name"));
    list.item(0)->setSelected(true);
    list.item(2)->setSelected(true);
    // Two counties are selected. The add also puts 4000 at entry 0 ahead of them, and returns 1.
    EXPECT_EQ(dialog.click_add_county(), 1);
    EXPECT_EQ(table.entries[0].fips, 4000u);
    EXPECT_EQ(table.entries[1].fips, endec_entries::item_code(list.item(0)->text().toStdString()));
    EXPECT_EQ(table.entries[2].fips, endec_entries::item_code(list.item(2)->text().toStdString()));
    // The add clears the list's selection, so the next click finds no selection to add.
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(dialog.click_add_county(), -1) << "nothing new";

    // Choosing the marine area named for 59000 by its name leaves a single item in the list, and
    // shows the long-name memo.
    state.setCurrentText(QString::fromLatin1(endec_log::marine_area_name(59000)));
    EXPECT_TRUE(shown("memo_long_fips_name"));
    ASSERT_EQ(list.count(), 1);
}
