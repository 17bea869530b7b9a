// The Debug page's terminal: the echo switches from the start on, the text
// gathered between repaints, and what the memo shows when it is first shown.

#include "device_window_fixture.h"

#include "firmware/flash_upload.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/pages/debug_page.h"
#include "ui/pages/log_save.h"
#include "util/quor_utils_file.h"
#include "util/quor_utils_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

using namespace uitest;

namespace {

class DebugTerminal : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        reach_device();
    }
    template <class W>
    W& debug(const char* name) const
    {
        return page_widget<W>(*w, "tab_debug", name);
    }
    qdeck::DebugPage& page() const { return window_page<qdeck::DebugPage>(*w, "tab_debug"); }
    QPlainTextEdit& memo() const { return debug<QPlainTextEdit>("mmoRXtx"); }
};

// From the start and after each click, "Display Terminal" is ticked exactly
// while one of the display boxes is, and the wait dialog's box goes with it.
TEST_F(DebugTerminal, SwitchesStartAndFollowTheDisplayRule)
{
    struct Step {
        const char* click; // nullptr: the window as it starts
        bool transmit, receive, terminal;
    };
    const Step steps[] = {
        {nullptr, false, false, false},    {"cbTXdsp", true, false, true},   {"cbRXdsp", true, true, true},
        {"cbTXdsp", false, true, true},    {"cbRXdsp", false, false, false}, {"cbENterm", true, true, true},
        {"cbENterm", false, false, false}, {"cbRXdsp", false, true, true},   {"cbENterm", false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click ? s.click : "start");
        if (s.click)
            debug<QCheckBox>(s.click).click();
        const bool tx = debug<QCheckBox>("cbTXdsp").isChecked(), rx = debug<QCheckBox>("cbRXdsp").isChecked(),
                   en = debug<QCheckBox>("cbENterm").isChecked();
        EXPECT_EQ(tx, s.transmit);
        EXPECT_EQ(rx, s.receive);
        EXPECT_EQ(en, s.terminal);
        EXPECT_EQ(en, tx || rx) << "the display rule";
        EXPECT_EQ(w->wait_dialog().cbTerm->isChecked(), en);
        EXPECT_EQ(w->display_transmit(), tx);
        EXPECT_EQ(w->display_receive(), rx);
    }
}

// Lines and joined text wait while the memo is hidden, reach it together when
// it is shown, and while it shows, at the next repaint; in order, as written.
TEST_F(DebugTerminal, TextIsGatheredUntilTheRepaint)
{
    w->terminal_line("first");
    w->terminal_append(" joined");
    w->terminal_line("second\r\nthird");
    w->terminal_append("");
    QTest::qWait(3 * qdeck::kTerminalRepaintMs);
    EXPECT_TRUE(memo().toPlainText().isEmpty()) << "nothing laid out while hidden";

    w->show();
    page_widget<QCheckBox>(*w, "tab_utilities", "cbDebug").click();
    w->pgcMain->setCurrentIndex(w->tab_index(&page()));
    EXPECT_EQ(memo().toPlainText(), "first joined\nsecond\nthird");

    // A line after a repaint starts a line of its own; joined text joins the last.
    w->terminal_append(" more");
    w->terminal_line("fourth");
    EXPECT_EQ(memo().toPlainText(), "first joined\nsecond\nthird") << "nothing laid out per line";
    EXPECT_TRUE(QTest::qWaitFor([&] { return memo().toPlainText().endsWith("fourth"); },
                                20 * qdeck::kTerminalRepaintMs));
    EXPECT_EQ(memo().toPlainText(), "first joined\nsecond\nthird more\nfourth");

    // Clearing drops what was gathered too.
    w->terminal_line("gone");
    debug<QPushButton>("btnClearTerm").click();
    page().flush_terminal();
    EXPECT_TRUE(memo().toPlainText().isEmpty());
    w->terminal_append("alone");
    page().flush_terminal();
    EXPECT_EQ(memo().toPlainText(), "alone");
}

// A hidden memo takes the gathered text once it is as much as the memo keeps.
TEST_F(DebugTerminal, AHiddenMemoTakesTheTextAtItsLimit)
{
    for (int i = 0; i < qdeck::kTerminalLines - 1; ++i)
        w->terminal_line("line " + std::to_string(i));
    EXPECT_EQ(memo().blockCount(), 1);
    w->terminal_line("last");
    EXPECT_EQ(memo().blockCount(), qdeck::kTerminalLines);
    EXPECT_TRUE(memo().toPlainText().endsWith("line 1998\nlast"));
}

// A connect made from the Main page over the serial line with the display
// on, then the Debug page shown: the newest lines show, from their start.
TEST_F(DebugTerminal, FirstShownAfterAConnectElsewhereShowsTheLineStarts)
{
    fs::create_directories(home.file("ports"));
    fs::create_symlink(device.open_serial(), home.file("ports/COM5"));
    main_page().load_comm_device("Direct to COM5");
    main_page().store_comm_settings();
    w->resize(800, 600);
    w->show();
    page_widget<QCheckBox>(*w, "tab_utilities", "cbDebug").click();
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_main")));
    debug<QCheckBox>("cbENterm").click();
    main_widget<QPushButton>("btn_connect").click();
    ASSERT_TRUE(w->link().state.connected);
    QTest::qWait(2 * qdeck::kTerminalRepaintMs);
    w->pgcMain->setCurrentIndex(w->tab_index(&page()));
    QTest::qWait(2 * qdeck::kTerminalRepaintMs); // laid out and painted

    const auto expect_newest_line_starts = [&] {
        ASSERT_GT(memo().horizontalScrollBar()->maximum(), 0) << "lines wider than the memo";
        EXPECT_EQ(memo().horizontalScrollBar()->value(), 0);
        EXPECT_GT(memo().verticalScrollBar()->maximum(), 0) << "more lines than the memo shows";
        EXPECT_EQ(memo().verticalScrollBar()->value(), memo().verticalScrollBar()->maximum());
    };
    expect_newest_line_starts();

    // The same when the page comes back on its FLASH tab and the terminal tab is chosen then.
    auto& tabs = debug<QTabWidget>("tab_ctl_debug");
    tabs.setCurrentIndex(1);
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_main")));
    memo().verticalScrollBar()->setValue(0);
    memo().horizontalScrollBar()->setValue(memo().horizontalScrollBar()->maximum());
    w->link().click_disconnect();
    main_widget<QPushButton>("btn_connect").click();
    ASSERT_TRUE(w->link().state.connected);
    QTest::qWait(2 * qdeck::kTerminalRepaintMs);
    w->pgcMain->setCurrentIndex(w->tab_index(&page()));
    tabs.setCurrentIndex(0);
    QTest::qWait(2 * qdeck::kTerminalRepaintMs);
    expect_newest_line_starts();
    w->link().click_disconnect();
}

// "Save Log" writes what the terminal holds through the one file writer: a
// save that fails is said, and the file that was there stays whole.
TEST_F(DebugTerminal, SaveLogSaysWhenTheFileCannotBeWritten)
{
    const std::string target = home.file("Logs/terminal.txt");
    std::filesystem::create_directories(home.file("Logs"));
    std::ofstream(target) << "old";
    w->terminal_line("TX: PING");

    {
        testsupport::FakePrompts prompts;
        prompts.expect_save_file(target, "Save RS-232 Terminal Log");
        prompts.expect_message(platform::PromptAnswer::ok, qdeck::kLogNotSavedTitle, "No space left on device");
        QuorUtils::ScopedFileFaults full([](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::write ? ENOSPC : 0; });
        debug<QPushButton>("btnSaveTerm").click();
    }
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");

    testsupport::FakePrompts prompts;
    prompts.expect_save_file(target, "Save RS-232 Terminal Log");
    debug<QPushButton>("btnSaveTerm").click();
    std::ifstream saved(target);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {}).find("TX: PING"), std::string::npos);
}

// "Save Log" names the operator's own file: a link there (in a folder of the
// operator's, outside the data folder) is written where it leads, a file
// replaced keeps its mode, and a new one gets the usual mode.
TEST_F(DebugTerminal, SaveLogGoesWhereTheOperatorsLinkLeadsWithTheUsualMode)
{
    testsupport::TempDataFolder mine; // the operator's folder
    setenv("QUORDECK_HOME", home.path().c_str(), 1);
    const std::string archive = mine.file("archive.txt"), link = mine.file("terminal.txt");
    std::ofstream(archive) << "old";
    ::chmod(archive.c_str(), 0604);
    fs::create_symlink(archive, link);
    w->terminal_line("TX: PING");
    const mode_t kept = ::umask(027);
    {
        testsupport::FakePrompts prompts;
        prompts.expect_save_file(link, "Save RS-232 Terminal Log");
        prompts.expect_save_file(mine.file("new.txt"), "Save RS-232 Terminal Log");
        debug<QPushButton>("btnSaveTerm").click();
        debug<QPushButton>("btnSaveTerm").click();
    }
    ::umask(kept);
    EXPECT_TRUE(fs::is_symlink(link));
    std::ifstream saved(archive);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {}).find("TX: PING"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat(mine.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// S-record lines numbered from 0 at 0x30000, 16 bytes each, with their checksums.
std::vector<std::string> data_records(int count)
{
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) {
        const uint32_t address = 0x30000 + uint32_t(n) * 16;
        std::vector<uint8_t> bytes{0x14, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
        for (int i = 0; i < 16; ++i)
            bytes.push_back(uint8_t(n + i));
        unsigned sum = 0;
        std::string line = "S2";
        for (const uint8_t b : bytes) {
            sum += b;
            line += QuorUtils::int_to_hex(b, 2);
        }
        lines.push_back(line + QuorUtils::int_to_hex(0xFF - (sum & 0xFF), 2));
    }
    return lines;
}

// A programming run with far more lines than the terminal keeps: the log
// beside the chosen file holds every one of them, from the ERASE on.
TEST_F(DebugTerminal, TheFlashLogHoldsEveryLineOfALongRun)
{
    fs::create_directories(home.file("ports"));
    fs::create_symlink(device.open_serial(), home.file("ports/COM5"));
    main_page().load_comm_device("Direct to COM5");
    main_page().store_comm_settings();
    debug<QCheckBox>("cbTXdsp").click();
    debug<QCheckBox>("cbRXdsp").click();
    const std::vector<std::string> records = data_records(qdeck::kTerminalLines / 2);
    std::string text = "S00600004844521B\r\n";
    for (const std::string& r : records)
        text += r + "\r\n";
    text += "S9030000FC\r\n";
    fs::create_directories(home.file("images"));
    std::ofstream(home.file("images/big.mot"), std::ios::binary) << text;

    testsupport::FakePrompts prompts;
    prompts.expect_open_file(home.file("images/big.mot"), "Open FLASH File");
    debug<QPushButton>("btnSRec").click();
    debug<QPushButton>("btnFlash").click();
    EXPECT_EQ(prompts.pending(), 0u);

    std::ifstream in(home.file(std::string("images/") + qdeck::kFlashLogName), std::ios::binary);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), qdeck::kTerminalLines);
    const size_t erase = log.find("QDK+|ERASE|030000"), program = log.find("QDK+|PROGRAM|");
    EXPECT_NE(erase, std::string::npos);
    EXPECT_NE(program, std::string::npos);
    EXPECT_LT(erase, program);
    size_t at = program;
    for (const std::string& r : records) {
        at = log.find(r, at);
        ASSERT_NE(at, std::string::npos) << r;
    }
    EXPECT_LE(memo().blockCount(), qdeck::kTerminalLines); // the memo itself stays bounded
}

} // namespace
