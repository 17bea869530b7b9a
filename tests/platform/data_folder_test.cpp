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
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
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
