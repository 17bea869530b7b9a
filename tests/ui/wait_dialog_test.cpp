/*
 * Exercises the wait and configuration dialog TwndQDECKmsg under one shared Qt application. The
 * tests cover its widget names and texts, which parts show and which lies on top, and the integer
 * tags its buttons, keys and close events write. They also cover the cancel path through
 * LinkControl, the site folder listing, deletion and name sanitising, and the caller's wait on a
 * tag. WaitDialogTest builds the application before the dialog and hands the dialog a FakeLink
 * that records each link call. SiteFolder adds a fresh temporary directory for the tests that read
 * or delete site files.
 */
#include "config/qcall_config_file.h"
#include "support/qt_app.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "util/quor_utils_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QInputDevice>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using QdeckDialog::Part;
namespace fs = std::filesystem;

namespace {

// Text both lblWait and lblULoad carry when built, and that they return to after a cancel or after
// the s-record panel hides.
const char* const kDefaultWait = "... Wait a Moment ...\nUploading Data to the QuorDECK";

// Records each link call as a string in calls, in call order, so a test compares the whole
// sequence; modem alone decides what modem_link reports.
struct FakeLink final : QdeckDialog::LinkControl {
    bool modem = false;
    std::vector<std::string> calls;
    bool modem_link() const override { return modem; }
    void click_disconnect() override { calls.push_back("disconnect"); }
    void set_user_cancel() override { calls.push_back("user_cancel"); }
    void clear_connect_tag() override { calls.push_back("connect_tag 0"); }
};

// Key events make Qt create its keyboard device after the test application,
// and its device list would then be gone before the application deletes the
// device at exit: the device goes first.
class ReleaseKeyboard final : public ::testing::Environment {
    // Runs once after every test; the keyboard is deleted only while an application still exists
    // to own the device list.
    void TearDown() override
    {
        if (QCoreApplication::instance() != nullptr)
            delete QInputDevice::primaryKeyboard();
    }
};
// Registered during static initialisation; gtest takes ownership of the environment, and only this
// side effect matters, hence the unused name.
[[maybe_unused]] const auto* const kReleaseKeyboard = ::testing::AddGlobalTestEnvironment(new ReleaseKeyboard);

// sendEvent delivers both events synchronously, so the dialog's key handling has finished when
// press returns and no event loop turn is needed.
void press(QWidget* target, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

// Members build in declaration order: app_ first, so the QApplication exists before any widget,
// then link_, whose address dlg_ keeps; destruction runs in reverse, so the dialog goes before the
// link.
class WaitDialogTest : public ::testing::Test {
protected:
    // Wrapping qt_app in a member type makes it run as an initializer ahead of link_ and dlg_.
    struct App {
        App() { testsupport::qt_app(); }
    } app_;
    FakeLink link_;
    TwndQDECKmsg dlg_{&link_};
};

TEST_F(WaitDialogTest, ComponentsCarryTheirNamesAndTexts)
{
    EXPECT_EQ(dlg_.objectName(), "TwndQDECKmsg");
    EXPECT_EQ(dlg_.windowTitle(), "QuorDECK Configuration Message");
    struct Text {
        const char* name;
        const char* text;
    };
    const Text texts[] = {
        {"lblWait", kDefaultWait},
        {"lblULoad", kDefaultWait},
        {"btnEXT", "CANCEL"},
        {"btnFAbort", "ABORT"},
        {"cbTerm", "Enable Terminal"},
        {"lblSRecTitle", "Select S-Record Files for ROM"},
        {"btnSCompile", "OK"},
        {"btnSRECcancel", "CANCEL"},
        {"label_site_name", "System Name"},
        {"btn_site_accept", "ACCEPT"},
        {"btn_site_cancel", "CANCEL"},
        {"Label19", "Select Type of Communication Port"},
        {"btnComSel", "ACCEPT"},
    };
    for (const auto& t : texts) {
        auto* w = dlg_.findChild<QWidget*>(t.name);
        ASSERT_NE(w, nullptr) << t.name;
        // A widget that is neither label nor button leaves text empty, so such a name would fail
        // the comparison.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        EXPECT_EQ(text.toStdString(), t.text) << t.name;
    }
    for (const char* name : {"bvlDialogSize", "pnlULoad", "pnlSCompile", "pnlSites", "pnlComSel"})
        EXPECT_NE(dlg_.findChild<QFrame*>(name), nullptr) << name;
    EXPECT_NE(dlg_.findChild<QProgressBar*>("barUload"), nullptr);
    EXPECT_NE(dlg_.findChild<QLineEdit*>("edit_site_name"), nullptr);
    EXPECT_EQ(dlg_.edit_site_name->maxLength(), 30);
    EXPECT_NE(dlg_.findChild<QListWidget*>("list_sites"), nullptr);

    auto* files = dlg_.findChild<QListWidget*>("cblSCompile");
    ASSERT_NE(files, nullptr);
    const char* expected_files[] = {"BootLoader", "DSP File", "H8 File", "FLASH Defaults & Tables",
                                    "ROM Defaults & Tables"};
    // Five rows in this exact order; items 3 and 4 are the flash and ROM tables used by the
    // exclusion test.
    ASSERT_EQ(files->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(files->item(i)->text().toStdString(), expected_files[i]);
        EXPECT_TRUE(files->item(i)->flags() & Qt::ItemIsUserCheckable);
    }

    auto* group = dlg_.findChild<QGroupBox*>("radComSel");
    ASSERT_NE(group, nullptr);
    // The two radios must be found serial first, then ethernet.
    const auto radios = group->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), "SERIAL / MODEM");
    EXPECT_EQ(radios[1]->text(), "ETHERNET");
    // The index setter and getter must round-trip and move the check onto the matching radio.
    dlg_.set_radComSel_index(1);
    EXPECT_EQ(dlg_.radComSel_index(), 1);
    EXPECT_TRUE(radios[1]->isChecked());

    // Sized from the hidden bevel, and still resizable.
    EXPECT_EQ(dlg_.bvlDialogSize->size(), QSize(400, 220));
    EXPECT_TRUE(dlg_.bvlDialogSize->isHidden());
    EXPECT_GE(dlg_.width(), 400);
    EXPECT_GE(dlg_.height(), 220);
    // A minimum below the maximum is what leaves the dialog resizable.
    EXPECT_LT(dlg_.minimumWidth(), dlg_.maximumWidth());
}

TEST_F(WaitDialogTest, NothingShowsUntilACallerShowsIt)
{
    EXPECT_FALSE(dlg_.showing());
    for (Part p : {Part::wait_text, Part::cancel_button, Part::upload_panel, Part::abort_button, Part::terminal_box,
                   Part::srecord_panel, Part::site_panel, Part::port_type_panel})
        EXPECT_FALSE(dlg_.shown(p));
    // top_panel returns whether any panel shows and writes the top one through its argument.
    Part top{};
    EXPECT_FALSE(dlg_.top_panel(top));

    dlg_.set_shown(Part::upload_panel, true);
    dlg_.set_shown(Part::site_panel, true);
    ASSERT_TRUE(dlg_.top_panel(top));
    EXPECT_EQ(top, Part::site_panel) << "the panel shown last lies on top";
    dlg_.set_shown(Part::site_panel, false);
    ASSERT_TRUE(dlg_.top_panel(top));
    // Hiding the top panel uncovers the one shown before it.
    EXPECT_EQ(top, Part::upload_panel);
    EXPECT_TRUE(dlg_.pnlSites->isHidden());
}

TEST_F(WaitDialogTest, ShowPanelActsOnTheSRecordPanelOnly)
{
    // Showing the label first makes the later hidden check prove that ShowPanel hides it.
    dlg_.lblSRecDlg->show();
    dlg_.ShowPanel(true, Part::srecord_panel, "Build ROM", "");
    EXPECT_TRUE(dlg_.showing());
    EXPECT_TRUE(dlg_.shown(Part::srecord_panel));
    EXPECT_EQ(dlg_.windowTitle(), "Build ROM");
    EXPECT_TRUE(dlg_.lblSRecDlg->isHidden());
    EXPECT_FALSE(dlg_.cblSCompile->isHidden());

    // State that hiding the s-record panel must undo: the upload panel shown, its text changed and
    // the s-record title hidden.
    dlg_.set_shown(Part::upload_panel, true);
    dlg_.lblULoad->setText("Programming");
    dlg_.lblSRecTitle->hide();
    dlg_.ShowPanel(false, Part::srecord_panel, "", "");
    EXPECT_FALSE(dlg_.showing());
    EXPECT_FALSE(dlg_.shown(Part::srecord_panel));
    EXPECT_FALSE(dlg_.shown(Part::upload_panel));
    EXPECT_TRUE(dlg_.lblSRecDlg->isHidden());
    EXPECT_EQ(dlg_.lblULoad->text(), kDefaultWait);
    EXPECT_FALSE(dlg_.lblSRecTitle->isHidden());

    // An empty caption keeps the title; any other panel is left alone.
    dlg_.ShowPanel(true, Part::srecord_panel, "", "");
    EXPECT_EQ(dlg_.windowTitle(), "Build ROM");
    dlg_.hide_dialog();
    for (Part other : {Part::upload_panel, Part::site_panel, Part::port_type_panel}) {
        // For any panel but the s-record one, ShowPanel changes neither the part nor showing().
        dlg_.ShowPanel(true, other, "x", "");
        EXPECT_FALSE(dlg_.showing());
        EXPECT_FALSE(dlg_.shown(other));
    }
}

TEST_F(WaitDialogTest, ButtonsSetTheirTags)
{
    struct Case {
        QAbstractButton* button;
        // Pointer to the tag field; each start value differs from the expected one, so a click
        // that writes nothing fails, e.g. btnSCompile_tag goes 5 to 0 on OK and 5 to -1 on CANCEL.
        const int* tag;
        int start;
        int value;
    };
    const Case cases[] = {
        {dlg_.btnFAbort, &dlg_.btnFAbort_tag, 0, 1},
        {dlg_.btnSRECcancel, &dlg_.btnSCompile_tag, 5, -1},
        {dlg_.btnSCompile, &dlg_.btnSCompile_tag, 5, 0},
        {dlg_.btn_site_accept, &dlg_.btn_site_accept_tag, 0, 1},
        {dlg_.btn_site_cancel, &dlg_.btn_site_accept_tag, 0, -1},
        {dlg_.btnComSel, &dlg_.btnComSel_tag, 0, 1},
    };
    for (const auto& c : cases) {
        *const_cast<int*>(c.tag) = c.start;
        c.button->click();
        EXPECT_EQ(*c.tag, c.value) << c.button->objectName().toStdString();
    }
    dlg_.list_sites->addItem("north");
    dlg_.btn_site_accept_tag = 0;
    // Emitting the signal stands for a double click: choosing a site acts as ACCEPT and sets the
    // tag to 1.
    emit dlg_.list_sites->itemDoubleClicked(dlg_.list_sites->item(0));
    EXPECT_EQ(dlg_.btn_site_accept_tag, 1);
}

TEST_F(WaitDialogTest, FlashAndRomTablesExcludeEachOther)
{
    auto* flash = dlg_.cblSCompile->item(3);
    auto* rom = dlg_.cblSCompile->item(4);
    struct Case {
        Qt::CheckState flash_before, rom_before;
        QListWidgetItem* clicked;
        Qt::CheckState flash_after, rom_after;
    };
    const Case cases[] = {
        {Qt::Unchecked, Qt::Unchecked, flash, Qt::Checked, Qt::Unchecked},
        {Qt::Unchecked, Qt::Unchecked, rom, Qt::Unchecked, Qt::Checked},
        {Qt::Checked, Qt::Unchecked, rom, Qt::Checked, Qt::Unchecked},
        {Qt::Unchecked, Qt::Checked, flash, Qt::Checked, Qt::Unchecked},
    };
    for (const auto& c : cases) {
        // Blocking the list's signals keeps the exclusion handler from reacting while the before
        // state is set; it is unblocked so the toggle below reaches the handler.
        QSignalBlocker quiet(dlg_.cblSCompile);
        flash->setCheckState(c.flash_before);
        rom->setCheckState(c.rom_before);
        quiet.unblock();
        // Toggles as a user click would. In the third case ticking ROM while FLASH is ticked is
        // undone, while in the fourth ticking FLASH clears ROM, so FLASH wins either way.
        c.clicked->setCheckState(c.clicked->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        EXPECT_EQ(flash->checkState(), c.flash_after);
        EXPECT_EQ(rom->checkState(), c.rom_after);
    }
    dlg_.cblSCompile->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg_.cblSCompile->item(0)->checkState(), Qt::Checked) << "other files are free";
}

TEST_F(WaitDialogTest, CancelButtonCancelsTheWaitAndResetsTheDialog)
{
    struct Case {
        bool modem;
        const char* caption;
        std::vector<std::string> calls;
    };
    // Without a modem the link gets user_cancel and with one disconnect; a caption of CLOSE skips
    // both. Every case ends with connect_tag 0.
    const Case cases[] = {
        {false, "CANCEL", {"user_cancel", "connect_tag 0"}},
        {true, "CANCEL", {"disconnect", "connect_tag 0"}},
        {false, "CLOSE", {"connect_tag 0"}},
    };
    for (const auto& c : cases) {
        link_.modem = c.modem;
        link_.calls.clear();
        dlg_.lblWait->setText("Dialing: 555");
        dlg_.btnEXT->setText(c.caption);
        dlg_.set_shown(Part::wait_text, true);
        dlg_.set_shown(Part::cancel_button, true);
        // Parts are set before the dialog shows, as a caller does.
        dlg_.show_dialog();
        dlg_.btnEXT->click();
        EXPECT_EQ(link_.calls, c.calls) << c.caption << c.modem;
        EXPECT_FALSE(dlg_.showing());
        EXPECT_FALSE(dlg_.shown(Part::cancel_button));
        EXPECT_EQ(dlg_.btnEXT->text(), "CANCEL");
        EXPECT_EQ(dlg_.lblWait->text(), kDefaultWait);
    }
}

TEST_F(WaitDialogTest, EscapeAndCloseCancelWhatShows)
{
    struct Case {
        const char* what;
        std::vector<Part> parts;
        // Pointer to member picks which tag of the fresh dialog the case checks.
        int TwndQDECKmsg::*tag;
        int expected;
        std::vector<std::string> calls;
        bool still_showing;
    };
    const Case cases[] = {
        {"port type: not accepted", {Part::port_type_panel}, &TwndQDECKmsg::btnComSel_tag,
         QdeckDialog::kPortTypeDeclined, {}, true},
        {"upload: abort", {Part::upload_panel, Part::abort_button}, &TwndQDECKmsg::btnFAbort_tag, 1, {}, true},
        {"download without its button: abort", {Part::upload_panel}, &TwndQDECKmsg::btnFAbort_tag, 1, {}, true},
        {"sites: cancelled", {Part::site_panel}, &TwndQDECKmsg::btn_site_accept_tag, -1, {}, true},
        {"s-records: cancelled", {Part::srecord_panel}, &TwndQDECKmsg::btnSCompile_tag, -1, {}, true},
        {"sites over the upload panel", {Part::upload_panel, Part::site_panel}, &TwndQDECKmsg::btn_site_accept_tag,
         -1, {}, true},
        {"wait with CANCEL", {Part::wait_text, Part::cancel_button}, &TwndQDECKmsg::btnFAbort_tag, 0,
         {"user_cancel", "connect_tag 0"}, false},
        {"wait without CANCEL", {Part::wait_text}, &TwndQDECKmsg::btnFAbort_tag, 0, {}, true},
    };
    for (const bool by_escape : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (by_escape ? " (Escape)" : " (close)"));
            // A fresh dialog per case keeps tags and parts from carrying over; the shared link
            // only needs its calls cleared.
            TwndQDECKmsg dlg(&link_);
            link_.calls.clear();
            // Seven is neither 0 nor -1, so the s-record case proves the cancel wrote -1.
            dlg.btnSCompile_tag = 7;
            for (Part p : c.parts)
                dlg.set_shown(p, true);
            dlg.show_dialog();
            if (by_escape)
                press(&dlg, Qt::Key_Escape);
            else
                dlg.close();
            EXPECT_EQ(dlg.*c.tag, c.expected);
            EXPECT_EQ(link_.calls, c.calls);
            EXPECT_EQ(dlg.showing(), c.still_showing);
            // Matching isVisible to still_showing shows the close is refused, and the window stays
            // up, exactly when a panel still shows.
            EXPECT_EQ(dlg.isVisible(), c.still_showing) << "the caller hides the dialog, not the frame";
        }
    }
}

TEST_F(WaitDialogTest, SiteListKeys)
{
    struct Case {
        bool delete_mode;
        int key;
        int tag;
    };
    // In delete mode only Delete accepts; in select mode only Return and Enter do; any other key
    // leaves the tag at 0.
    const Case cases[] = {
        {true, Qt::Key_Delete, 1},  {true, Qt::Key_Return, 0},  {true, Qt::Key_Enter, 0},
        {false, Qt::Key_Return, 1}, {false, Qt::Key_Enter, 1}, {false, Qt::Key_Delete, 0},
        {false, Qt::Key_A, 0},
    };
    for (const auto& c : cases) {
        // A missing folder leaves the list empty, and preparing resets the tag to 0, so each case
        // starts clean; select mode is the opposite of delete mode so the list shows in both.
        dlg_.PrepareSitePanel(c.delete_mode, !c.delete_mode, "/nonexistent-quordeck-folder", "");
        dlg_.list_sites->addItem("north");
        // A current row gives the key an item to act on.
        dlg_.list_sites->setCurrentRow(0);
        press(dlg_.list_sites, c.key);
        EXPECT_EQ(dlg_.btn_site_accept_tag, c.tag) << c.delete_mode << " key " << c.key;
    }
    // In the name entry, Return accepts as ACCEPT does.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Neither delete nor select mode shows the name entry instead of the list.
        dlg_.PrepareSitePanel(false, false, "/nonexistent-quordeck-folder", "north");
        press(dlg_.edit_site_name, key);
        EXPECT_EQ(dlg_.btn_site_accept_tag, 1) << "key " << key;
    }
}

class SiteFolder : public WaitDialogTest {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so tmpl then holds the created path.
        char tmpl[] = "/tmp/quordeck-sites-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Restores owner access to the directory before removing it; the error code keeps teardown
        // from throwing when either step fails.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The configuration header template, padded with zero bytes up to size (96 by default), or cut
    // to it when shorter.
    static std::vector<uint8_t> site_file_bytes(size_t size = 96)
    {
        const auto header = qcall_config_file::header_template();
        std::vector<uint8_t> bytes(header.begin(), header.end());
        bytes.resize(size);
        return bytes;
    }
    // Row texts in list order, so tests compare contents and sort order at once.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < dlg_.list_sites->count(); ++i)
            names.push_back(dlg_.list_sites->item(i)->text().toStdString());
        return names;
    }
    fs::path dir_;
};

TEST_F(SiteFolder, FillSiteListShowsOnlySiteFiles)
{
    write("north.cfg", site_file_bytes());
    write("Zeta.cfg", site_file_bytes());
    write("alpha.cfg", site_file_bytes());
    write("locked.cfg", site_file_bytes());
    ::chmod(path("locked.cfg").c_str(), 0444);
    auto bad = site_file_bytes();
    // Flipping one bit of byte 3 makes the header differ from the template, which drops the file
    // from the list.
    bad[3] ^= 0x20;
    write("bad header.cfg", bad);
    // A 64-byte file is left out while the 96-byte ones are listed.
    write("tiny.cfg", site_file_bytes(64));
    // Wrong extension, a .bak suffix, a bare ".cfg", a directory and a fifo must all be skipped.
    write("notes.txt", site_file_bytes());
    write("north.cfg.bak", site_file_bytes());
    write(".cfg", site_file_bytes());
    fs::create_directory(dir_ / "folder.cfg");
    ASSERT_EQ(::mkfifo(path("pipe.cfg").c_str(), 0600), 0);

    // A stale row proves FillSiteList clears the list before filling it.
    dlg_.list_sites->addItem("stale");
    {
        // As for a file the user may not write: any opening for writing fails.
        QuorUtils::ScopedFileFaults read_only(
            [](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::open_write ? EACCES : 0; });
        // While read_only lives, every open for writing fails with EACCES, so a listing that
        // needed write access would drop files.
        dlg_.FillSiteList(dir_.string());
    }
    // Names lose their .cfg and sort ignoring case: byte order would put Zeta before alpha.
    EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "locked", "north", "Zeta"}));
    std::ifstream check(path("locked.cfg"), std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(check), {}), site_file_bytes())
        << "the probe only reads";

    // A missing folder yields an empty list, also clearing the rows left from before.
    dlg_.FillSiteList((dir_ / "missing").string());
    EXPECT_TRUE(listed().empty());
}

TEST_F(SiteFolder, PrepareSitePanelPerMode)
{
    write("north.cfg", site_file_bytes());
    struct Case {
        bool delete_mode, select_mode;
        const char* current;
        const char* title;
        const char* accept;
        const char* cancel;
        QAbstractItemView::SelectionMode selection;
        bool list_shown;
    };
    // The mode picks title, captions and selection mode; a modify with no current name becomes an
    // add, and only delete and select read the folder into the list.
    const Case cases[] = {
        {true, false, "north", "Delete QuorDECK Systems", "DELETE", "EXIT", QAbstractItemView::ExtendedSelection,
         true},
        {false, true, "north", "Select an QuorDECK System", "ACCEPT", "CANCEL", QAbstractItemView::SingleSelection,
         true},
        {false, false, "north", "Modify an QuorDECK System", "ACCEPT", "CANCEL", QAbstractItemView::SingleSelection,
         false},
        {false, false, "", "Add a New QuorDECK System", "ACCEPT", "CANCEL", QAbstractItemView::SingleSelection,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        dlg_.hide_dialog();
        // Starting from -1 shows that preparing the panel resets the tag to 0.
        dlg_.btn_site_accept_tag = -1;
        dlg_.list_sites->clear();
        dlg_.PrepareSitePanel(c.delete_mode, c.select_mode, dir_.string(), c.current);
        EXPECT_EQ(dlg_.label_site_title->text().toStdString(), c.title);
        EXPECT_EQ(dlg_.btn_site_accept->text().toStdString(), c.accept);
        EXPECT_EQ(dlg_.btn_site_cancel->text().toStdString(), c.cancel);
        EXPECT_EQ(dlg_.list_sites->selectionMode(), c.selection);
        EXPECT_EQ(!dlg_.list_sites->isHidden(), c.list_shown);
        EXPECT_EQ(!dlg_.edit_site_name->isHidden(), !c.list_shown);
        EXPECT_EQ(!dlg_.label_site_name->isHidden(), !c.list_shown);
        EXPECT_EQ(dlg_.list_sites->count(), c.list_shown ? 1 : 0);
        if (!c.list_shown) {
            EXPECT_EQ(dlg_.edit_site_name->text().toStdString(), c.current);
        }
        EXPECT_TRUE(dlg_.showing());
        EXPECT_TRUE(dlg_.shown(Part::site_panel));
        EXPECT_EQ(dlg_.btn_site_accept_tag, 0);
    }
}

TEST_F(SiteFolder, DeleteSelectedSitesReportsWhatWentSeparately)
{
    const fs::path configs = dir_ / "Configs", logs = dir_ / "Logs";
    fs::create_directories(configs);
    fs::create_directories(logs);
    for (const char* site : {"current", "deleted", "other"}) {
        std::ofstream(configs / (std::string(site) + ".cfg")) << "x";
        std::ofstream(logs / (std::string(site) + ".log")) << "x";
        std::ofstream(logs / (std::string(site) + "_com.log")) << "x";
    }
    // A configuration "file" that cannot be removed.
    fs::create_directories(configs / "stuck.cfg" / "inside");
    std::ofstream(logs / "stuck.log") << "x";

    struct Case {
        const char* what;
        std::vector<const char*> selected;
        bool delete_mode;
        std::string chosen;
        bool anything, current;
        std::vector<std::string> not_deleted;
    };
    // Cases run in order on the same files, and nothing removed is selected again. Without delete
    // mode nothing goes and chosen is "deleted", the earlier selected row; a stuck site lands in
    // not_deleted, and deleting "current" sets current_deleted.
    const Case cases[] = {
        {"choice only", {"deleted", "other"}, false, "deleted", false, false, {}},
        {"nothing selected", {}, true, "", false, false, {}},
        {"a site named deleted", {"deleted"}, true, "", true, false, {}},
        {"one that stays", {"stuck"}, true, "", false, false, {"stuck"}},
        {"the current site", {"current", "other"}, true, "", true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg_.list_sites->clear();
        dlg_.list_sites->setSelectionMode(QAbstractItemView::MultiSelection);
        for (const char* name : {"current", "deleted", "other", "stuck"}) {
            dlg_.list_sites->addItem(name);
            for (const char* s : c.selected)
                if (std::string(s) == name)
                    dlg_.list_sites->item(dlg_.list_sites->count() - 1)->setSelected(true);
        }
        const auto r = dlg_.DeleteSelectedSites(c.delete_mode, "current", configs.string(), logs.string());
        EXPECT_EQ(r.chosen, c.chosen);
        EXPECT_EQ(r.anything_deleted, c.anything);
        EXPECT_EQ(r.current_deleted, c.current);
        EXPECT_EQ(r.not_deleted, c.not_deleted);
        for (const char* s : c.selected) {
            // Each selected site loses its .cfg and both logs in delete mode; when the .cfg stays,
            // so does its log.
            const bool gone = c.delete_mode && std::string(s) != "stuck";
            EXPECT_EQ(fs::exists(configs / (std::string(s) + ".cfg")), !gone) << s;
            EXPECT_EQ(fs::exists(logs / (std::string(s) + ".log")), !gone) << s;
            // The stuck site has no _com.log to check.
            if (std::string(s) != "stuck") {
                EXPECT_EQ(fs::exists(logs / (std::string(s) + "_com.log")), !gone) << s;
            }
        }
    }
}

TEST(SiteName, Sanitised)
{
    // Quotes, dots, slashes, colons, backslashes, backticks, tabs and non-ASCII bytes are dropped
    // and outer spaces trimmed; a result under two characters becomes empty, e.g. "x." becomes
    // "x", then "". Other punctuation stays.
    const std::pair<std::string, std::string> cases[] = {
        {"North Tower", "North Tower"},
        {"north.tower", "northtower"},
        {"a\"b'c.d/e:f\\g`h", "abcdefgh"},
        {"x", ""},
        {"x.", ""},
        {"  x  ", ""},
        {"  ab  ", "ab"},
        {"tab\there", "tabhere"},
        {"caf\xe9 ok", "caf ok"},
        {"", ""},
        {"~!@#$%^&*()", "~!@#$%^&*()"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QdeckDialog::SanitizeSiteName(in), out) << in;
}

TEST_F(WaitDialogTest, EditedSiteNameIsSanitised)
{
    // Both non-ASCII characters are dropped but the spaces around the euro sign stay, leaving two
    // spaces in "Caf  Site".
    const std::pair<QString, std::string> cases[] = {
        {"Site.One", "SiteOne"},
        {QString::fromUtf8("Caf\u00e9 \u20ac Site"), "Caf  Site"},
        {"a", ""},
    };
    for (const auto& [typed, name] : cases) {
        dlg_.edit_site_name->setText(typed);
        EXPECT_EQ(dlg_.GetEditedSiteName(), name) << typed.toStdString();
    }
}

TEST_F(WaitDialogTest, CallerWaitsInTheEventLoopUntilTheTagChanges)
{
    // Modify mode with an empty folder and name shows the site panel and sets the tag to 0, the
    // value the wait watches.
    dlg_.PrepareSitePanel(false, false, "", "");
    // The timer's click on CANCEL, 20 ms into the event loop, is what writes -1 and ends
    // wait_while_tag, which returns the new tag.
    QTimer::singleShot(20, &dlg_, [this] { dlg_.btn_site_cancel->click(); });
    EXPECT_EQ(TwndQDECKmsg::wait_while_tag(dlg_.btn_site_accept_tag, 0), -1);
}

} // namespace
