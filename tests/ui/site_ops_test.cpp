// Switching, adding, renaming, deleting, importing and exporting sites.

#include "ui_fixture.h"

#include "config/legacy_db_builder.h"
#include "support/fake_prompts.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/site_panel_ops.h"
#include "util/quor_utils_file.h"

#include <deque>
#include <optional>

using namespace uitest;
using platform::PromptAnswer;

namespace {

// The wait dialog's site panel as a script: each show takes the next answer.
class ScriptedPanel final : public qdeck::SitePanel {
public:
    // accept is what the show returns, selected is the names the panel reports, and a non-empty
    // typed replaces the name the panel started with.
    struct Answer {
        bool accept;
        std::vector<std::string> selected;
        std::string typed;
    };
    std::deque<Answer> script;
    std::vector<Mode> shown;
    int hides = 0, clears = 0;
    std::vector<std::string> selected_now;
    std::string typed_now;

    // Each show is recorded and consumes the front answer. The starting text is the name passed to
    // show_name, if one is pending, else the current name. An empty script fails the test and
    // answers as a cancel.
    bool show_and_wait(Mode mode, const std::string&, const std::string& current) override
    {
        shown.push_back(mode);
        // The pending name is used once and then cleared, so a later show starts from the current
        // name again.
        typed_now = shown_name ? *shown_name : current;
        shown_name.reset();
        if (script.empty()) {
            ADD_FAILURE() << "site panel shown without an answer";
            return false;
        }
        const Answer a = script.front();
        script.pop_front();
        selected_now = a.selected;
        if (!a.typed.empty())
            typed_now = a.typed;
        return a.accept;
    }
    std::vector<std::string> selected_names() override { return selected_now; }
    std::string edited_name() override { return typed_now; }
    bool shows_name(const std::string& name) override { return typed_now == name; }
    // This is how a name that the sanitiser changed becomes the text of the next show (see the
    // add-retry test).
    void show_name(const std::string& name) override { shown_name = name; }
    std::optional<std::string> shown_name;
    // Counted, so a test can check how many refusals cleared the typed name.
    void clear_name() override
    {
        ++clears;
        typed_now.clear();
    }
    void hide() override { ++hides; }
};

class Sites : public SiteTest {
protected:
    // Two sites on disk, alpha (port 1111) and beta (port 2222), with alpha open. Its two logs
    // hold known lines, so a test can tell whether they were moved, copied or left.
    void SetUp() override
    {
        SiteTest::SetUp();
        make_site("alpha", 1111);
        make_site("beta", 2222);
        open_site("alpha");
        write_text(state.site.log_file, "alpha log\n");
        write_text(state.site.com_log_file, "alpha com\n");
    }

    qdeck::SitePanelHost panel_host()
    {
        // The enable callback counts true calls and false calls separately; a test compares the
        // two to see that every path that took the pages away gave them back.
        return {host, guard, panel, [this](bool on) { on ? ++enables : ++disables; }, [this] { ++flash_shown; }};
    }

    // The working configuration is kept on the heap, the file is loaded to read its port and both
    // site names into the members, and then the kept copy is restored. The site the test is on
    // therefore stays as it was.
    uint16_t stored_port(const std::string& file)
    {
        const auto keep = std::make_unique<config::WorkingConfig>(config::working_config());
        config::reset_working_config();
        EXPECT_TRUE(qcall_config_file::load_site_file(file));
        const uint16_t port = config::working_config().main.rec.tcp_port;
        const std::string name = main_site_name();
        stored_name = name;
        stored_system_name = system_site_name();
        config::working_config() = *keep;
        return port;
    }

    qdeck::OperationGuard guard;
    ScriptedPanel panel;
    int enables = 0, disables = 0, flash_shown = 0;
    std::string stored_name, stored_system_name;
};

} // namespace

TEST_F(Sites, SwitchLoadsTheSiteAndTheDefaultFileNamesIt)
{
    // The counters are zeroed so the checks count only this switch: one disconnect and one
    // refresh, done while edits were blocked and unblocked afterwards.
    disconnects = refreshes = 0;
    open_site("beta");
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(refreshed_while_blocked);
    EXPECT_FALSE(state.edits_blocked());
    EXPECT_FALSE(state.config_changed);
    EXPECT_EQ(state.site.cfg_file, cfg("beta"));
    EXPECT_EQ(state.status_text(1), "System: beta");
    EXPECT_EQ(config::working_config().main.rec.tcp_port, 2222);
    // The default file also names the site just opened.
    stored_port(qdeck::site_files_for(state, "").cfg_file);
    EXPECT_EQ(stored_name, "beta");
}

TEST_F(Sites, ASiteWithoutAFileIsCreatedUnderItsOwnName)
{
    // gamma has no file yet. Opening it creates the file, with both the main and the system name
    // set to gamma.
    open_site("gamma");
    ASSERT_TRUE(QuorUtils::file_exists(cfg("gamma")));
    stored_port(cfg("gamma"));
    EXPECT_EQ(stored_name, "gamma");
    EXPECT_EQ(stored_system_name, "gamma");
}

TEST_F(Sites, AddCopiesTheCurrentConfigurationUnderTheNewName)
{
    // With rename false, the current configuration (port 1111) is copied under the new name, the
    // old file stays, and the default file names the new site.
    ASSERT_TRUE(qdeck::add_site(host, "newsite", false));
    EXPECT_EQ(state.site.name, "newsite");
    EXPECT_EQ(stored_port(cfg("newsite")), 1111);
    EXPECT_EQ(stored_name, "newsite");
    EXPECT_EQ(stored_system_name, "newsite");
    EXPECT_TRUE(QuorUtils::file_exists(cfg("alpha")));
    stored_port(qdeck::site_files_for(state, "").cfg_file);
    EXPECT_EQ(stored_name, "newsite");
}

TEST_F(Sites, RenameWritesTheNewFileFirstAndTakesTheLogsAlong)
{
    const qdeck::SiteFiles old = state.site;
    // With rename true, the configuration and both logs move to the new name's files and none of
    // the old files remain.
    ASSERT_TRUE(qdeck::add_site(host, "renamed", true));
    const qdeck::SiteFiles now = qdeck::site_files_for(state, "renamed");
    EXPECT_EQ(stored_port(now.cfg_file), 1111);
    EXPECT_EQ(stored_name, "renamed");
    EXPECT_EQ(stored_system_name, "renamed");
    EXPECT_EQ(read_file(now.log_file), "alpha log\n");
    EXPECT_EQ(read_file(now.com_log_file), "alpha com\n");
    for (const std::string& gone : {old.cfg_file, old.log_file, old.com_log_file})
        EXPECT_FALSE(fs::exists(gone)) << gone;
}

TEST_F(Sites, ARenameThatCannotWriteLeavesTheSiteAsItWas)
{
    const std::string before = read_file(cfg("alpha"));
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "renamed.cfg");
    {
        // Only the rename step fails. The error names renamed.cfg, no file of the new name is
        // left, and alpha's file, log and names are unchanged.
        QuorUtils::ScopedFileFaults faults([](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::rename ? EIO : 0; });
        EXPECT_FALSE(qdeck::add_site(host, "renamed", true));
    }
    EXPECT_EQ(state.site.name, "alpha");
    EXPECT_EQ(read_file(cfg("alpha")), before);
    EXPECT_EQ(read_file(state.site.log_file), "alpha log\n");
    EXPECT_FALSE(fs::exists(cfg("renamed")));
    EXPECT_EQ(main_site_name(), "alpha");
    EXPECT_EQ(system_site_name(), "alpha");
}

TEST_F(Sites, ARenameWhoseLogCannotBeCopiedKeepsTheOldSiteAndItsLogs)
{
    const qdeck::SiteFiles now = qdeck::site_files_for(state, "renamed");
    // A directory in the com log's place makes its copy fail. The new log that could be copied is
    // not left behind either.
    fs::create_directories(now.com_log_file); // nothing can be written in its place
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "could not be copied");
    EXPECT_FALSE(qdeck::add_site(host, "renamed", true));
    EXPECT_EQ(state.site.name, "alpha");
    EXPECT_EQ(read_file(state.site.log_file), "alpha log\n");
    EXPECT_EQ(read_file(state.site.com_log_file), "alpha com\n");
    EXPECT_TRUE(fs::exists(cfg("alpha")));
    EXPECT_FALSE(fs::exists(cfg("renamed")));
    EXPECT_FALSE(fs::exists(now.log_file));
    EXPECT_EQ(main_site_name(), "alpha");
}

TEST_F(Sites, ARenameOfASiteWithoutLogsMovesItsConfiguration)
{
    const qdeck::SiteFiles old = state.site;
    // Without logs, only the configuration is moved.
    fs::remove(old.log_file);
    fs::remove(old.com_log_file);
    ASSERT_TRUE(qdeck::add_site(host, "renamed", true));
    EXPECT_EQ(stored_port(cfg("renamed")), 1111);
    EXPECT_FALSE(fs::exists(old.cfg_file));
}

TEST_F(Sites, NameEntryRules)
{
    const struct {
        std::string name;
        bool rename;
        bool ok;
    } cases[] = {
        {"", false, false},    {"beta", false, false}, {"alpha", false, false},
        {"alpha", true, true}, {"fresh", false, true}, {"beta", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qdeck::site_name_acceptable(state, c.name, c.rename), c.ok) << c.name << " " << c.rename;

    // Points, slashes, colons, backslashes, quotes, backticks and tabs are dropped and outer
    // spaces trimmed. A result under 2 characters becomes empty: "a" and " a " both give "".
    const std::pair<const char*, const char*> sanitised[] = {
        {"my.site", "mysite"}, {"a", ""}, {"  spaced  ", "spaced"}, {"x/y:z\\w'`\"", "xyzw"}, {" a ", ""},
        {"tab\there", "tabhere"},
    };
    for (const auto& [typed, kept] : sanitised)
        EXPECT_EQ(QdeckDialog::SanitizeSiteName(typed), kept) << typed;
}

TEST_F(Sites, DeleteReportsAnythingAndTheCurrentSiteApart)
{
    // The cases run in order on the same state: alpha, the current site, is deleted last, and its
    // log goes with it.
    make_site("deleted", 3333);
    const struct {
        std::vector<std::string> names;
        bool anything, current;
    } cases[] = {
        {{"nothing-here"}, false, false},
        {{"deleted"}, true, false}, // an ordinary site of that name
        {{"beta", "nothing-here"}, true, false},
        {{"alpha"}, true, true},
    };
    for (const auto& c : cases) {
        const qdeck::DeleteOutcome out = qdeck::delete_sites(state, c.names);
        EXPECT_EQ(out.anything_deleted, c.anything) << c.names.front();
        EXPECT_EQ(out.current_deleted, c.current) << c.names.front();
    }
    EXPECT_FALSE(fs::exists(state.site.log_file));
}

TEST_F(Sites, SelectAndDeleteThroughThePanel)
{
    auto h = panel_host();
    panel.script.push_back({true, {"beta"}, {}});
    // The second argument chooses between selecting (false) and deleting (true) from the panel.
    qdeck::click_select_site(h, false);
    EXPECT_EQ(state.site.name, "beta");

    // Deleting another site keeps the current one; cancelling the box deletes nothing.
    testsupport::FakePrompts prompts;
    // The three delete boxes are answered in order: the first is cancelled and alpha survives, the
    // second deletes alpha, and the third deletes beta, the current site.
    prompts.expect_message(PromptAnswer::cancel, qdeck::kDeleteTitle)
        .expect_message(PromptAnswer::ok, qdeck::kDeleteTitle)
        .expect_message(PromptAnswer::ok, qdeck::kDeleteTitle);
    panel.script.push_back({true, {"alpha"}, {}});
    qdeck::click_select_site(h, true);
    EXPECT_TRUE(fs::exists(cfg("alpha")));
    panel.script.push_back({true, {"alpha"}, {}});
    qdeck::click_select_site(h, true);
    EXPECT_FALSE(fs::exists(cfg("alpha")));
    EXPECT_EQ(state.site.name, "beta");
    // Deleting the current site goes to the default site in the configs folder.
    panel.script.push_back({true, {"beta"}, {}});
    qdeck::click_select_site(h, true);
    // Deleting the current site opens the default site, whose file is created in the configs
    // folder.
    EXPECT_EQ(state.site.name, qdeck::kDefaultSiteName);
    EXPECT_EQ(state.site.cfg_file, cfg(qdeck::kDefaultSiteName));
    EXPECT_TRUE(fs::exists(state.site.cfg_file));

    // Cancelled panel: nothing. Every path gave the pages back and hid the panel.
    panel.script.push_back({false, {}, {}});
    qdeck::click_select_site(h, false);
    // Five panel uses, one of them cancelled: each took the pages away and gave them back once.
    EXPECT_EQ(disables, 5);
    EXPECT_EQ(enables, 5);
    EXPECT_GE(panel.hides, 5);
}

TEST_F(Sites, AddRetriesAfterARefusedNameAndTheServiceWordAddsNothing)
{
    auto h = panel_host();
    testsupport::FakePrompts prompts;
    // A refusal says which rule; a name the rule changed is shown and taken at the next accept.
    prompts.expect_message(PromptAnswer::ok, qdeck::kAddErrorTitle, "A System named \"beta\" exists already.")
        .expect_message(PromptAnswer::ok, qdeck::kAddErrorTitle, "at least 2 characters")
        .expect_message(PromptAnswer::ok, "Add a New QuorDECK System", "The name is now\n\nnewone\n");
    // "beta" exists, so it is refused. "a." sanitises to "a", which is too short. "new.one"
    // becomes "newone" and is shown as the next starting text, which the fourth, empty answer
    // accepts. The two refusals clear the typed name.
    panel.script.push_back({true, {}, "beta"});
    panel.script.push_back({true, {}, "a."});
    panel.script.push_back({true, {}, "new.one"});
    panel.script.push_back({true, {}, {}});
    qdeck::click_add_site(h, true);
    EXPECT_EQ(panel.clears, 2);
    EXPECT_EQ(state.site.name, "newone");
    EXPECT_TRUE(fs::exists(cfg("newone")));

    const auto files_before = std::distance(fs::directory_iterator(state.configs_dir), fs::directory_iterator());
    // This word calls the flash callback and writes no file in the configs folder.
    panel.script.push_back({true, {}, "extended bootload service"});
    qdeck::click_add_site(h, true);
    EXPECT_EQ(flash_shown, 1);
    EXPECT_EQ(state.site.name, "newone");
    EXPECT_EQ(std::distance(fs::directory_iterator(state.configs_dir), fs::directory_iterator()), files_before);

    // Rename starts with the current name; keeping it changes nothing.
    const std::string before = read_file(cfg("newone"));
    // Rename starts from the current name, and accepting it unchanged leaves the file
    // byte-identical.
    panel.script.push_back({true, {}, {}});
    qdeck::click_add_site(h, false);
    EXPECT_EQ(panel.typed_now, "newone");
    EXPECT_EQ(read_file(cfg("newone")), before);
    EXPECT_EQ(enables, 3);
    EXPECT_EQ(disables, 3);
}

TEST_F(Sites, PendingEditsThatCannotBeWrittenAreNotDroppedSilently)
{
    auto h = panel_host();
    config::working_config().system.modified = true;
    state.config_changed = true;
    // The save before leaving fails to open alpha.cfg, and the box names that file. Cancelling
    // stays on the site without showing the panel, keeps config_changed, and still gives the pages
    // back.
    QuorUtils::ScopedFileFaults faults([](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::open_write ? EACCES : 0; });
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::cancel, qdeck::kUnsavedTitle, "alpha.cfg");
    qdeck::click_select_site(h, false); // stays: no panel
    EXPECT_TRUE(panel.shown.empty());
    EXPECT_EQ(state.site.name, "alpha");
    EXPECT_TRUE(state.config_changed);
    EXPECT_EQ(enables, 1);

    // Add and delete stop at the same box, so the panel is never shown and enables reaches 3.
    prompts.expect_message(PromptAnswer::cancel, qdeck::kUnsavedTitle);
    qdeck::click_add_site(h, true);
    prompts.expect_message(PromptAnswer::cancel, qdeck::kUnsavedTitle);
    qdeck::click_select_site(h, true);
    EXPECT_TRUE(panel.shown.empty());
    EXPECT_EQ(enables, 3);
}

TEST_F(Sites, ExportCutsTheBaseNameKeepsTheFolderAndSavesFirst)
{
    const std::string out_dir = home.file("out");
    fs::create_directories(out_dir);
    config::working_config().system.rec.clock_correction = 77;
    config::working_config().system.modified = true;
    state.config_changed = true;

    // The name is cut at its first point: "my.site.v2.cfg" is written as "my.cfg". Pending edits
    // are saved first, so the exported bytes equal alpha's file, and no site of that name is made.
    qdeck::export_config(host, out_dir + "/my.site.v2.cfg");
    const std::string exported = out_dir + "/my.cfg";
    ASSERT_TRUE(fs::exists(exported));
    EXPECT_FALSE(state.config_changed);
    EXPECT_EQ(read_file(exported), read_file(cfg("alpha")));
    EXPECT_FALSE(fs::exists(cfg("my")));

    testsupport::FakePrompts prompts;
    // Replacing a file the cut name lands on is asked first.
    write_text(out_dir + "/keep.cfg", "mine");
    // "keep.old.cfg" cuts to keep.cfg, which exists. Cancelling the box leaves it holding "mine".
    prompts.expect_message(PromptAnswer::cancel, qdeck::kExportTitle, "keep.cfg");
    qdeck::export_config(host, out_dir + "/keep.old.cfg");
    EXPECT_EQ(read_file(out_dir + "/keep.cfg"), "mine");
    // Its own file and an empty base name are refused.
    const std::string own = read_file(cfg("alpha"));
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "current System");
    // "alpha.backup.cfg" in the configs folder cuts to alpha's own file and is refused. ".cfg" has
    // an empty base and is refused.
    qdeck::export_config(host, state.configs_dir + "/alpha.backup.cfg");
    EXPECT_EQ(read_file(cfg("alpha")), own);
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "first point");
    qdeck::export_config(host, out_dir + "/.cfg");
    EXPECT_FALSE(fs::exists(out_dir + "/.cfg"));
}

TEST_F(Sites, ImportKeepsTheCurrentNameAndOntoItselfLeavesTheFileWhole)
{
    const std::string outside = home.file("outside.cfg");
    fs::copy_file(cfg("beta"), outside);
    // The imported settings (port 2222) are written into alpha's file, but the main and system
    // names stay alpha. The import leaves no pending change and no query running.
    qdeck::import_config(host, outside);
    EXPECT_EQ(config::working_config().main.rec.tcp_port, 2222);
    EXPECT_EQ(main_site_name(), "alpha");
    EXPECT_EQ(system_site_name(), "alpha");
    EXPECT_EQ(stored_port(cfg("alpha")), 2222);
    EXPECT_EQ(stored_name, "alpha");
    EXPECT_FALSE(state.config_changed);
    EXPECT_FALSE(state.query_in_progress);

    // Importing alpha's own file keeps its settings intact.
    qdeck::import_config(host, cfg("alpha"));
    EXPECT_EQ(stored_port(cfg("alpha")), 2222);

    // Neither a site file nor an older database: nothing, silently.
    const std::string before = read_file(cfg("alpha"));
    // 200 bytes of 'x' are neither a site file nor an older database. The import does nothing and
    // shows no box.
    write_text(home.file("junk.cfg"), std::string(200, 'x'));
    qdeck::import_config(host, home.file("junk.cfg"));
    EXPECT_EQ(read_file(cfg("alpha")), before);

    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, qdeck::kFileOpenError);
    qdeck::import_config(host, home.file("absent.cfg"));
}

TEST_F(Sites, ImportOfAnOlderDatabaseLeavesTheOlderFileAlone)
{
    using namespace legacydb;
    const Bytes older = Database()
                            .section("MAININFO", Row(269).le16(0, 6).le16(2, 90).text(14, "Direct to COM5").b)
                            .section("SYSTEMRC", Row(57).b)
                            .bytes();
    const std::string file = home.file("older.cfg");
    write_file(file, older);
    // The older database replaces alpha's settings under alpha's name and is itself left
    // byte-identical.
    qdeck::import_config(host, file);
    EXPECT_EQ(main_site_name(), "alpha");
    EXPECT_NE(config::working_config().main.rec.tcp_port, 1111); // no longer alpha's settings
    EXPECT_EQ(read_file(file), std::string(older.begin(), older.end()));
    EXPECT_NE(stored_port(cfg("alpha")), 1111);
    EXPECT_EQ(stored_name, "alpha");
}

TEST_F(Sites, OlderSiteNames)
{
    const struct {
        const char* row;
        int index;
        const char* name;
    } cases[] = {
        {"North Tower", 1, "North Tower"}, {"Ab", 7, "Ab007"}, {"x", 12, "012"},
        {"Site.One/Two", 3, "SiteOneTwo"}, {"  Padded  ", 2, "Padded"},
        {"A name well over thirty characters long", 4, "A name well over thirty charac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qdeck::older_site_name(c.row, c.index), c.name) << c.row;
    EXPECT_EQ(qdeck::suffixed_site_name("North Tower", 2), "North Tower~2");
    // The "~104" suffix is kept whole and the name is cut to fit 30: 26 'n' characters plus 4.
    const std::string longest = qdeck::suffixed_site_name(std::string(30, 'n'), 104);
    EXPECT_EQ(longest.size(), 30u);
    EXPECT_EQ(longest.substr(26), "~104");
}
