// The network board's image by FTP: the names the board's server receives.
#include "boot_fixture.h"

#include "firmware/firmware_burn.h"
#include "support/ftp_server.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

using firmwaretest::BootTest;
using firmwaretest::Bytes;
using testsupport::FtpServer;

// Each test sends files through qdeck::send_network_board_image to a local FTP server, then lists
// what arrived in the server's root.
class NetworkBoardImage : public BootTest {
public:
    // Held in an optional so the server starts only after the Python check passes; a skipped test
    // never creates it.
    std::optional<FtpServer> server;
    Bytes image = testsupport::pattern_bytes(6000, 9);

    void SetUp() override
    {
        if (FtpServer::python().empty())
            GTEST_SKIP() << FtpServer::no_python_reason();
        server.emplace();
        ASSERT_TRUE(server->running()) << server->error();
        // Points the link's FTP transfers at the local server's port.
        link.settings.ftp_port = server->port();
        // The closing wait is only for show: ABORT ends it.
        window.on_progress = [this](int position) {
            // While the maximum is 33 or 60, abort is set once the position reaches 1, so those
            // bars stop after their first step; other bars are left alone.
            if (window.progress_max == 33 || window.progress_max == 60)
                window.abort = position >= 1 ? 1 : 0;
        };
    }
    std::vector<std::string> received() const
    {
        std::vector<std::string> names;
        // Sorted so the comparisons do not depend on the directory's order.
        for (const auto& entry : std::filesystem::directory_iterator(server->root()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool send(int index, const std::string& file, const std::string& package = {})
    {
        // An index of -1 sends the given file; an index of 0 with an empty file sends from the
        // package.
        return qdeck::send_network_board_image(link, window, loopback(), index, true, home.file("tmpdat"), file,
                                               package);
    }
};

// The received name is the file name alone, with its case kept. The FTP settings, checked after
// sending, are a 4096-byte send buffer and a 30-second read timeout.
TEST_F(NetworkBoardImage, OperatorsFileByItsOwnNameUnlessItIsImageBin)
{
    const std::string plain = write_image(image, "board.bin");
    EXPECT_TRUE(send(-1, plain));
    std::filesystem::create_directories(home.file("image.bin.d"));
    const std::string in_folder = write_image(image, "image.bin.d/fw.bin"); // only the name counts
    EXPECT_TRUE(send(-1, in_folder));
    const std::string named = write_image(image, "IMAGE.BIN");
    EXPECT_TRUE(send(-1, named));
    EXPECT_EQ(received(), (std::vector<std::string>{"IMAGE.BIN", "board.bin", "fw.bin"}));
    EXPECT_EQ(link.com_ftp.settings().send_buffer_size, 4096u);
    EXPECT_EQ(link.com_ftp.settings().read_timeout_ms, 30000u);
    EXPECT_EQ(testsupport::read_bytes(server->root() + "/fw.bin"), image);
}

TEST_F(NetworkBoardImage, PackageEntryAsImageBinForOlderBoards)
{
    const auto built = testsupport::build_package(
        {}, {testsupport::package_entry("Qcal", 0x0143, "qcal_v143.bin", image, 0x01)});
    const std::string package = write_image(built.bytes, "quordeck_upgrade.dat");
    // With version 0x10042 the entry arrives as image.bin with its tag stripped; with 0x10043 it
    // arrives under its own name.
    config::working_config().board_info.rec.nic_version = 0x10042;
    EXPECT_TRUE(send(0, {}, package));
    EXPECT_EQ(received(), std::vector<std::string>{"image.bin"});
    EXPECT_EQ(testsupport::read_bytes(server->root() + "/image.bin"), image); // without its tag

    // Removed so the second listing holds only the second upload.
    std::filesystem::remove(server->root() + "/image.bin");
    config::working_config().board_info.rec.nic_version = 0x10043;
    EXPECT_TRUE(send(0, {}, package));
    EXPECT_EQ(received(), std::vector<std::string>{"qcal_v143.bin"});
    EXPECT_FALSE(std::filesystem::exists(home.file("tmpdat/qcal_v143.bin"))); // the extracted copy is gone
}

TEST_F(NetworkBoardImage, RefusedWithoutAnAddressOrAFile)
{
    // Each expected prompt is queued before the call that shows it; the zero address in the second
    // call brings up the Ethernet message.
    prompts.expect_message(platform::PromptAnswer::ok, {}, "Cannot find the selected firmware file");
    EXPECT_FALSE(send(-1, "x"));
    prompts.expect_message(platform::PromptAnswer::ok, {}, "QuorLAN firmware must be programmed from the Ethernet port");
    EXPECT_FALSE(qdeck::send_network_board_image(link, window, 0, -1, true, home.file("tmpdat"),
                                                 write_image(image, "board.bin"), {}));
    EXPECT_TRUE(received().empty());
}

} // namespace
