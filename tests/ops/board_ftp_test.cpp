// The firmware file put on the network board against a real FTP server on loopback.

#include "link/link_fixture.h"
#include "ops/board_ftp.h"
#include "support/ftp_server.h"

#include <fstream>
#include <iterator>

namespace {

using testsupport::FtpServer;
using platform::PromptAnswer;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class BoardFtp : public linktest::LinkTest {
protected:
    void SetUp() override
    {
        if (FtpServer::python().empty())
            GTEST_SKIP() << FtpServer::no_python_reason();
        link.settings.ip_text = "127.0.0.1";
    }
    void start(FtpServer::Options options = {})
    {
        server_.emplace(options);
        // ASSERT_TRUE in a helper only returns from start(), not from the test, so a server that
        // failed to run still lets the calling test go on; the message carries the server's own
        // error.
        ASSERT_TRUE(server_->running()) << server_->error();
        link.settings.ftp_port = server_->port();
    }
    std::string firmware(size_t size, const std::string& name = "main fw.bin")
    {
        // Fills the file with a byte pattern (i=0 gives 7, i=1 gives 138, i=2 gives 269 & 255 =
        // 13) so that a dropped, repeated or reordered block changes the content on the server.
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = char((i * 131 + 7) & 0xFF);
        const std::string path = home.file(name);
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }

    // Holds the FTP server for the current test; emplacing a new one in start() replaces the
    // earlier server, so each case of a loop gets its own.
    std::optional<FtpServer> server_;
};

// The FTP transfer settings are read before the put so the test can check that the operation
// changes them only for its own session and puts them back. A `ftp_tag` of 0 afterwards shows that
// the session was closed.
TEST_F(BoardFtp, PutsTheFileWholeUnderItsOwnNameAndRestoresTheSettings)
{
    start();
    const std::string file = firmware(50000);
    const auto buffer = link.com_ftp.settings().send_buffer_size;
    const auto timeout = link.com_ftp.settings().read_timeout_ms;
    prompts.expect_open_file(file, board_ftp::text::kDialogTitle);
    prompts.expect_message(PromptAnswer::ok, {}, board_ftp::text::kSucceeded);
    EXPECT_EQ(board_ftp::click_put_file(link, home.file("Configs")), board_ftp::Outcome::succeeded);
    EXPECT_EQ(read_file(server_->root() + "/main fw.bin"), read_file(file));
    EXPECT_EQ(link.com_ftp.settings().send_buffer_size, buffer);
    EXPECT_EQ(link.com_ftp.settings().read_timeout_ms, timeout);
    EXPECT_EQ(link.ftp_tag, 0) << "the session was closed";
}

// Each case must end in `failed`. The server may be left holding a partial file, so the check only
// requires that no complete copy of the firmware arrived.
TEST_F(BoardFtp, FailuresSayTransferFailed)
{
    struct Case {
        const char* name;
        FtpServer::Options options;
        std::string address;
    };
    FtpServer::Options wrong_password;
    wrong_password.password = "other";
    FtpServer::Options confirms_early;
    confirms_early.mode = FtpServer::Mode::confirm_early;
    confirms_early.value = 1000;
    const Case cases[] = {
        {"bad password", wrong_password, "127.0.0.1"},
        {"transfer cut short", confirms_early, "127.0.0.1"},
        {"no address", {}, ""},
    };
    const std::string file = firmware(200000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.options);
        // Set after start() so that it overrides the loopback address from SetUp; the empty
        // address is the "no address" case.
        link.settings.ip_text = c.address;
        EXPECT_EQ(board_ftp::put_file(link, file), board_ftp::Outcome::failed);
        EXPECT_FALSE(std::filesystem::exists(server_->root() + "/main fw.bin") &&
                     read_file(server_->root() + "/main fw.bin") == read_file(file));
    }
}

// A drive name, a folder and a path that does not exist are all refused as `ignored`, as is a
// cancelled dialog (the empty choice), with no message prompt expected.
TEST_F(BoardFtp, ChoicesThatAreNoRegularFileEndSilently)
{
    start();
    for (const std::string& choice : {std::string("C:"), home.file("Configs"), home.file("missing.bin")}) {
        SCOPED_TRACE(choice);
        EXPECT_EQ(board_ftp::put_file(link, choice), board_ftp::Outcome::ignored);
    }
    prompts.expect_open_file("");
    EXPECT_EQ(board_ftp::click_put_file(link, home.file("Configs")), board_ftp::Outcome::ignored);
}

} // namespace
