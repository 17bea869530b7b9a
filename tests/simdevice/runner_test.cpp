// The runner that serves the simulated device by hand: its pseudo-terminal
// becomes a COM number of a given data folder, and the link goes when it stops.

#include "support/qt_app.h"
#include "support/temp_data_folder.h"

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class Runner : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // A process started by Qt, which the thread sanitizer cannot see into,
        // leaves the sanitizer's picture of this program's stack wrong, and
        // every later test then reports false races there. These tests check
        // files, not threads.
        GTEST_SKIP() << "not under the thread sanitizer";
#endif
        testsupport::qt_app();
    }
    void start(QProcess& p, const QStringList& more)
    {
        const QStringList args{"--port", "0", "--data-folder", QString::fromStdString(home.path())};
        p.start(QUORDECK_SIMDEVICE_RUNNER, args + more);
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    }
    // The output up to the line that holds `text` (blocks until it comes or the runner ends).
    static std::string output_until(QProcess& p, const char* text)
    {
        std::string out;
        while (out.find(text) == std::string::npos && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput().toStdString();
        return out;
    }

    testsupport::TempDataFolder home;
};

TEST_F(Runner, MakesTheComLinkOfTheDataFolderAndTakesItAwayAtTheEnd)
{
    fs::create_directories(home.file("ports"));
    fs::create_symlink("/nonexistent/earlier", home.file("ports/COM7")); // an earlier run's
    QProcess p;
    start(p, {"--com", "7"});
    const std::string out = output_until(p, "leads there");
    const auto from = out.find("serial link on ");
    ASSERT_NE(from, std::string::npos) << out;
    const std::string pty = out.substr(from + 15, out.find('\n', from) - from - 15);
    ASSERT_TRUE(fs::is_symlink(home.file("ports/COM7"))) << out;
    EXPECT_EQ(fs::read_symlink(home.file("ports/COM7")), pty);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.file("ports/COM7"))));
}

TEST_F(Runner, LeavesAFileThatIsNoLinkAlone)
{
    fs::create_directories(home.file("ports"));
    std::ofstream(home.file("ports/COM1")) << "mine";
    QProcess p;
    start(p, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_NE(p.readAllStandardError().indexOf("not a link"), -1);
    std::ifstream in(home.file("ports/COM1"));
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "mine");
}

} // namespace
