// The service buttons and the memory dumps against the simulated device.
#include "boot_fixture.h"

#include "firmware/boot_service.h"
#include "util/quor_utils_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using firmwaretest::BootTest;
using firmwaretest::Bytes;
using linktest::Via;
using qdeck::DumpRoute;
using qdeck::ServiceButton;

// Seeds the device FLASH with a known pattern, so that every dump can be checked against slices of
// `memory`.
class ServiceTools : public BootTest {
public:
    Bytes memory = testsupport::pattern_bytes(simdevice::Memory::flash_size, 3);

    void SetUp() override
    {
        // The device's FLASH becomes a copy of `memory`, so `expected` describes exactly what the
        // device serves.
        device.model().with_state([&](simdevice::DeviceState& s) { s.memory.flash = memory; });
    }
    void in_boot_loader()
    {
        // Keeps the device in its boot loader, which the boot routes of the dump need.
        device.model().with_state([](simdevice::DeviceState& s) { s.hold_boot_loader(); });
    }
    // The lengths asked of the device, in order.
    std::vector<uint32_t> chunks(uint32_t command, size_t length_at, size_t length_bytes)
    {
        std::vector<uint32_t> out;
        // Requests of any other command are skipped. The length field is read big-endian at the
        // given offset and width.
        for (const auto& r : device.model().requests())
            if (r.command == command)
                out.push_back(simdevice::get_be(r.payload, length_at, length_bytes));
        return out;
    }
    Bytes expected(uint32_t address, uint32_t size) const
    {
        // The range address + size must lie within `memory`.
        return Bytes(memory.begin() + address, memory.begin() + address + size);
    }
    std::string dump_file() const { return home.file("dump.bin"); }
};

// Chunks are at most 4064 bytes: 0x1000 (4096) is asked as 4064 + 32, and 0x1001 as 4064 + 33.
TEST_F(ServiceTools, EthernetDumpsAskChunksOfAtMost4064)
{
    select(Via::tcp);
    in_boot_loader();
    for (const uint32_t size : {0x1000u, 0x1001u}) {
        // Clearing per size keeps `chunks` to this dump's requests.
        device.model().clear_requests();
        EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, size, dump_file()),
                  int64_t(size));
        EXPECT_EQ(chunks(coms::CMD_BOOT_READ, 2, 2), (std::vector<uint32_t>{4064, size - 4064}));
        EXPECT_EQ(testsupport::read_bytes(dump_file()), expected(0x30000, size));
        // The progress bar ends at the byte count of the dump.
        EXPECT_EQ(window.progress, int(size));
        EXPECT_FALSE(window.panel);
        EXPECT_TRUE(window.pages);
    }
}

TEST_F(ServiceTools, ApplicationDumpAndRefusedRange)
{
    select(Via::tcp);
    // The application route needs no boot loader and puts the length at payload offset 0, so it
    // splits the same way: 4064 + 32.
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::application, 0x1000, 0x1000, dump_file()), 0x1000);
    EXPECT_EQ(chunks(coms::CMD_MEM_DUMP, 0, 2), (std::vector<uint32_t>{4064, 32}));
    EXPECT_EQ(testsupport::read_bytes(dump_file()), expected(0x1000, 0x1000));

    device.model().clear_requests();
    // A range running past the top of memory is refused with -1 before anything is sent.
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0xFFFFF0, 0x20, dump_file()), -1);
    EXPECT_TRUE(device.model().requests().empty());
}

TEST_F(ServiceTools, SerialDumpStopsAtARefusedChunkKeepingTheEarlierOnes)
{
    select(Via::serial);
    link.settings.rate_choice = qdeck::kRate9600;
    // The two DUMPMEM requests selected by `skip` pass and the next one gets a NAK. The dump
    // returns the bytes it kept, 2 of the 4 chunks of 2048, and the file holds exactly those.
    device.model().inject({.kind = simdevice::Fault::Kind::nak, .skip = 2, .text_prefix = "QDK+|DUMPMEM|"});
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_serial, 0x40000, 4 * 2048, dump_file()), 2 * 2048);
    EXPECT_EQ(testsupport::read_bytes(dump_file()), expected(0x40000, 2 * 2048));
}

TEST_F(ServiceTools, AFileThatCannotBeCreatedOrWrittenIsToldAndTheOldOneStays)
{
    select(Via::tcp);
    in_boot_loader();
    // The prompt must be queued before the call. A missing folder is neither created nor followed
    // by any request.
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::kDumpFailedTitle, "No such file or directory");
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x100, home.file("none/dump.bin")),
              -1);
    EXPECT_TRUE(device.model().requests().empty());
    EXPECT_FALSE(std::filesystem::exists(home.file("none")));
    // A full disk: the old dump is whole afterwards.
    testsupport::write_bytes(dump_file(), Bytes(16, 0xAA));
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::kDumpFailedTitle, "No space left on device");
    {
        // Every write inside this scope fails with ENOSPC, while other file operations succeed.
        QuorUtils::ScopedFileFaults full(
            [](QuorUtils::FileOp op) { return op == QuorUtils::FileOp::write ? ENOSPC : 0; });
        EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x2000, dump_file()), -1);
    }
    EXPECT_EQ(testsupport::read_bytes(dump_file()), Bytes(16, 0xAA));
    // No side file named "dump.bin.<something>" is left behind after the failure.
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find("dump.bin."), std::string::npos) << entry.path();
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.panel);
    // Every queued prompt was shown.
    EXPECT_EQ(prompts.pending(), 0u);
}

// The dump's old file is whole until the new one is: what the device sends
// goes to a file beside it.
TEST_F(ServiceTools, TheOldDumpStaysWholeWhileTheNewOneComes)
{
    select(Via::tcp);
    in_boot_loader();
    testsupport::write_bytes(dump_file(), Bytes(16, 0xAA));
    std::vector<Bytes> seen;
    // At each progress report this reads the final name, which must still hold the old 16 bytes.
    window.on_progress = [&](int) { seen.push_back(testsupport::read_bytes(dump_file())); };
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x2000, dump_file()), 0x2000);
    EXPECT_EQ(seen, std::vector<Bytes>(seen.size(), Bytes(16, 0xAA)));
    // 0x2000 (8192) is asked as 4064 + 4064 + 64, which gives at least three reports.
    EXPECT_GE(seen.size(), 3u);
    EXPECT_EQ(testsupport::read_bytes(dump_file()), expected(0x30000, 0x2000));
}

// What lies at the chosen name: a FIFO or a device is refused at once,
// without a request; a link the operator keeps is written where it leads.
TEST_F(ServiceTools, TheChosenNameIsWrittenWhereItLeadsAndNeverIntoAFifoOrDevice)
{
    select(Via::tcp);
    in_boot_loader();
    const std::string fifo = home.file("dump.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader, so that a writer that opens the FIFO does not wait for ever.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // /dev/full is a character device, so it is refused just like the FIFO.
    for (const std::string& name : {fifo, std::string("/dev/full")}) {
        SCOPED_TRACE(name);
        device.model().clear_requests();
        prompts.expect_message(platform::PromptAnswer::ok, qdeck::kDumpFailedTitle, "not a regular file");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x100, name), -1);
        // Twenty seconds is the limit that would catch an open or write that blocked.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_TRUE(chunks(coms::CMD_BOOT_READ, 2, 2).empty());
    }
    char byte = 0;
    // A read of 0 (no writer left) or -1 (would block) both mean no byte arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing went into the FIFO";
    ::close(reader);

    const std::string kept = home.file("dumps/today.bin");
    std::filesystem::create_directories(home.file("dumps"));
    testsupport::write_bytes(kept, Bytes(4, 1));
    // dump.bin is a symlink to dumps/today.bin. After the dump the link is still there and its
    // target holds the data.
    std::filesystem::create_symlink(kept, dump_file());
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x100, dump_file()), 0x100);
    EXPECT_TRUE(std::filesystem::is_symlink(dump_file()));
    EXPECT_EQ(testsupport::read_bytes(kept), expected(0x30000, 0x100));
}

TEST_F(ServiceTools, AFailedConnectOrAnExceptionGivesThePagesBack)
{
    select(Via::tcp);
    in_boot_loader();
    // The serial route refuses a TCP link before anything is asked.
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_serial, 0x30000, 0x100, dump_file()), -1);
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.panel);

    std::vector<bool> pages_while_dumping;
    // Records whether the pages were shown during the dump, then throws on the first report.
    window.on_progress = [&](int) {
        pages_while_dumping.push_back(window.pages);
        throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x2000, dump_file()),
                 std::runtime_error);
    // The pages were off while the dump ran. After the exception they are back, the panel is
    // closed and the link is disconnected, and a later dump still succeeds.
    EXPECT_EQ(pages_while_dumping, std::vector<bool>{false});
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.panel);
    EXPECT_FALSE(link.state.connected);
    window.on_progress = nullptr;
    EXPECT_EQ(qdeck::memory_dump(link, window, DumpRoute::boot_ethernet, 0x30000, 0x100, dump_file()), 0x100);
}

TEST(SerialDumpReply, ChunkReadOrRefused)
{
    std::vector<uint8_t> out;
    const std::string soh(1, '\x01'), ack(1, '\x06');
    // Text before SOH is skipped, hex pairs are read in either case, and anything after the ACK is
    // ignored.
    EXPECT_TRUE(qdeck::serial_dump_bytes("noise" + soh + "0aFF10" + ack + "\r", 3, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
    EXPECT_TRUE(qdeck::serial_dump_bytes(soh + "0aFF10E0" + ack, 3, out)); // longer: the chunk only
    EXPECT_FALSE(qdeck::serial_dump_bytes(soh + "0aFF1" + ack, 3, out));  // short
    EXPECT_FALSE(qdeck::serial_dump_bytes(soh + "0aGF10" + ack, 3, out)); // a bad pair
    EXPECT_FALSE(qdeck::serial_dump_bytes(soh + "0aFF10\x15", 3, out));   // NAK
    // An ACK that comes before enough hex pairs is a refusal, even if hex follows it.
    EXPECT_FALSE(qdeck::serial_dump_bytes(soh + "0a" + ack + "FF10", 3, out));
}

TEST_F(ServiceTools, ButtonsOverEthernet)
{
    select(Via::tcp);
    in_boot_loader();
    link.state.tcp_link = false; // the main page's medium comes back afterwards
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::ping, 0, 0, "", ""), "PING RESULT = 1");
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::version, 0, 0, "", ""), "Boot Version = V02.10");
    // An erase at 0x1000 fails without sending any erase request, while one at 0x40000 succeeds.
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::erase, 0x1000, 0x100, "1000", ""),
              "Erase FLASH Failed");
    EXPECT_EQ(requests_of(coms::CMD_BOOT_ERASE), 0u);
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::erase, 0x40000, 0x100, "40000", ""),
              "Erase FLASH address 40000");
    // The text "AB" is programmed as its bytes, 'A' then 'B'.
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::program, 0x40000, 0, "40000", "AB"),
              "Program FLASH address 40000");
    EXPECT_EQ(flash(0x40000, 2), (Bytes{'A', 'B'}));
    // Hold gives back an empty result text.
    EXPECT_EQ(qdeck::run_service_button(link, window, ServiceButton::hold, 0, 0, "", ""), "");
    EXPECT_FALSE(link.state.tcp_link);
}

} // namespace
