#include "platform/data_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>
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
