// The main window's show, page change, debug switch and close.

#include "ui_fixture.h"

#include "support/fake_prompts.h"
#include "ui/qdeck.h"
#include "ui/site_files_io.h"
#include "util/quor_utils_file.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <sys/stat.h>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// Each test gets a Qt application and a working config reset before and after it, so edits such as
// the port 4321 below never carry into the next test; `home` is a fresh data folder and `order`
// gathers the tags the window's hooks record.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qt_app();
        config::reset_working_config();
    }
    // Resetting here as well keeps a test's unsaved edits out of the next test's start.
    void TearDown() override { config::reset_working_config(); }

    // A window after start-up and its first show, with counted link hooks.
    std::unique_ptr<TQuorDeckWnd> open_window()
    {
        // FormCreate runs before FormShow, as at start-up; the hooks are set only after the show,
        // so start-up itself adds nothing to `order`.
        auto w = std::make_unique<TQuorDeckWnd>();
        w->FormCreate();
        w->FormShow();
        // Each hook only appends a tag, so a test checks both which steps a close took and their
        // order, e.g. {"serial", "tcp", "ftp"}, and no real port or transfer is touched.
        w->link_shutdown.close_serial = [this] { order.push_back("serial"); };
        w->link_shutdown.close_tcp = [this] { order.push_back("tcp"); };
        w->link_shutdown.end_ftp = [this] { order.push_back("ftp"); };
        w->upload_config = [this] { order.push_back("upload"); };
        // The main page reads back before the main record is saved.
        w->page_registry().add(
            {qdeck::ConfigPage::main_comm, "read-back probe", {}, [this] { order.push_back("save"); }, {}});
        // The test owns the window; it is destroyed when the returned pointer leaves scope, e.g.
        // at the end of each loop pass in CloseTable.
        return w;
    }

    // Sets one edit in every place a close or page change may look: the spin box, the main record
    // with its modified flag, the window's changed flag and the indicator.
    static void pending_edit(TQuorDeckWnd& w)
    {
        page_widget<QSpinBox>(w, "tab_main", "spin_comm_tcp_port").setValue(4321); // the main page's own read-back keeps it
        config::working_config().main.rec.tcp_port = 4321;
        config::working_config().main.modified = true;
        w.state().config_changed = true;
        w.state().show_changed_indicator(true);
    }

    // Reports what reached the site file rather than memory: the working config is copied aside,
    // reset, filled from the site file, read, then put back so the window keeps its own state.
    uint16_t saved_port(TQuorDeckWnd& w)
    {
        const auto keep = std::make_unique<config::WorkingConfig>(config::working_config());
        config::reset_working_config();
        // If the load fails, the test records the failure and the port returned is the one from
        // the reset config.
        EXPECT_TRUE(qcall_config_file::load_site_file(w.state().site.cfg_file));
        const uint16_t port = config::working_config().main.rec.tcp_port;
        config::working_config() = *keep;
        return port;
    }

    // Every file a test writes, such as week.log or month.txt, lives in this folder.
    testsupport::TempDataFolder home;
    // Shared by every window a test opens; CloseTable clears it between its cases.
    std::vector<std::string> order;
};

} // namespace

// Checks the state left by the first show, then that the debug switch shows the debug tab and its
// tools and that a second click hides them again.
TEST_F(Window, FirstShowClearsTheStartFlagsAndHidesTheDebugTools)
{
    auto w = open_window();
    EXPECT_FALSE(w->state().starting_up);
    EXPECT_FALSE(w->state().config_changed);
    EXPECT_FALSE(w->state().changed_indicator_shown());
    EXPECT_EQ(w->main_status_bar->objectName(), "main_status_bar");
    EXPECT_EQ(w->status_link->text(), qdeck::kNotConnected);
    EXPECT_EQ(w->status_site->text(), QString("System: ") + qdeck::kDefaultSiteName);
    EXPECT_EQ(page_widget<QLabel>(*w, "tab_main", "label_curr_site").text(), qdeck::kDefaultSiteName);
    EXPECT_EQ(page_widget<QLabel>(*w, "tab_utilities", "lblAbout").text(), qdeck::window_caption);
    EXPECT_EQ(w->panel_config_changed->text(), qdeck::kChangedIndicatorCaption);

    // isTabVisible takes an index, so the debug page is first mapped to its tab index.
    const int debug = w->tab_index(&window_page(*w, "tab_debug"));
    auto& debug_switch = page_widget<QCheckBox>(*w, "tab_utilities", "cbDebug");
    auto& flash_firmware = page_widget<QPushButton>(*w, "tab_utilities", "btn_flash_firmware");
    auto& show_rx_log = page_widget<QCheckBox>(*w, "tab_logs", "cbShowRXLog");
    EXPECT_FALSE(w->pgcMain->isTabVisible(debug));
    EXPECT_TRUE(flash_firmware.isHidden());
    debug_switch.click();
    EXPECT_TRUE(w->pgcMain->isTabVisible(debug));
    EXPECT_FALSE(flash_firmware.isHidden());
    EXPECT_FALSE(show_rx_log.isHidden());
    debug_switch.click();
    EXPECT_FALSE(w->pgcMain->isTabVisible(debug));
    EXPECT_TRUE(show_rx_log.isHidden());
}

// Leaving the main page saves the pending edit to the site file; the logs page fills its memo from
// the log file each time it is shown and empties it when left.
TEST_F(Window, PageChangeSavesAndTheLogsPageShowsAndPrintsItsWholeFile)
{
    auto w = open_window();
    pending_edit(*w);
    const auto show = [&](const char* page) { w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, page))); };
    auto& memo = page_widget<QPlainTextEdit>(*w, "tab_logs", "memo_eas_log");
    show("tab_general");
    EXPECT_FALSE(w->state().config_changed);
    // The port read back from the site file proves the page change wrote it, not only that the
    // flag was cleared.
    EXPECT_EQ(saved_port(*w), 4321);

    const qdeck::SiteFiles& site = w->state().site;
    write_text(site.log_file, "device log\n");
    show("tab_logs");
    EXPECT_EQ(memo.toPlainText(), "device log\n");
    show("tab_main");
    EXPECT_TRUE(memo.toPlainText().isEmpty());

    // The receive log, absent: empty; then present and large: all of it, shown and printed.
    page_widget<QCheckBox>(*w, "tab_logs", "cbShowRXLog").setChecked(true);
    show("tab_logs");
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    // Builds at least 3 << 20 = 3,145,728 bytes of numbered lines, so both checks below show that
    // neither the memo nor the print cut the file short.
    std::string big;
    for (int i = 0; big.size() < (3 << 20); ++i)
        big += "line " + std::to_string(i) + "\n";
    write_text(site.com_log_file, big);
    // The memo is refilled only when the logs page is shown, so the page is left and shown again
    // after the file is written.
    show("tab_main");
    show("tab_logs");
    testsupport::FakePrompts prompts;
    prompts.expect_print(true, "QuorDECK Receive Log,  ");
    page_widget<QPushButton>(*w, "tab_logs", "btnPrintLog").click();
    ASSERT_EQ(prompts.calls().size(), 1u);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the byte count instead of
    // megabytes of text.
    EXPECT_TRUE(prompts.calls()[0].print.text == big) << "printed " << prompts.calls()[0].print.text.size() << " bytes";
    EXPECT_TRUE(memo.toPlainText().toStdString() == big);
}

// The name chosen ends in .log, but the box names week.txt, the file the save then writes; Cancel
// leaves that file's "mine" as it is, OK replaces it with the log.
TEST_F(Window, SavingTheLogAsksBeforeReplacingTheTextFileItsNameLeadsTo)
{
    auto w = open_window();
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    write_text(w->state().site.log_file, "device log\n");
    const std::string chosen = home.file("week.log"), target = home.file("week.txt");
    write_text(target, "mine");
    auto& save = page_widget<QPushButton>(*w, "tab_logs", "btnSaveLog");
    testsupport::FakePrompts prompts;
    prompts.expect_save_file(chosen).expect_message(platform::PromptAnswer::cancel, {}, "week.txt exists already");
    save.click();
    EXPECT_EQ(read_file(target), "mine");
    prompts.expect_save_file(chosen).expect_message(platform::PromptAnswer::ok, {}, "week.txt exists already");
    save.click();
    EXPECT_EQ(read_file(target), "device log\n");
    // Both expected save and message pairs were used, so each click asked exactly once.
    EXPECT_EQ(prompts.pending(), 0u);
}

// A saved log gets the usual mode (0666 less the umask, as the log it copies
// has); a file it replaces keeps its own.
TEST_F(Window, ASavedLogGetsTheUsualModeAndAReplacedOneKeepsItsOwn)
{
    auto w = open_window();
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    // umask returns the mask it replaces; `kept` restores it below so later tests create files
    // with the usual mode.
    const mode_t kept = ::umask(027);
    write_text(w->state().site.log_file, "device log\n");
    const std::string fresh = home.file("week.txt"), old = home.file("month.txt");
    write_text(old, "mine");
    ::chmod(old.c_str(), 0604);
    {
        testsupport::FakePrompts prompts;
        prompts.expect_save_file(fresh).expect_save_file(old);
        page_widget<QPushButton>(*w, "tab_logs", "btnSaveLog").click();
        page_widget<QPushButton>(*w, "tab_logs", "btnSaveLog").click();
    }
    ::umask(kept);
    EXPECT_EQ(read_file(fresh), "device log\n");
    EXPECT_EQ(read_file(old), "device log\n");
    // 0666 with the 027 mask removed gives 0640 for a file the save creates.
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0640));
    // The file it replaces keeps the 0604 it was given before the save.
    EXPECT_EQ(fs::status(old).permissions(), fs::perms(0604));
}

// Each case opens its own window and closes it; the expected tag lists show the link closes coming
// before the save, and an accepted upload coming before everything else.
TEST_F(Window, CloseTable)
{
    const struct {
        const char* what;
        bool indicator;
        std::optional<PromptAnswer> upload_answer;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing pending", false, {}, {"serial", "tcp", "ftp"}},
        {"pending, upload declined", true, PromptAnswer::no, {"serial", "tcp", "ftp", "save"}},
        {"pending, upload accepted", true, PromptAnswer::yes, {"upload", "serial", "tcp", "ftp", "save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `order` is a fixture member that outlives each pass's window, so the previous case's
        // tags are dropped here.
        order.clear();
        auto w = open_window();
        testsupport::FakePrompts prompts;
        if (c.indicator)
            pending_edit(*w);
        // Only a pending change brings the upload question; with nothing pending, any box would
        // fail the case.
        if (c.upload_answer)
            prompts.expect_message(*c.upload_answer, qdeck::kUploadPromptTitle);
        EXPECT_TRUE(w->close());
        EXPECT_EQ(order, c.expected);
        if (c.indicator) {
            // The save in the pending cases really reached the site file.
            EXPECT_EQ(saved_port(*w), 4321);
        }
        EXPECT_FALSE(w->state().config_changed);
    }
}

// While the operation's token is alive, each close is refused and nothing runs even when events
// are processed; once the token is gone, one pass of events runs a single set of closes and hides
// the window, though close was asked twice.
TEST_F(Window, ACloseDuringAnOperationWaitsForItsEnd)
{
    auto w = open_window();
    {
        const auto op = w->guard().begin();
        EXPECT_FALSE(w->close());
        EXPECT_FALSE(w->close());
        QCoreApplication::processEvents();
        EXPECT_TRUE(order.empty());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"serial", "tcp", "ftp"}));
    EXPECT_TRUE(w->isHidden());
}

// With the upgrade panel up, a close is refused with a box; once the files are being sent it is
// refused with no box, since only one message is expected; no link is closed either way.
TEST_F(Window, FirmwareUpgradeRefusesTheClose)
{
    auto w = open_window();
    testsupport::FakePrompts prompts;
    w->state().upgrade_panel_shown = true;
    prompts.expect_message(PromptAnswer::ok, {}, "firmware is being upgraded");
    EXPECT_FALSE(w->close());
    w->state().upgrading_files_shown = true; // silent while files go over
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(order.empty());
}

// A close from a signal saves the pending edit without the upload question and still closes the
// links first.
TEST_F(Window, ASignalCloseSavesWithoutAsking)
{
    auto w = open_window();
    pending_edit(*w);
    testsupport::FakePrompts prompts; // no box may show
    w->close_from_signal();
    EXPECT_EQ(order, (std::vector<std::string>{"serial", "tcp", "ftp", "save"}));
    EXPECT_EQ(saved_port(*w), 4321);
}

// The indicator is hidden but the system record is modified, and every open for writing fails with
// EACCES, so the save cannot happen: Cancel on the box naming the site file keeps the window and
// its changes, OK discards them and the close goes through.
TEST_F(Window, UnwritableEditsKeepTheWindowUntilTheOperatorDiscardsThem)
{
    auto w = open_window();
    w->state().show_changed_indicator(false);
    config::working_config().system.modified = true;
    w->state().config_changed = true;
    QuorUtils::ScopedFileFaults faults([](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::open_write ? EACCES : 0; });
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::cancel, qdeck::kUnsavedTitle, w->state().site.cfg_file);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->state().config_changed);
    prompts.expect_message(PromptAnswer::ok, qdeck::kUnsavedTitle);
    EXPECT_TRUE(w->close());
}

TEST_F(Window, ClearingALogThatIsALinkChangesNothingWhereItLeads)
{
    testsupport::TempDataFolder elsewhere_home; // a folder outside the data folder
    const std::string elsewhere = elsewhere_home.file("precious.log");
    write_text(elsewhere, "precious\n");
    setenv("QUORDECK_HOME", home.path().c_str(), 1); // the data folder is the test's own again
    auto w = open_window();
    const qdeck::SiteFiles& site = w->state().site;
    // create_directories does nothing if the folder exists, so this holds whether or not start-up
    // made it.
    fs::create_directories(fs::path(site.log_file).parent_path());
    // create_symlink fails on an existing path, so any real log file is removed first.
    fs::remove(site.log_file);
    fs::create_symlink(elsewhere, site.log_file);
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    auto& memo = page_widget<QPlainTextEdit>(*w, "tab_logs", "memo_eas_log");
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, "Warning - About to Erase Log File");
    // After the erase warning is accepted, the clear refuses the link with a box whose text
    // mentions it, and neither the link nor the file it leads to is changed.
    prompts.expect_message(PromptAnswer::ok, "Log File Not Saved", "link");
    page_widget<QPushButton>(*w, "tab_logs", "btnClearLog").click();
    EXPECT_EQ(read_file(elsewhere), "precious\n");
    EXPECT_TRUE(fs::is_symlink(site.log_file));
    EXPECT_EQ(memo.toPlainText(), "precious\n"); // what the file still holds
}
