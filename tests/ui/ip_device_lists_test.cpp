// The five device lists of the IP Devices and Management tabs in the running
// window: the flow of each list through the entry dialog, rows that carry
// their slots, the per-kind server limit, the SCTE-18 group buttons and a
// device test against the simulated device.
#include "ui_fixture.h"

#include "config/list_rules.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "util/quor_utils_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <span>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// The shared working configuration that the window's lists read and write. Tests change records
// here directly and then refill the pages.
config::WorkingConfig& work() { return config::working_config(); }
uint32_t ip(const std::string& text) { return QuorUtils::ip_from_text(text); }
std::string nth_address(int i)
{
    char text[20];
    std::snprintf(text, sizeof text, "10.0.%d.%d", i / 200 + 1, i % 200 + 1);
    return text;
}

// Views a whole record's raw bytes, padding included, so a test can compare a record before and
// after an action byte for byte.
template <class R>
std::span<const uint8_t> bytes_of(const R& r)
{
    return {reinterpret_cast<const uint8_t*>(&r), sizeof r};
}

// One list: its widgets, the dialog's panel, and its record.
struct ListCase {
    const char* name;
    const char* grid;
    const char* add;
    const char* edit;
    const char* accept;
    const char* cancel;
    const char* address_edit;
    // The most entries the list takes; an Add at this count shows `limit_text` instead of the
    // dialog.
    int limit;
    const char* limit_text;
    // Titles of the boxes for a refused address check and for a store that finds no room. The snmp
    // and ip_switches lists pass empty strings for both.
    const char* check_title; // of an add
    const char* store_title; // of an add
    std::function<void(int count)> fill; // `count` used entries from slot 0
    std::function<bool(int slot)> used;
    // Snapshots the record's bytes, which shows that an unchanged edit, a cancel or a refusal left
    // it untouched.
    std::function<std::vector<uint8_t>()> bytes;
    // Returns a reference, so a test can also reset the modified flag between steps.
    std::function<bool&()> modified;
    std::function<void(Twnd_ipdev_cfg_gui&)> complete = {}; // what else a valid entry needs
};

// One entry per list. Each `fill` writes straight into slots 0 upward and then runs the record's
// validate.
const ListCase kLists[] = {
    {"overlay", "list_lumen_devices", "btn_add_lumenpane", "btn_change_lumenpane", "btn_lumen_accept",
     "btn_lumen_cancel", "edit_lumen_ip", 8, "A Maximum of 8 Lumenpane Devices is Supported.",
     "Error Adding a Lumenpane Overlay Device", "Error Adding a Lumenpane Overlay Device",
     [](int n) {
         for (int i = 0; i < n; ++i) {
             work().lumen.rec.devices[i].address = ip(nth_address(i));
             work().lumen.rec.devices[i].port = 59901;
         }
         lumen_config::validate(work().lumen.rec);
     },
     [](int s) { return list_rules::valid_address(work().lumen.rec.devices[s].address); },
     [] {
         const auto b = bytes_of(work().lumen.rec);
         return std::vector<uint8_t>(b.begin(), b.end());
     },
     []() -> bool& { return work().lumen.modified; }},
    {"servers", "list_dvs168", "btn_add_dvs168", "btn_change_dvs168", "btn_sa_accept", "btn_sa_cancel",
     "edit_sa_ip", 16, "A maximum of 16 devices are supported.", "Error Adding DNCS/Evertz/Middleware Device",
     "Error Adding DNCS/Evertz/Middleware Device",
     [](int n) {
         for (int i = 0; i < n; ++i) {
             tDvs168Entry& e = work().dvs168.rec.entries[i];
             e.address = ip(nth_address(i));
             e.port = 4098;
             // Past six, kinds alternate, so that no kind is full before the list is.
             e.flags = i < 6 ? 0 : i % 2 ? dvs168_config::kFlagDcmSplicer : dvs168_config::kFlagMiddleware;
             e.location_count = 1;
         }
         dvs168_config::validate(work().dvs168.rec);
     },
     [](int s) { return list_rules::valid_address(work().dvs168.rec.entries[s].address); },
     [] {
         const auto b = bytes_of(work().dvs168.rec);
         return std::vector<uint8_t>(b.begin(), b.end());
     },
     []() -> bool& { return work().dvs168.modified; }},
    {"scte18", "list_scte18", "btn_add_scte18", "btn_change_scte18", "btn_scte18_accept", "btn_scte18_cancel",
     "edit_scte18_ip", 64, "A Maximum of 64 SCTE-18 Recipients are Supported.", "Error Adding a SCTE-18 Recipient",
     "Error Adding a SCTE-18 Recipient",
     [](int n) {
         for (int i = 0; i < n; ++i) {
             work().scte18.rec.entries[i].address = ip(nth_address(i));
             work().scte18.rec.entries[i].port = 5050;
         }
         scte18_config::validate(work().scte18.rec);
     },
     [](int s) { return list_rules::valid_address(work().scte18.rec.entries[s].address); },
     [] {
         const auto b = bytes_of(work().scte18.rec);
         return std::vector<uint8_t>(b.begin(), b.end());
     },
     []() -> bool& { return work().scte18.modified; }},
    {"snmp", "grid_snmp", "btn_add_snmp", "btn_change_snmp", "btn_accept_snmp_cfg", "btn_cancel_snmp_cfg",
     "edit_snmp_ip", 8, "A maximum of 8 servers are supported", "", "",
     [](int n) {
         for (int i = 0; i < n; ++i) {
             work().snmp.rec.destinations[i].address = ip(nth_address(i));
             work().snmp.rec.destinations[i].port = 162;
         }
         snmp_config::validate(work().snmp.rec);
     },
     [](int s) { return work().snmp.rec.destinations[s].address != 0; },
     [] {
         const auto b = bytes_of(work().snmp.rec);
         return std::vector<uint8_t>(b.begin(), b.end());
     },
     []() -> bool& { return work().snmp.modified; }},
    {"ip_switches", "list_ipgpo", "btn_add_ipgpo", "btn_change_ipgpo", "btn_accept_ipgpo_cfg", "btn_cancel_ipgpo_cfg",
     "edit_ipgpo_ip", 50, "A maximum of 50 IP Switch devices are supported", "", "",
     [](int n) {
         for (int i = 0; i < n; ++i) {
             work().ipdevs.rec.entries[i].address = ip(nth_address(i));
             work().ipdevs.rec.entries[i].port = 9100;
             work().ipdevs.rec.entries[i].code_count = 1;
         }
         ipdev_config::validate(work().ipdevs.rec);
     },
     [](int s) { return work().ipdevs.rec.entries[s].address != 0; },
     [] {
         const auto b = bytes_of(work().ipdevs.rec);
         return std::vector<uint8_t>(b.begin(), b.end());
     },
     []() -> bool& { return work().ipdevs.modified; },
     [](Twnd_ipdev_cfg_gui& d) {
         // The box is clicked only when unchecked, because a click toggles it. An IP Switch entry
         // needs it to be valid.
         if (auto* all = d.findChild<QCheckBox*>("cb_ipgpo_all_fips"); !all->isChecked())
             all->click();
     }},
};

// Drives the five lists through the window. Widgets are found by object name, and dialog steps are
// queued with `later` before the click that opens the dialog.
class IpDeviceLists : public WindowTest {
protected:
    // The window holds one entry dialog, and all five lists open it.
    Twnd_ipdev_cfg_gui& dialog() { return w->ipdev_dialog(); }
    template <class W>
    W& in_window(const char* name)
    {
        // A missing name throws with the name in its text, so a renamed widget fails the test with
        // a clear message.
        if (auto* widget = w->findChild<W*>(QString::fromLatin1(name)))
            return *widget;
        throw std::runtime_error(std::string("no widget ") + name);
    }
    template <class W>
    W& in_dialog(const char* name)
    {
        return dialog_widget<W>(dialog(), name);
    }
    // Runs `step` once the dialog waits.
    void later(std::function<void()> step) { QTimer::singleShot(0, w.get(), std::move(step)); }
    void click(const char* name) { in_window<QPushButton>(name).click(); }
    void key(const char* grid, int k)
    {
        // The key press goes straight to the grid, as if the grid had focus.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&in_window<QTableWidget>(grid), &press);
    }
    void double_click_below_rows(const char* grid)
    {
        auto& g = in_window<QTableWidget>(grid);
        // The synthetic double click needs a pointing device to come from, so a mouse with
        // position capability is built here.
        const QPointingDevice mouse(QStringLiteral("test mouse"), 1, QInputDevice::DeviceType::Mouse,
                                    QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
        // Three pixels above the viewport's bottom edge. This is below the last row only when the
        // grid is tall enough, as the flow test makes it.
        const QPoint at(5, g.viewport()->height() - 3);
        QMouseEvent e(QEvent::MouseButtonDblClick, at, g.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, &mouse);
        QApplication::sendEvent(g.viewport(), &e);
    }
    void answer(const ListCase& c, const std::string& address)
    {
        // `address` is captured by value because the step runs after `answer` has returned. `c` is
        // taken by reference and points into the static kLists.
        later([this, &c, address] {
            in_dialog<QLineEdit>(c.address_edit).setText(QString::fromStdString(address));
            if (c.complete)
                c.complete(dialog());
            in_dialog<QPushButton>(c.accept).click();
        });
    }
    int rows(const ListCase& c) { return in_window<QTableWidget>(c.grid).rowCount(); }
    // Refills every page from the working config, which is needed after a test writes records
    // directly.
    void refill() { w->page_registry().fill_all(); }
    size_t boxes() const { return unexpected_boxes.calls().size(); }
};

// The flow test is parameterised by ListCase, one instance per list.
class ListFlow : public IpDeviceLists, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListFlow, AddEditCancelFailuresKeysAndLimit)
{
    const ListCase& c = GetParam();
    int shows = 0;
    // Counts Show events on the dialog. This proves that the limit message opens no dialog.
    struct ShowCounter : QObject {
        int* n;
        explicit ShowCounter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            *n += e->type() == QEvent::Show;
            // Returning false lets the dialog still handle each event.
            return false;
        }
    } counter(&shows);
    dialog().installEventFilter(&counter);

    // Add.
    answer(c, "192.168.7.1");
    // A first add on an empty list gives one row, backed by slot 0.
    click(c.add);
    ASSERT_EQ(rows(c), 1);
    EXPECT_TRUE(c.used(0));
    EXPECT_TRUE(c.modified());
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_TRUE(w->pgcMain->isEnabled());

    // An unchanged edit marks nothing.
    c.modified() = false;
    // Accepting an edit without changing anything must leave both the bytes and the modified flag
    // as they were.
    auto before = c.bytes();
    later([&] { in_dialog<QPushButton>(c.accept).click(); });
    click(c.edit);
    EXPECT_FALSE(c.modified());
    EXPECT_EQ(c.bytes(), before);

    // A failed check keeps the dialog open with what was typed; then it succeeds.
    unexpected_boxes.expect_message(PromptAnswer::ok, c.check_title);
    // When the check's box appears, the dialog is still open with 0.0.0.0. The queued step types a
    // valid address and accepts again.
    unexpected_boxes.on_call = [&](const testsupport::FakePrompts::Call&) {
        later([&] {
            EXPECT_EQ(in_dialog<QLineEdit>(c.address_edit).text(), QStringLiteral("0.0.0.0"));
            in_dialog<QLineEdit>(c.address_edit).setText("192.168.7.2");
            in_dialog<QPushButton>(c.accept).click();
        });
    };
    answer(c, "0.0.0.0");
    click(c.add);
    // Cleared so that later boxes do not trigger the retype step.
    unexpected_boxes.on_call = nullptr;
    // Two rows: the first add plus the retried one.
    EXPECT_EQ(rows(c), 2);

    // Cancel and close change nothing.
    c.modified() = false;
    before = c.bytes();
    // A cancel on an add, then closing the dialog during an edit. Neither may change the record.
    later([&] { in_dialog<QPushButton>(c.cancel).click(); });
    click(c.add);
    later([&] { dialog().close(); });
    click(c.edit);
    EXPECT_EQ(c.bytes(), before);
    EXPECT_FALSE(c.modified());

    // A store that finds no room reports it and marks nothing.
    unexpected_boxes.expect_message(PromptAnswer::ok, c.store_title);
    // The list is filled to its limit while the dialog is already open, because the Add click
    // passed the limit check with 2 rows. The store then finds no room, and the rows show the
    // filled slots.
    later([&] {
        c.fill(c.limit);
        in_dialog<QLineEdit>(c.address_edit).setText("172.16.0.1");
        if (c.complete)
            c.complete(dialog());
        in_dialog<QPushButton>(c.accept).click();
    });
    click(c.add);
    EXPECT_FALSE(c.modified());
    EXPECT_EQ(rows(c), c.limit);

    // The limit: a message and no dialog.
    const int shown = shows;
    // No title is given, so any title passes; only the text has to match.
    unexpected_boxes.expect_message(PromptAnswer::ok, std::nullopt, c.limit_text);
    click(c.add);
    EXPECT_EQ(shows, shown);

    // Keys: Delete on nothing selected changes nothing; on a row, deletes it.
    auto& grid = in_window<QTableWidget>(c.grid);
    // Clears the current cell, so Delete has no row to act on.
    grid.setCurrentCell(-1, -1);
    before = c.bytes();
    key(c.grid, Qt::Key_Delete);
    EXPECT_EQ(c.bytes(), before);
    EXPECT_FALSE(c.modified());
    grid.setCurrentCell(0, 0);
    key(c.grid, Qt::Key_Delete);
    // One row fewer, and the record is marked modified.
    EXPECT_EQ(rows(c), c.limit - 1);
    EXPECT_TRUE(c.modified());

    // Enter on a row edits it; a double click below the rows adds.
    grid.setCurrentCell(0, 0);
    later([&] {
        // Slot 0 was deleted, so row 0 now carries slot 1, whose address is nth_address(1),
        // 10.0.1.2. Enter opens it for editing.
        EXPECT_EQ(in_dialog<QLineEdit>(c.address_edit).text().toStdString(), nth_address(1));
        in_dialog<QPushButton>(c.cancel).click();
    });
    key(c.grid, Qt::Key_Return);
    grid.setRowCount(grid.rowCount()); // keep the rows; the space below them is empty
    // A 2000-pixel-tall grid leaves empty viewport space below the last row for the double click.
    grid.resize(600, 2000);
    later([&] {
        // An empty address field shows the double click opened an add, not an edit.
        EXPECT_TRUE(in_dialog<QLineEdit>(c.address_edit).text().isEmpty());
        in_dialog<QPushButton>(c.cancel).click();
    });
    double_click_below_rows(c.grid);
    // Removed before `counter` goes out of scope at the end of the test.
    dialog().removeEventFilter(&counter);
}

// Each instance is named after the ListCase's name, for example ListFlow.EveryList/snmp.
INSTANTIATE_TEST_SUITE_P(EveryList, ListFlow, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// Validation and downloads leave holes: the row of slot 1 is slot 1.
TEST_F(IpDeviceLists, RowsCarryTheirSlotThroughHoles)
{
    // Only slot 1 is used and slot 0 stays empty, so the one row must map to slot 1, not to row
    // index 0.
    tDvs168Entry& e = work().dvs168.rec.entries[1];
    e.address = ip("10.5.5.5");
    e.port = 4098;
    e.location_count = 1;
    record_text::set(e.name, "Second");
    refill();
    ASSERT_EQ(in_window<QTableWidget>("list_dvs168").rowCount(), 1);
    later([&] {
        EXPECT_EQ(in_dialog<QLineEdit>("edit_sa_name").text(), QStringLiteral("Second"));
        in_dialog<QLineEdit>("edit_sa_name").setText("Renamed");
        in_dialog<QPushButton>("btn_sa_accept").click();
    });
    click("btn_change_dvs168");
    // The rename reached slot 1, and slot 0 is still empty.
    EXPECT_EQ(record_text::peek(work().dvs168.rec.entries[1].name), "Renamed");
    EXPECT_EQ(work().dvs168.rec.entries[0].address, 0u);
    // Delete acts on the single row and clears slot 1, leaving the list empty.
    click("btn_delete_dvs168");
    EXPECT_EQ(work().dvs168.rec.entries[1].address, 0u);
    EXPECT_EQ(in_window<QTableWidget>("list_dvs168").rowCount(), 0);
}

TEST_F(IpDeviceLists, AServerEditedIntoANinthSplicerIsRefusedUnchanged)
{
    tDvs168List& rec = work().dvs168.rec;
    // Eight DCM splicers in slots 0 to 7 and one unflagged server in slot 8. With no holes, row 8
    // is slot 8.
    for (int i = 0; i < 9; ++i) {
        rec.entries[i].address = ip(nth_address(i));
        rec.entries[i].port = 80;
        rec.entries[i].flags = i < 8 ? dvs168_config::kFlagDcmSplicer : 0;
        rec.entries[i].location_count = 1;
    }
    dvs168_config::validate(rec);
    refill();
    const tDvs168List before = rec;
    in_window<QTableWidget>("list_dvs168").setCurrentCell(8, 0);
    unexpected_boxes.expect_message(PromptAnswer::ok, "Maximum Number of DCM Splicers Reached");
    later([&] {
        auto& protocol = in_dialog<QComboBox>("combo_protocol_type");
        // The index is set on the combo, and change_eac_protocol_type is then called directly.
        protocol.setCurrentIndex(1);
        dialog().change_eac_protocol_type();
        in_dialog<QPushButton>("btn_sa_accept").click();
    });
    click("btn_change_dvs168");
    // The refused edit leaves every byte of the record and the modified flag as they were.
    EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
    EXPECT_FALSE(work().dvs168.modified);
}

// Five recipients: slot 0 in group 0, slots 1 and 2 in group 5, slots 3 and 4 in group 7. Repeat
// rates run 10 to 14, names are R0 to R4, and each has one location.
class Scte18Groups : public IpDeviceLists {
protected:
    void SetUp() override
    {
        IpDeviceLists::SetUp();
        tScte18List& rec = work().scte18.rec;
        const uint8_t groups[] = {0, 5, 5, 7, 7};
        for (int i = 0; i < 5; ++i) {
            rec.entries[i].address = ip(nth_address(i));
            rec.entries[i].group = groups[i];
            rec.entries[i].repeat_rate = uint8_t(10 + i);
            // Builds the two-character name "R0" to "R4" with its terminator.
            const char name[] = {'R', char('0' + i), 0};
            record_text::set(rec.entries[i].name, name);
            rec.entries[i].location_count = 1;
            rec.entries[i].locations[0] = 51059;
        }
        scte18_config::validate(rec);
        refill();
    }
    tScte18Entry& entry(int i) { return work().scte18.rec.entries[i]; }
    void select(int row) { in_window<QTableWidget>("list_scte18").setCurrentCell(row, 0); }
};

TEST_F(Scte18Groups, AddToGroupCopiesTheGroupsSettingsWithoutAddressNameOrLocations)
{
    // Row 2 is slot 2, group 5, with repeat rate 12. The dialog must start from those settings,
    // with address and name left empty.
    select(2);
    later([&] {
        EXPECT_EQ(dialog().windowTitle(), QStringLiteral("Add a Recipient to a SCTE-18 Group"));
        EXPECT_EQ(in_dialog<QSpinBox>("spin_scte18_group").value(), 5);
        EXPECT_EQ(in_dialog<QSpinBox>("spin_scte18_port").value(), 5050);
        EXPECT_EQ(in_dialog<QSpinBox>("spin_scte18_repeats").value(), 12);
        EXPECT_TRUE(in_dialog<QLineEdit>("edit_scte18_ip").text().isEmpty());
        EXPECT_TRUE(in_dialog<QLineEdit>("edit_scte18_name").text().isEmpty());
        in_dialog<QLineEdit>("edit_scte18_ip").setText("10.9.9.9");
        in_dialog<QPushButton>("btn_scte18_accept").click();
    });
    click("btn_add_scte18_group");
    // The new recipient takes slot 5, the first free one. It keeps one location, but that location
    // is zeroed instead of copied.
    EXPECT_EQ(entry(5).group, 5);
    EXPECT_EQ(entry(5).repeat_rate, 12);
    EXPECT_EQ(entry(5).location_count, 1);
    EXPECT_EQ(entry(5).locations[0], 0u);
    EXPECT_TRUE(work().scte18.modified);
}

TEST_F(Scte18Groups, EditGroupAppliesToTheGroupAndGroupZeroIsAnEdit)
{
    // Row 3 is in group 7, so the new repeat rate reaches slots 3 and 4. Slot 1, in group 5, keeps
    // 11, and names are not touched.
    select(3);
    later([&] {
        EXPECT_FALSE(in_dialog<QLineEdit>("edit_scte18_ip").isEnabled());
        in_dialog<QSpinBox>("spin_scte18_repeats").setValue(44);
        in_dialog<QPushButton>("btn_scte18_accept").click();
    });
    click("btn_change_scte18_group");
    EXPECT_EQ(entry(3).repeat_rate, 44);
    EXPECT_EQ(entry(4).repeat_rate, 44);
    EXPECT_EQ(entry(1).repeat_rate, 11);
    EXPECT_EQ(record_text::peek(entry(4).name), "R4");

    // Group 0: an edit of the one recipient, its check included.
    select(0);
    // Slot 0 is given slot 1's address, and the recipient check refuses it. The box handler then
    // cancels the still-open dialog.
    unexpected_boxes.expect_message(PromptAnswer::ok, "Error Modifying a SCTE-18 Recipient");
    unexpected_boxes.on_call = [&](const testsupport::FakePrompts::Call&) {
        later([&] { in_dialog<QPushButton>("btn_scte18_cancel").click(); });
    };
    later([&] {
        EXPECT_TRUE(in_dialog<QLineEdit>("edit_scte18_ip").isEnabled());
        in_dialog<QLineEdit>("edit_scte18_ip").setText(QString::fromStdString(nth_address(1)));
        in_dialog<QPushButton>("btn_scte18_accept").click();
    });
    click("btn_change_scte18_group");
    unexpected_boxes.on_call = nullptr;
}

TEST_F(IpDeviceLists, TheScte18DeleteShowsItsWaitTextAndPutsTheDefaultBack)
{
    tScte18Entry& e = work().scte18.rec.entries[0];
    e.address = ip("10.1.1.1");
    scte18_config::validate(work().scte18.rec);
    refill();
    auto& wait = w->wait_dialog();
    const QString default_text = wait.lblWait->text();
    // Records the label text at the moment the wait dialog is shown, since the label is back to
    // its default by the time the click returns.
    struct TextAtShow : QObject {
        QLabel* label;
        QString seen;
        explicit TextAtShow(QLabel* l) : label(l) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                seen = label->text();
            return false;
        }
    } probe(wait.lblWait);
    wait.installEventFilter(&probe);
    click("btn_delete_scte18");
    wait.removeEventFilter(&probe);
    EXPECT_EQ(probe.seen, QStringLiteral("Please Wait A Moment\nUpdating the Configuration"));
    EXPECT_EQ(wait.lblWait->text(), default_text);
    EXPECT_FALSE(wait.showing());
    // The deleted slot no longer holds a valid address.
    EXPECT_FALSE(list_rules::valid_address(work().scte18.rec.entries[0].address));
}

// A test from the window acts on the selected row's slot.
TEST_F(IpDeviceLists, TheSwitchTestSendsTheSelectedSlotsAddressAndState)
{
    // The window is pointed at the simulated device on a loopback TCP port, and the settings are
    // stored before the test request is sent.
    simdevice::SimDevice device;
    main_page().load_comm_device("Ethernet TCP Port");
    main_widget<QLineEdit>("edit_comm_ip").setText("127.0.0.1");
    main_widget<QSpinBox>("spin_comm_tcp_port").setValue(device.listen_tcp());
    main_page().store_comm_settings();
    tIpDevEntry& e = work().ipdevs.rec.entries[1];
    e.address = ip("10.7.7.7");
    e.port = 9100;
    e.code_count = 1;
    refill();
    main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster"); // a fill forgets it
    in_window<QComboBox>("combo_ipgpo_test_type").setCurrentIndex(0);
    click("btn_test_ipgpo");
    const auto requests = device.model().requests();
    // The first IP switch test request among everything the device received.
    const auto test = std::find_if(requests.begin(), requests.end(),
                                   [](const simdevice::Request& r) { return r.command == coms::CMD_IPGPO_TEST; });
    ASSERT_NE(test, requests.end());
    // The first four payload bytes are slot 1's address octets in order. The next four are
    // compared as given, for test type index 0.
    EXPECT_EQ(std::vector<uint8_t>(test->payload.begin(), test->payload.begin() + 8),
              (std::vector<uint8_t>{10, 7, 7, 7, 0, 0, 0, 255}));
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

} // namespace
