// Starts the built program the way an operator would, against a temporary data folder.

#include "platform/event_wait.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"

#include <QFileSystemWatcher>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class ProgramStart : public ::testing::Test {
protected:
    // QProcess and the event-loop wait need a Qt application object.
    void SetUp() override { testsupport::qt_app(); }

    // The program gets the temporary folder as its home through QUORDECK_HOME and uses Qt's
    // offscreen platform, so it runs with no display. QUORDECK_BINARY names the built program.
    void start(QProcess& p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORDECK_HOME", QString::fromStdString(home.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(QUORDECK_BINARY, {});
        ASSERT_TRUE(p.waitForStarted(10000)) << p.errorString().toStdString();
    }

    // Blocks in the event loop; the watcher wakes it when the data folder changes.
    bool wait_for_folders(QProcess& p)
    {
        QFileSystemWatcher watcher({QString::fromStdString(home.path())});
        // The condition also ends the wait when the process exits, so a failed start does not sit
        // out the 30 s. The result is true only if the folders exist with the process still
        // running.
        return platform::wait_until(
            [&] {
                return (fs::is_directory(home.file("Configs")) && fs::is_directory(home.file("Logs"))) ||
                       p.state() == QProcess::NotRunning;
            },
            30000) &&
               p.state() == QProcess::Running;
    }

    static void stop(QProcess& p)
    {
        p.terminate(); // SIGTERM
        ASSERT_TRUE(p.waitForFinished(30000));
        // A terminate must end the program normally with exit code 0; otherwise its error output
        // is shown.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    testsupport::TempDataFolder home;
};

} // namespace

TEST_F(ProgramStart, MakesItsFoldersRefusesASecondStartAndEndsOnTerm)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(wait_for_folders(first)) << first.readAllStandardError().toStdString();

    // With Logs gone, its absence after the refused start shows the second run made no folders.
    fs::remove(home.file("Logs")); // a refused start must not make it again
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_NE(second.readAllStandardError().indexOf("already running"), -1);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_FALSE(fs::exists(home.file("Logs")));

    stop(first);
}

TEST_F(ProgramStart, LockFileLeftByACrashedRunDoesNotBlock)
{
    // An empty lock file, as a run that died without cleaning up would leave.
    std::ofstream(home.file("quordeck.lock")) << "";
    QProcess p;
    start(p);
    ASSERT_TRUE(wait_for_folders(p)) << p.readAllStandardError().toStdString();
    stop(p);
}
