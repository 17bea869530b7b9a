/*
 * Tests InstanceLock, the lock a running program holds so that a second copy is refused. It covers
 * where the lock file lives, refusal in another process, release when the holder exits, no hold
 * kept by started children, creation of a missing folder, and failure with a reason. A lock
 * reports held(), a state() such as taken_elsewhere or failed, and an error() text. Because these
 * are claims between processes, in_child runs a check in a forked child and reads its exit code,
 * and OtherHolder keeps the lock in a child process until told to let go.
 */
#include "platform/single_instance.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceLock;

namespace {

// Runs `child` in a forked process and returns its exit status.
template <typename F> int in_child(F child)
{
    // _exit ends the child without running atexit handlers or flushing stdio. A child ended by a
    // signal gives -1, and only the low 8 bits of its return survive as the exit code.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Another process that takes the lock and keeps it until told to let go.
class OtherHolder {
public:
    // ready carries one byte, 'y' or 'n', from child to parent once the child has tried the lock.
    // release carries nothing; the parent only closes it, which ends the child's blocking read
    // with end of file. Each side closes the ends it does not use: a release write end left open
    // in the child would keep that read from ever ending.
    explicit OtherHolder(const std::string& path)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            // The lock lives as long as the child, which blocks below until released.
            InstanceLock lock(path);
            const char held = lock.held() ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = write(ready[1], &held, 1);
            char c;
            [[maybe_unused]] ssize_t r = read(release[0], &c, 1); // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char held = 'n';
        // If the child died before writing, the read fails or returns 0, and the lock counts as
        // not held.
        held_ = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~OtherHolder() { let_go(); }
    bool held() const { return held_; }
    // Closing release wakes the child, and waiting for its exit makes sure the lock is gone before
    // returning. Setting pid_ to -1 makes a second call, such as the destructor's, do nothing.
    void let_go()
    {
        if (pid_ <= 0)
            return;
        close(release_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // -1 when no child runs or it has already been reaped.
    pid_t pid_ = -1;
    // The parent's write end of the release pipe.
    int release_ = -1;
    // Whether the child reported holding the lock.
    bool held_ = false;
};

} // namespace

TEST(InstanceLock, LivesInTheDataFolder)
{
    testsupport::TempDataFolder home;
    // With TempDataFolder in place, the default lock path is a fixed file name inside that folder.
    EXPECT_EQ(platform::instance_lock_path(), home.file("quordeck.lock"));
}

TEST(InstanceLock, SecondHolderInAnotherProcessIsRefused)
{
    testsupport::TempDataFolder home;
    InstanceLock first;
    ASSERT_TRUE(first.held()) << first.error();
    // Only a child that sees taken_elsewhere exits with 0.
    const int child = in_child([] {
        InstanceLock second;
        return second.state() == InstanceLock::State::taken_elsewhere ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    EXPECT_TRUE(first.held());
}

TEST(InstanceLock, FreedWhenTheHolderEnds)
{
    testsupport::TempDataFolder home;
    OtherHolder other(platform::instance_lock_path());
    ASSERT_TRUE(other.held());
    {
        InstanceLock refused;
        EXPECT_EQ(refused.state(), InstanceLock::State::taken_elsewhere);
        // The refusal's text says the program is already running.
        EXPECT_NE(refused.error().find("already running"), std::string::npos);
    }
    other.let_go(); // the file stays behind, as after a crash
    ASSERT_TRUE(std::filesystem::exists(platform::instance_lock_path()));
    // The leftover file does not stop a new lock, so the live hold decides, not the file's
    // presence.
    InstanceLock after;
    EXPECT_TRUE(after.held()) << after.error();
}

// A started program closes what it inherited only once it runs, and its starter
// may go on before that: a child caught in between (forked, its program not yet
// in place) must not keep the lock after the holder let go either.
TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepIt)
{
    testsupport::TempDataFolder home;
    pid_t helper = -1, caught = -1;
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.held()) << lock.error();
        // posix_spawnp takes non-const argument strings, so they live in writable arrays.
        char sleep_cmd[] = "sleep", seconds[] = "30";
        char* argv[] = {sleep_cmd, seconds, nullptr};
        // A program started while the lock is held, still running long after this scope ends.
        ASSERT_EQ(posix_spawnp(&helper, "sleep", nullptr, nullptr, argv, environ), 0);
        caught = fork();
        if (caught == 0) {
            pause();
            _exit(0);
        }
        ASSERT_GT(caught, 0);
    }
    // The fresh lock is tried while both children are still alive; only then are they killed and
    // reaped.
    const int child = in_child([] { return InstanceLock().held() ? 0 : 1; });
    for (const pid_t p : {helper, caught}) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    EXPECT_EQ(child, 0);
}

TEST(InstanceLock, CreatesAMissingDataFolder)
{
    testsupport::TempDataFolder home;
    const std::string path = home.file("deeper/quordeck.lock");
    // The missing "deeper" folder is created, with owner-only permissions: all bits for the owner,
    // none for group or others.
    InstanceLock lock(path);
    EXPECT_TRUE(lock.held()) << lock.error();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::status(home.file("deeper")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(InstanceLock, UnusableFolderIsAFailureWithAReason)
{
    testsupport::TempDataFolder home;
    std::ofstream(home.file("plain-file")) << "x";
    // A plain file stands where the folder should be, so the lock cannot be opened; state is
    // failed and error() says why.
    InstanceLock lock(home.file("plain-file/quordeck.lock"));
    EXPECT_EQ(lock.state(), InstanceLock::State::failed);
    EXPECT_NE(lock.error().find("cannot open"), std::string::npos);
}

TEST(InstanceLock, LinkInPlaceOfTheLockFileIsRefusedNotFollowed)
{
    testsupport::TempDataFolder home;
    const std::string path = home.file("quordeck.lock");
    const std::string elsewhere = home.file("planted");
    // A dangling link at the lock path must make the lock fail rather than create the file it
    // points to.
    ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0); // dangling
    InstanceLock lock(path);
    EXPECT_EQ(lock.state(), InstanceLock::State::failed);
    EXPECT_NE(lock.error().find("cannot open"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "nothing created through the link";
}
