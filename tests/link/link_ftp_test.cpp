// The link's FTP session against a real FTP server on loopback: login, a file
// that must arrive whole, a server that goes silent, a refused port.

#include "link_fixture.h"

#include "platform/clock.h"
#include "platform/event_wait.h"
#include "support/ftp_server.h"
#include "support/refusing_port.h"
#include "support/qt_app.h"
#include "util/quor_utils_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace linktest {
namespace {

using testsupport::FtpServer;
using testsupport::RefusingPort;
namespace fs = std::filesystem;

// Readings are uint32_t milliseconds, so tests take elapsed time as the unsigned difference of two
// readings.
uint32_t now() { return platform::program_clock().now_ms(); }
// The loopback address in the numeric form `open_com_ftp` takes; passing 0 instead is refused, as
// the last check of the login test shows.
const uint32_t kLoopback = QuorUtils::ip_from_text("127.0.0.1");

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the window and the link without `LinkTest`'s simulated device; each test starts its own
// FTP server through `start` before opening a session.
class LinkFtp : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qt_app();
        // The server needs Python; when none is found the test is skipped before the local folder
        // is made, which is why `TearDown` checks that `local_` is set.
        if (FtpServer::python().empty())
            GTEST_SKIP() << FtpServer::no_python_reason();
        // The process id in the name keeps the folders of parallel test runs apart.
        local_ = fs::temp_directory_path() / ("quordeck-link-ftp-" + std::to_string(::getpid()));
        fs::create_directories(local_);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!local_.empty())
            fs::remove_all(local_, ec);
    }
    void start(FtpServer::Options options = {})
    {
        // Replacing the optional starts a new server with these options, and its port becomes the
        // link's FTP port.
        server_.emplace(options);
        ASSERT_TRUE(server_->running()) << server_->error();
        link.settings.ftp_port = server_->port();
    }
    std::string local_file(const std::string& name, size_t size)
    {
        std::string data(size, '\0');
        // A repeating byte pattern, so a truncated or shifted copy compares unequal: byte 0 is 7,
        // byte 1 is 138, byte 2 is (262 + 7) & 0xFF = 13.
        for (size_t i = 0; i < size; ++i)
            data[i] = char((i * 131 + 7) & 0xFF);
        const std::string path = (local_ / name).string();
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    bool wait_put(uint32_t limit_ms)
    {
        // True once the transfer has left `running`, whether confirmed or failed; the caller
        // checks which.
        return platform::wait_until([&] { return link.ftp_put != qdeck::FtpPut::running; }, limit_ms);
    }

    testsupport::FakePrompts prompts;
    RecordingWindow window;
    qdeck::DeviceLink link{window, window};
    fs::path local_;
    std::optional<FtpServer> server_;
};

TEST_F(LinkFtp, LoginOutcomesEndTheWaitAtOnce)
{
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool refused_port;
        bool logged_in;
    };
    // Each case gives the expected login result; `ftp_tag` must then be 2 after a login and 0
    // otherwise.
    const Case cases[] = {
        {"right password", "Corvantix", "quor", false, true},
        {"bad password", "Corvantix", "wrong", false, false},
        {"refused port", "Corvantix", "quor", true, false},
        {"no password", "Corvantix", "", false, false},
        {"no user", "", "quor", false, false},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new refusing port for each case, used only when the case asks for it.
        RefusingPort refusing;
        link.settings.ftp_port = c.refused_port ? refusing.port() : server_->port();
        const uint32_t t0 = now();
        EXPECT_EQ(link.open_com_ftp(kLoopback, c.user, c.password, 20000), c.logged_in);
        EXPECT_LT(now() - t0, 8000u) << "a refusal ends the wait before its time-out";
        EXPECT_EQ(link.ftp_tag, c.logged_in ? 2 : 0);
        // Closing after every case makes the next case start with no session.
        link.close_com_ftp(10);
        EXPECT_EQ(link.ftp_tag, 0);
    }
    EXPECT_FALSE(link.open_com_ftp(0, "Corvantix", "quor", 2000)) << "no address";
}

TEST_F(LinkFtp, AFileArrivesWholeInItsFolder)
{
    start();
    fs::create_directories(server_->root() + "/upload");
    // Three bytes past a round size, so the file does not end on a 1024-byte boundary.
    const std::string local = local_file("board.bin", 200 * 1024 + 3);
    EXPECT_FALSE(link.send_ftp_file(local, "", "")) << "no session";
    ASSERT_TRUE(link.open_com_ftp(kLoopback, "Corvantix", "quor", 5000));
    EXPECT_FALSE(link.send_ftp_file((local_ / "missing.bin").string(), "", ""));
    // The remote name defaults to the local file's own name.
    ASSERT_TRUE(link.send_ftp_file(local, "", "upload"));
    ASSERT_TRUE(wait_put(20000));
    EXPECT_EQ(link.ftp_put, qdeck::FtpPut::confirmed);
    EXPECT_EQ(read_file(server_->root() + "/upload/board.bin"), read_file(local));
    link.close_com_ftp(10);
    EXPECT_EQ(link.ftp_tag, 0);
    EXPECT_FALSE(link.send_ftp_file(local, "again.bin", "")) << "the session has ended";
}

TEST_F(LinkFtp, AServerThatStopsConfirmingFailsTheTransferInBoundedTime)
{
    FtpServer::Options options;
    options.mode = FtpServer::Mode::silent_reply;
    start(options);
    const std::string local = local_file("big.bin", 1024 * 1024);
    ASSERT_TRUE(link.open_com_ftp(kLoopback, "Corvantix", "quor", 5000));
    // A one-second read time-out bounds each wait for the silent server's reply, so the failure
    // comes well inside the 8000 ms check.
    link.com_ftp.set_read_timeout_ms(1000);
    const uint32_t t0 = now();
    ASSERT_TRUE(link.send_ftp_file(local, "big.bin", ""));
    ASSERT_TRUE(wait_put(20000));
    EXPECT_EQ(link.ftp_put, qdeck::FtpPut::failed) << "the whole file is confirmed or the transfer failed";
    EXPECT_LT(now() - t0, 8000u);
    const uint32_t t1 = now();
    link.close_com_ftp(10);
    EXPECT_LT(now() - t1, 3000u);
}

} // namespace
} // namespace linktest
