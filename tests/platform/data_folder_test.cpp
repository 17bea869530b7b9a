/*
 * Checks how the data folder is chosen from the environment, that the folders made for it are
 * private to the user, and that paths under it are found whatever the case of their letters.
 * ScopedEnv sets or clears one variable for a scope and puts the old value back on destruction, so
 * each case starts from its own environment.
 */
#include "platform/data_folder.h"
#include "support/temp_data_folder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for the life of a scope.
class ScopedEnv {
public:
    // Remembers any current value, then sets the variable, or removes it when value is null.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores the value seen at construction, or removes the variable if there was none.
    ~ScopedEnv()
    {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // Copying is deleted so two objects never restore the same variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The caller's pointer is kept, so the name must outlive the object.
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace

TEST(DataFolder, ChosenInOrderWithoutTrailingSlash)
{
    struct Case {
        const char* home;
        const char* xdg;
        const char* user_home;
        const char* folder;
    };
    // QUORDECK_HOME wins with its slashes tidied, and an empty value counts as unset; then
    // XDG_DATA_HOME with quordeck added; then HOME's .local/share/quordeck.
    const Case cases[] = {
        {"/srv/qd/", "/x", "/h", "/srv/qd"},
        {"/srv//qd", "/x", "/h", "/srv/qd"},
        {"/", "/x", "/h", "/"},
        {"", "/x/data", "/h", "/x/data/quordeck"},
        {nullptr, "/x/data", "/h", "/x/data/quordeck"},
        {nullptr, nullptr, "/h", "/h/.local/share/quordeck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ScopedEnv home("QUORDECK_HOME", c.home), xdg("XDG_DATA_HOME", c.xdg), user("HOME", c.user_home);
        EXPECT_EQ(platform::data_folder(), c.folder);
    }
    ScopedEnv home("QUORDECK_HOME", "/srv/qd/");
    EXPECT_EQ(platform::configs_folder(), "/srv/qd/Configs");
    EXPECT_EQ(platform::logs_folder(), "/srv/qd/Logs");
}

// They hold site files with PINs: only the user may look in.
TEST(DataFolder, FoldersAreCreatedPrivate)
{
    testsupport::TempDataFolder dir;
    const std::string home = dir.file("deep/data");
    ScopedEnv env("QUORDECK_HOME", home.c_str());
    // With umask 022 a default folder would be 0755, so the 0700 checked below comes from the
    // code, for the intermediate deep folder too.
    const mode_t old_mask = umask(022);
    ASSERT_TRUE(platform::ensure_data_folders());
    umask(old_mask);
    for (const std::string& f : {dir.file("deep"), home, platform::configs_folder(), platform::logs_folder()}) {
        struct stat st {};
        ASSERT_EQ(stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
    }
    // A folder that exists already keeps its mode; a file in the way fails.
    ASSERT_EQ(chmod(home.c_str(), 0750), 0);
    EXPECT_TRUE(platform::make_private_folders(home));
    struct stat st {};
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    std::ofstream(dir.file("plain")) << "x";
    EXPECT_FALSE(platform::make_private_folders(dir.file("plain")));
    EXPECT_FALSE(platform::make_private_folders(dir.file("plain/below")));
}

// Files carried over from Windows: folders and names in any case; where two
// spellings of a folder exist, each is searched.
TEST(DataFolder, PathsAreFoundIgnoringCaseFoldersToo)
{
    testsupport::TempDataFolder dir;
    // Three folders spelled differently, of which Configs holds only the two Same files, so a
    // search for qdsys must look past it into CONFIGS.
    for (const char* folder : {"Configs", "CONFIGS", "older/configs"})
        ASSERT_TRUE(platform::make_private_folders(dir.file(folder)));
    std::ofstream(dir.file("CONFIGS/qdsys.CFG")) << "x";
    std::ofstream(dir.file("older/configs/QDsys007.cfg")) << "x";
    std::ofstream(dir.file("Configs/Same.cfg")) << "x";
    std::ofstream(dir.file("Configs/SAME.cfg")) << "x";

    const struct {
        const char* folder;
        const char* relative;
        std::string found;
    } cases[] = {
        {"", "Configs/QDsys.cfg", dir.file("CONFIGS/qdsys.CFG")}, // the empty Configs is passed over
        {"", "OLDER/Configs/qdsys007.CFG", dir.file("older/configs/QDsys007.cfg")},
        {"older", "configs", dir.file("older/configs")},
        {"", "configs/Same.cfg", dir.file("Configs/Same.cfg")}, // the exact spelling first
        {"", "Configs/SAME.cfg", dir.file("Configs/SAME.cfg")},
        {"", "Configs/none.cfg", ""},
        {"", "../Configs/qdsys.cfg", ""},
        {"", "/Configs/qdsys.cfg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(platform::find_path_case_insensitive(dir.file(c.folder), c.relative), c.found);
    }
    // Either of the two spellings may match a name in a differing case; which one is returned is
    // not checked.
    EXPECT_EQ(platform::find_case_insensitive(dir.file("Configs"), "same.CFG").empty(), false);
    EXPECT_EQ(platform::find_case_insensitive(dir.file("Configs"), "Same.cfg"), dir.file("Configs/Same.cfg"));
}
