/*
 * Checks the POSIX dispatcher on a pseudo-terminal: its output ring takes a block only when the
 * whole block fits, open failures come back as the library's error codes, an unsupported baud rate
 * is refused, and a second start throws. Most tests use a subclass whose start does nothing, so no
 * thread drains the ring and its fill level reads back exactly.
 */
#include "ports/lns_posix.h"
#include "ports/pk_except.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The POSIX dispatcher on a pseudo-terminal with its threads kept stopped, so
// that the output ring holds what was written.
class StoppedPosixDispatcher final : public LnsPosix::TPkPosixDispatcher {
public:
    // Left empty so that no thread runs and takes bytes out of the output ring.
    void StartDispatcher() override {}
};

} // namespace

TEST(PosixDispatcher, OutputRingFillsExactlyAndFlushes)
{
    testsupport::PtyPair pty;
    StoppedPosixDispatcher d;
    ASSERT_EQ(d.InitPort(pty.slave_path(), 9600, 3, 4096, 4096, 0, 8, 1), 0);
    std::vector<uint8_t> block(4096, 'w');
    EXPECT_EQ(d.PutBlock(block.data(), 100), 0);
    EXPECT_EQ(d.OutBufUsed(), 100u);
    // 4096 - 100 = 3996 bytes are free, so 3997 is refused whole; the next line shows nothing of
    // it was written.
    EXPECT_EQ(d.PutBlock(block.data(), 3997), PkExcept::ecOutputBufferTooSmall);
    EXPECT_EQ(d.PutBlock(block.data(), 3996), 0); // exactly the free space
    EXPECT_EQ(d.OutBufUsed(), 4096u);
    EXPECT_EQ(d.OutBuffFree(), 0u);
    EXPECT_EQ(d.FlushOutBuffer(), 0);
    EXPECT_EQ(d.OutBufUsed(), 0u);
    d.ShutdownPort();
}

TEST(PosixDispatcher, OpenFailuresTranslateTheSystemError)
{
    StoppedPosixDispatcher d;
    EXPECT_EQ(d.InitPort("/nonexistent/ttyX", 9600, 3, 4096, 4096, 0, 8, 1), PkExcept::ecBadId);
    testsupport::PtyPair pty;
    StoppedPosixDispatcher first, second;
    ASSERT_EQ(first.InitPort(pty.slave_path(), 9600, 3, 4096, 4096, 0, 8, 1), 0);
    // The first dispatcher still holds the pseudo-terminal, so the second is refused; once the
    // first shuts down, the same object opens it.
    EXPECT_EQ(second.InitPort(pty.slave_path(), 9600, 3, 4096, 4096, 0, 8, 1), PkExcept::ecAlreadyOpen);
    first.ShutdownPort();
    EXPECT_EQ(second.InitPort(pty.slave_path(), 9600, 3, 4096, 4096, 0, 8, 1), 0);
}

TEST(PosixDispatcher, UnsupportedBaudIsRefused)
{
    testsupport::PtyPair pty;
    StoppedPosixDispatcher d;
    EXPECT_EQ(d.InitPort(pty.slave_path(), 12345, 3, 4096, 4096, 0, 8, 1), -2002);
}

TEST(PosixDispatcher, ASecondStartIsRefused)
{
    testsupport::PtyPair pty;
    LnsPosix::TPkPosixDispatcher d;
    ASSERT_EQ(d.InitPort(pty.slave_path(), 9600, 3, 4096, 4096, 0, 8, 1), 0);
    // The unmodified dispatcher has its threads running after InitPort, so another start throws.
    EXPECT_THROW(d.StartDispatcher(), PkExcept::EGeneral);
    d.ShutdownPort();
    EXPECT_FALSE(d.ThreadsActive());
}
