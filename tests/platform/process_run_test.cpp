/*
 * Tests run_process, which starts a command in a given folder and waits for it under a time-out on
 * the program clock, and which turns the event loop while waiting. It reports ended, failed,
 * timed_out, cancelled or not_started. Scripts write their process numbers into files in a
 * temporary folder, and gone, dead_or_zombie and stops_running later check that the program and
 * its helpers were stopped and reaped. ClockFromReady keeps a slow start from using up a time-out.
 */
#include "platform/process_run.h"

#include "platform/clock.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"

#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace platform;

namespace {

class ProcessRun : public testing::Test {
protected:
    void SetUp() override { testsupport::qt_app(); }

    testsupport::TempDataFolder dir;

    // Returns the file's first line, which is empty while the file is missing or not yet written;
    // tests use that as "not started yet".
    std::string read_text(const char* name) const
    {
        std::ifstream f(dir.file(name));
        std::string s;
        std::getline(f, s);
        return s;
    }
    // GCC 12 takes the inlined insert of a literal in front of a string for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    pid_t read_pid(const char* name) const { return pid_t(std::stol("0" + read_text(name))); }
#pragma GCC diagnostic pop
};

// Neither running nor left as a zombie.
bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// In /proc/<pid>/stat the state letter sits two characters after the last ')', and rfind is used
// because the name in parentheses may itself hold a ')'. For "1234 (sleep) Z ...", close+2 points
// at 'Z' (zombie), and 'X' means dead. A missing file gives an empty line and false.
bool dead_or_zombie(pid_t pid)
{
    if (gone(pid))
        return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// A grandchild dies asynchronously after the signal, and its reaping is up to
// the system's init: give it a moment, then it must at least not run.
bool stops_running(pid_t pid)
{
    // Up to 200 checks 10 ms apart, about two seconds in all.
    for (int i = 0; i < 200 && !dead_or_zombie(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dead_or_zombie(pid);
}

uint32_t real_ms_since(uint32_t start) { return program_clock().now_ms() - start; }

// The system clock, standing still until `ready` holds: a time-out then counts
// from the moment the program has taken its first steps (written its process
// number, left its group), however long a busy machine takes to start it.
class ClockFromReady final : public Clock {
public:
    // Until ready_ first holds, now_ms returns the construction time start_; after that it returns
    // start_ plus the real time since. For example, made at 1000, first ready at 1800, read at
    // 1950, it gives 1150. The other methods pass straight to the real clock, so waits still
    // really wait.
    explicit ClockFromReady(std::function<bool()> ready) : ready_(std::move(ready)), start_(real_.now_ms()) {}
    uint32_t now_ms() override
    {
        const uint32_t now = real_.now_ms();
        // Once ready_at_ is set, ready_ is not called again.
        if (!ready_at_) {
            if (!ready_())
                return start_;
            ready_at_ = now;
        }
        return start_ + (now - *ready_at_);
    }
    void sleep_ms(uint32_t ms) override { real_.sleep_ms(ms); }
    void wait_for_events(uint32_t max_ms) override { real_.wait_for_events(max_ms); }
    uint32_t reading_lag_ms() const override { return real_.reading_lag_ms(); }

private:
    SystemClock real_;
    std::function<bool()> ready_;
    uint32_t start_;
    std::optional<uint32_t> ready_at_;
};

} // namespace

TEST_F(ProcessRun, StartFailures)
{
    // An unknown program, an empty command, an empty program name and a missing working folder
    // each give not_started.
    EXPECT_EQ(run_process({"quordeck-no-such-program"}, "", 5000), RunOutcome::not_started);
    EXPECT_EQ(run_process({"/nonexistent/program"}, "", 5000), RunOutcome::not_started);
    EXPECT_EQ(run_process({}, "", 5000), RunOutcome::not_started);
    EXPECT_EQ(run_process({""}, "", 5000), RunOutcome::not_started);
    EXPECT_EQ(run_process({"true"}, dir.file("no-such-folder"), 5000), RunOutcome::not_started);
}

TEST_F(ProcessRun, QuickProgramEndsAndIsReaped)
{
    EXPECT_EQ(run_process({"true"}, "", 5000), RunOutcome::ended);
    EXPECT_EQ(run_process({"sh", "-c", "echo $$ > pid; pwd > where"}, dir.path(), 5000), RunOutcome::ended);
    // read_pid prefixes "0", so an empty file reads as 0 rather than making stol throw, and
    // gone(0) is false; gone here also shows the ended program was reaped, not left a zombie.
    EXPECT_TRUE(gone(read_pid("pid")));
    EXPECT_EQ(read_text("where"), dir.path());
}

TEST_F(ProcessRun, ArgumentsReachTheProgramUnchanged)
{
    // The words after the script become $0 and $@ and pass through no shell on the way, so spaces,
    // $HOME, * and quotes reach printf literally.
    const std::vector<std::string> command{"sh", "-c", "printf '%s|' \"$@\" > args", "sh", "a b", "$HOME", "*", "'q'"};
    EXPECT_EQ(run_process(command, dir.path(), 5000), RunOutcome::ended);
    EXPECT_EQ(read_text("args"), "a b|$HOME|*|'q'|");
}

TEST_F(ProcessRun, ProgramThatOutlivesTheTimeOutIsStoppedAndReaped)
{
    ClockFromReady clock([&] { return !read_text("pid").empty(); });
    ScopedClock use(clock);
    const uint32_t start = program_clock().now_ms();
    // exec keeps the shell's process number, so the pid file names the sleeping program, and the
    // 200 ms count starts only once that file is written.
    EXPECT_EQ(run_process({"sh", "-c", "echo $$ > pid; exec sleep 5"}, dir.path(), 200), RunOutcome::timed_out);
    EXPECT_LT(real_ms_since(start), 3000u);
    EXPECT_TRUE(gone(read_pid("pid")));
}

TEST_F(ProcessRun, ProgramThatLeftItsGroupIsStillStoppedAndReaped)
{
    // It joins this test's own process group, so a signal to its start group reaches nobody.
    const std::vector<std::string> command{
        "python3", "-c",
        "import os, time\n"
        "os.setpgid(0, os.getpgid(os.getppid()))\n"
        "open('pid', 'w').write(str(os.getpid()))\n"
        "time.sleep(30)\n"};
    ClockFromReady clock([&] { return !read_text("pid").empty(); });
    ScopedClock use(clock);
    const uint32_t start = program_clock().now_ms();
    EXPECT_EQ(run_process(command, dir.path(), 1500), RunOutcome::timed_out);
    EXPECT_LT(real_ms_since(start), 10000u);
    ASSERT_FALSE(read_text("pid").empty());
    EXPECT_TRUE(gone(read_pid("pid")));
}

TEST_F(ProcessRun, ProgramIgnoringTerminationIsKilledWithItsHelpers)
{
    // trap '' TERM makes the shell ignore termination, so only a stronger signal ends it; the
    // background sleep is the helper that must end too.
    const std::vector<std::string> command{"sh", "-c", "trap '' TERM; echo $$ > pid; sleep 5 & echo $! > helper; wait"};
    ClockFromReady clock([&] { return !read_text("helper").empty(); });
    ScopedClock use(clock);
    EXPECT_EQ(run_process(command, dir.path(), 200), RunOutcome::timed_out);
    EXPECT_TRUE(gone(read_pid("pid")));
    EXPECT_TRUE(stops_running(read_pid("helper")));
}

TEST_F(ProcessRun, AnErrorCodeOrASignalIsAFailure)
{
    struct Case {
        const char* script;
        RunOutcome outcome;
    };
    // Only exit 0 counts as ended, while a non-zero code or death by a signal counts as failed.
    for (const Case& c : {Case{"exit 0", RunOutcome::ended}, Case{"exit 1", RunOutcome::failed},
                          Case{"exit 255", RunOutcome::failed}, Case{"kill -SEGV $$", RunOutcome::failed},
                          Case{"kill -KILL $$", RunOutcome::failed}}) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run_process({"sh", "-c", c.script}, dir.path(), 5000), c.outcome);
    }
}

TEST_F(ProcessRun, StopEndsTheProgramWithItsHelpers)
{
    const std::vector<std::string> command{"sh", "-c", "echo $$ > pid; sleep 30 & echo $! > helper; wait"};
    // The stop comes once the helper has started, however long that takes.
    bool stop = false;
    uint32_t start = 0;
    QTimer look;
    // The timer looks every 20 ms and raises stop once the helper's number is written; run_process
    // polls the last argument and ends the program as cancelled.
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (stop || read_text("helper").empty())
            return;
        stop = true;
        start = program_clock().now_ms();
    });
    look.start(20);
    EXPECT_EQ(run_process(command, dir.path(), 60000, [&] { return stop; }), RunOutcome::cancelled);
    // start holds the time of the stop, so this bounds how long ending the program and its helper
    // took.
    EXPECT_LT(real_ms_since(start), 5000u);
    EXPECT_TRUE(gone(read_pid("pid")));
    EXPECT_TRUE(stops_running(read_pid("helper")));
}

TEST_F(ProcessRun, EventLoopTurnsWhileWaiting)
{
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    // fired can only be set if run_process turns the event loop during the 0.3 s sleep.
    EXPECT_EQ(run_process({"sleep", "0.3"}, "", 5000), RunOutcome::ended);
    EXPECT_TRUE(fired);
}

TEST_F(ProcessRun, TimeOutReadsTheProgramClock)
{
    FakeClock clock;
    ScopedClock use(clock);
    const auto real_start = std::chrono::steady_clock::now();
    // The hour is counted on the fake clock, so it passes with no real hour of waiting.
    EXPECT_EQ(run_process({"sleep", "5"}, "", 3600000), RunOutcome::timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(3));
}

TEST_F(ProcessRun, OffTheGuiThreadTheWaitBlocks)
{
    RunOutcome quick{}, slow{};
    // On a worker thread the wait blocks without an event loop, and the 200 ms time-out still
    // stops the five-second sleep.
    std::thread worker([&] {
        quick = run_process({"true"}, "", 5000);
        slow = run_process({"sleep", "5"}, "", 200);
    });
    worker.join();
    EXPECT_EQ(quick, RunOutcome::ended);
    EXPECT_EQ(slow, RunOutcome::timed_out);
}
