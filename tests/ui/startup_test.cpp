// The start-up routine on a temporary data folder, without a window.

#include "ui_fixture.h"

#include "config/legacy_db_builder.h"
#include "support/fake_prompts.h"
#include "ui/startup.h"
#include "util/quor_utils_file.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <vector>

using namespace uitest;
using platform::PromptAnswer;

namespace {

class Startup : public SiteTest {
protected:
    // Start-up as the window runs it, from fresh records.
    void start()
    {
        config::reset_working_config();
        state = qdeck::WindowState{};
        fills = 0;
        qdeck::StartupHooks hooks;
        hooks.init_main_display = [this] {
            ++fills;
            EXPECT_TRUE(state.starting_up);
        };
        qdeck::run_startup(host, hooks);
    }

    // The default file names `name` as the site of the last run.
    void last_site(const std::string& name)
    {
        config::reset_working_config();
        qdeck::put_site_name(name);
        ASSERT_TRUE(qcall_config_file::save_site_file(qdeck::site_files_for(state, "").cfg_file));
        config::reset_working_config();
    }

    std::string data(const std::string& f) const { return state.program_dir + "/" + f; }

    // An older configuration database whose medium text marks it.
    static legacydb::Bytes older_config(const std::string& medium)
    {
        using namespace legacydb;
        return Database()
            .section("MAININFO", Row(269).le16(0, 6).le16(2, 90).text(14, medium).b)
            .section("SYSTEMRC", Row(57).b)
            .bytes();
    }

    // A current site file at an older file's place.
    static void site_file_at(const std::string& path, uint16_t port)
    {
        config::reset_working_config();
        config::working_config().main.rec.tcp_port = port;
        ASSERT_TRUE(qcall_config_file::save_site_file(path));
        config::reset_working_config();
    }

    // The data folder two levels down, so that a path leaving it still lands
    // in the test's folder; the fixture's folder puts the old value back.
    std::string nest_data_folder()
    {
        const std::string data = home.file("outer/inner/data");
        setenv("QUORDECK_HOME", data.c_str(), 1);
        EXPECT_TRUE(platform::ensure_data_folders());
        state.program_dir = platform::data_folder();
        state.configs_dir = platform::configs_folder();
        state.logs_dir = platform::logs_folder();
        return data;
    }

    // Every path of the test's folder outside the data folder.
    std::vector<std::string> outside(const std::string& data) const
    {
        std::vector<std::string> paths;
        for (auto it = fs::recursive_directory_iterator(home.path()); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == data) {
                it.disable_recursion_pending();
                continue;
            }
            paths.push_back(it->path().string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    int fills = 0;
};

} // namespace

TEST_F(Startup, FreshFolder)
{
    fs::remove_all(state.configs_dir);
    fs::remove_all(state.logs_dir);
    start();
    EXPECT_TRUE(fs::is_directory(state.configs_dir));
    EXPECT_TRUE(fs::is_directory(state.logs_dir));
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(state.starting_up); // until the first show
    EXPECT_EQ(state.site.name, qdeck::kDefaultSiteName);
    EXPECT_EQ(state.site.cfg_file, cfg(qdeck::kDefaultSiteName));
    EXPECT_TRUE(fs::exists(qdeck::site_files_for(state, "").cfg_file));
    EXPECT_TRUE(fs::exists(state.site.cfg_file));
    EXPECT_EQ(main_site_name(), qdeck::kDefaultSiteName);
}

TEST_F(Startup, UpgradeMarkerClearsThePackagesOnce)
{
    write_text(data(qdeck::kUpgradeMarker), "");
    write_text(data(qdeck::kTempUpdateFile), "");
    for (const char* f : qdeck::kUpgradeFiles)
        write_text(data(f), "package");
    {
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, {}, "earlier than V7.00");
        start();
    }
    EXPECT_FALSE(fs::exists(data(qdeck::kUpgradeMarker)));
    EXPECT_FALSE(fs::exists(data(qdeck::kTempUpdateFile)));
    for (const char* f : qdeck::kUpgradeFiles)
        EXPECT_FALSE(fs::exists(data(f))) << f;
    testsupport::FakePrompts none;
    start();
}

TEST_F(Startup, OlderMultiSiteDatabaseIsImportedOnceAndArchived)
{
    using namespace legacydb;
    const std::string older_dir = state.configs_dir;
    write_file(data("QDsites.dat"),
               site_database({site_row(0, "base"), site_row(7, "North.Tower"), site_row(9, "North/Tower"),
                              site_row(12, "x")}));
    write_file(older_dir + "/QDsys.cfg", older_config("Direct to COM3"));
    site_file_at(older_dir + "/QDsys007.cfg", 7007);
    site_file_at(older_dir + "/qdsys009.CFG", 9009); // name case from Windows
    site_file_at(older_dir + "/QDsys012.cfg", 1212);
    start();

    const struct {
        const char* site;
        uint16_t port; // 0: an older database, imported with its own settings
    } imported[] = {
        {"default_quordeck_config", 0}, // entry 0, the base system
        {"NorthTower", 7007},
        {"NorthTower~2", 9009}, // the same name sanitised
        {"003", 1212},          // too short: its entry index added
    };
    for (const auto& s : imported) {
        SCOPED_TRACE(s.site);
        config::reset_working_config();
        ASSERT_TRUE(qcall_config_file::load_site_file(cfg(s.site)));
        if (s.port) {
            EXPECT_EQ(config::working_config().main.rec.tcp_port, s.port);
        }
        EXPECT_EQ(main_site_name(), s.site);
        EXPECT_EQ(system_site_name(), s.site);
    }
    const std::string archive = state.configs_dir + "/archive";
    EXPECT_FALSE(fs::exists(data("QDsites.dat")));
    EXPECT_TRUE(fs::exists(archive + "/QDsites.dat"));
    for (const char* f : {"QDsys.cfg", "QDsys007.cfg", "qdsys009.CFG", "QDsys012.cfg"}) {
        EXPECT_TRUE(fs::exists(archive + "/" + f)) << f;
        EXPECT_FALSE(fs::exists(older_dir + "/" + f)) << f;
    }
    // Once: the default file exists from now on, and a database put back is left alone.
    fs::copy_file(archive + "/QDsites.dat", data("QDsites.dat"));
    fs::copy_file(archive + "/QDsys.cfg", older_dir + "/QDsys.cfg");
    const auto files = std::distance(fs::directory_iterator(state.configs_dir), fs::directory_iterator());
    start();
    EXPECT_EQ(std::distance(fs::directory_iterator(state.configs_dir), fs::directory_iterator()), files);
    EXPECT_TRUE(fs::exists(data("QDsites.dat")));
}

TEST_F(Startup, OpensTheLastSite)
{
    make_site("beta", 2222);
    last_site("beta");
    start();
    EXPECT_EQ(state.site.name, "beta");
    EXPECT_EQ(config::working_config().main.rec.tcp_port, 2222);
    EXPECT_EQ(state.status_text(1), "System: beta");
}

TEST_F(Startup, AMissingSiteFileIsCreatedUnderItsOwnName)
{
    last_site("ghost");
    start();
    EXPECT_EQ(state.site.name, "ghost");
    ASSERT_TRUE(fs::exists(cfg("ghost")));
    config::reset_working_config();
    ASSERT_TRUE(qcall_config_file::load_site_file(cfg("ghost")));
    EXPECT_EQ(main_site_name(), "ghost");
}

TEST_F(Startup, AnUnreadableSiteFileIsLeftWhereItIs)
{
    last_site("held");
    ASSERT_EQ(mkfifo(cfg("held").c_str(), 0600), 0);
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "held.cfg");
    start();
    EXPECT_EQ(state.site.name, "held");
    EXPECT_EQ(fills, 1);
    struct stat st {};
    ASSERT_EQ(lstat(cfg("held").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(std::distance(fs::directory_iterator(state.configs_dir), fs::directory_iterator()), 1);
}

TEST_F(Startup, ADamagedSiteFileIsKeptAside)
{
    make_site("beta", 2222);
    last_site("beta");
    std::string bytes = read_file(cfg("beta"));
    bytes += std::string(40, '\xEE'); // a section header that cannot be one
    write_text(cfg("beta"), bytes);
    testsupport::FakePrompts prompts;
    prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "damaged");
    start();
    EXPECT_EQ(config::working_config().main.rec.tcp_port, 2222);
    EXPECT_EQ(read_file(state.configs_dir + "/beta.cfg.bad"), bytes);
    config::reset_working_config();
    EXPECT_EQ(qcall_config_file::load_site(cfg("beta")), qcall_config_file::LoadResult::loaded);
}

// The box for a site file kept aside says what the load found in it; a save
// cut off before its last rename leaves a new file that the start takes.
TEST_F(Startup, TheStartSaysWhatItFoundInASiteFileAndTakesAFinishedSave)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> change;
        std::optional<std::string> box_has; // none: no box
        uint16_t port;                      // the main record's port after the start
    };
    const Case cases[] = {
        {"cut short", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) - 10); }, "is cut short", 2222},
        {"a newer program's main record",
         [](const std::string& f) {
             std::string bytes = read_file(f);
             bytes[32 + 8] = 9; // the main section's version
             write_text(f, bytes);
         },
         "written by a newer program", 59911},
        {"only the new file of a save", [](const std::string& f) { fs::rename(f, f + ".new"); }, std::nullopt, 2222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(state.configs_dir))
            fs::remove(e.path());
        make_site("beta", 2222);
        last_site("beta");
        c.change(cfg("beta"));
        testsupport::FakePrompts prompts;
        if (c.box_has)
            prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, *c.box_has);
        start();
        EXPECT_EQ(config::working_config().main.rec.tcp_port, c.port);
        for (const auto& call : prompts.calls())
            EXPECT_EQ(call.message.text.find("damaged"), std::string::npos) << call.message.text;
        EXPECT_FALSE(fs::exists(cfg("beta") + ".new"));
    }
}

// The site name in the default file becomes a path only when the site-name
// rule leaves it whole; else the default site opens, with a message, and
// nothing outside the data folder is made, moved or replaced.
TEST_F(Startup, AStoredSiteNameThatBreaksTheRuleOpensTheDefaultSite)
{
    const std::string data = nest_data_folder();
    const std::string bystander = home.file("outer/inner/x.cfg"); // where "../../x" leads from Configs/
    write_text(bystander, "not a site file");
    const auto before = outside(data);
    for (const std::string stored : {"../../x", "../../../x", "/etc/x", ""}) {
        SCOPED_TRACE(stored);
        last_site(stored);
        {
            testsupport::FakePrompts prompts;
            if (!stored.empty())
                prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "\"" + stored + "\"");
            start();
        }
        EXPECT_EQ(state.site.name, qdeck::kDefaultSiteName);
        EXPECT_EQ(state.site.cfg_file, cfg(qdeck::kDefaultSiteName));
        EXPECT_EQ(main_site_name(), qdeck::kDefaultSiteName);
        EXPECT_EQ(system_site_name(), qdeck::kDefaultSiteName);
        EXPECT_EQ(outside(data), before);
        EXPECT_TRUE(read_file(bystander) == "not a site file") << "the file there is left alone";

        // The default file names the default site now: the next start asks nothing.
        testsupport::FakePrompts none;
        start();
        EXPECT_EQ(state.site.name, qdeck::kDefaultSiteName);
    }
}

// A site file in Configs/ that links to a file outside the data folder: the
// site is refused as unreadable, and that file keeps its name, mode and bytes.
TEST_F(Startup, ASiteLinkedOutsideTheDataFolderIsRefusedAndTheFileLeftAlone)
{
    const std::string data = nest_data_folder();
    const std::string notes = home.file("outer/notes.txt");
    write_text(notes, "the operator's own notes");
    ASSERT_EQ(chmod(notes.c_str(), 0644), 0);
    last_site("linked");
    fs::create_symlink(notes, cfg("linked"));
    const auto before = outside(data);
    {
        testsupport::FakePrompts prompts;
        prompts.expect_message(PromptAnswer::ok, qdeck::kFileErrorTitle, "outside the data folder");
        start();
    }
    EXPECT_EQ(state.site.name, "linked");
    EXPECT_EQ(fills, 1);

    // Edits made meanwhile are not written through the link either.
    config::working_config().main.rec.tcp_port = 4321;
    config::working_config().main.modified = true;
    state.config_changed = true;
    EXPECT_FALSE(qdeck::save_changed_config(host).ok);

    EXPECT_EQ(read_file(notes), "the operator's own notes");
    struct stat st {};
    ASSERT_EQ(stat(notes.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(fs::read_symlink(cfg("linked")), notes);
    EXPECT_EQ(outside(data), before);
}

// Older files carried over from Windows may sit in a folder spelt in any case.
TEST_F(Startup, OlderFilesAreFoundInAConfigsFolderOfAnyCase)
{
    using namespace legacydb;
    for (const char* folder : {"configs", "CONFIGS"}) {
        SCOPED_TRACE(folder);
        for (const auto& entry : fs::directory_iterator(home.path()))
            fs::remove_all(entry.path());
        ASSERT_TRUE(platform::ensure_data_folders());
        write_file(data("QDsites.dat"), site_database({site_row(0, "base"), site_row(7, "North")}));
        const std::string older_dir = data(folder);
        fs::create_directory(older_dir);
        write_file(older_dir + "/qdsys.cfg", older_config("Direct to COM3"));
        site_file_at(older_dir + "/QDSYS007.CFG", 7007);
        start();

        config::reset_working_config();
        ASSERT_TRUE(qcall_config_file::load_site_file(cfg("North")));
        EXPECT_EQ(config::working_config().main.rec.tcp_port, 7007);
        EXPECT_TRUE(fs::exists(cfg(qdeck::kDefaultSiteName)));
        EXPECT_TRUE(fs::exists(state.configs_dir + "/archive/QDSYS007.CFG"));
        EXPECT_FALSE(fs::exists(older_dir + "/QDSYS007.CFG"));
    }
}
