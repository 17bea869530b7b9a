// The pieces of the telephony layer that need no modem: the modems file, dial
// strings, result lines, the COM ports present, the null layer.

#include "platform/com_path.h"
#include "platform/modem_dial.h"
#include "platform/modem_list.h"
#include "platform/selection_values.h"
#include "platform/telephony.h"
#include "platform/telephony_null.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform::tapi;
namespace fs = std::filesystem;

// Fields after the device are split by '|' or whitespace and read by their form: a supported
// number is the rate, "noflow" turns RTS/CTS off, and other text is the init string. Comment
// lines, blank lines and CRLF ends are accepted. COM12 names /dev/ttyUSB3, in the numbering the
// ComPorts test shows (ttyUSB2 is COM11).
TEST(ModemList, ReadsEachFieldAndSkipsBadLines)
{
    testsupport::TempDataFolder home;
    // by-id holds a link to a device file. A listed device reached by such a link is named after
    // the link, as the last expected line shows.
    fs::create_directories(home.file("by-id"));
    fs::create_directories(home.file("dev"));
    std::ofstream(home.file("dev/ttyUSB3")).put('x');
    fs::create_symlink(home.file("dev/ttyUSB3"), home.file("by-id/usb-Modem_ABC-if00"));
    const std::string text = "# modems of this desk\r\n"
                             "\r\n"
                             "/dev/ttyS1\r\n"
                             "COM12|AT&D2|115200|noflow\r\n"
                             "/dev/ttyS2\t\tATX3\t\t19200\r\n" // aligned columns
                             "  /dev/ttyS3 | 57600 | ATM0  \n"
                             "COM33\n"                         // outside 1..32
                             "ttyS4\n"                         // not a path
                             "/dev/ttyS5|12345\n"              // no such rate
                             "/dev/ttyS6|ATX1|ATX2\n"          // two init strings
                             "/dev/ttyS1|ATZ\n"                // listed twice
                             "/dev/Direct to COM5\n"           // would read as a serial site
                             "/dev/Ethernet0\n"                // would read as a TCP site
                             + home.file("dev/ttyUSB3") + "\n";
    const ModemList list = parse_modem_list(text, home.file("by-id"));

    struct Expected {
        std::string device, name, init;
        uint32_t rate;
        bool rts_cts;
    };
    // Missing fields default to no init string, rate 57600 and RTS/CTS on.
    const Expected expected[] = {
        {"/dev/ttyS1", "Modem on /dev/ttyS1", "", 57600, true},
        {"/dev/ttyUSB3", "Modem on /dev/ttyUSB3", "AT&D2", 115200, false},
        {"/dev/ttyS2", "Modem on /dev/ttyS2", "ATX3", 19200, true},
        {"/dev/ttyS3", "Modem on /dev/ttyS3", "ATM0", 57600, true},
        {home.file("dev/ttyUSB3"), "Modem on " + home.file("by-id/usb-Modem_ABC-if00"), "", 57600, true},
    };
    ASSERT_EQ(list.lines.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.lines[i].device, expected[i].device);
        EXPECT_EQ(list.lines[i].name, expected[i].name);
        EXPECT_EQ(list.lines[i].init, expected[i].init);
        EXPECT_EQ(list.lines[i].rate, expected[i].rate);
        EXPECT_EQ(list.lines[i].rts_cts, expected[i].rts_cts);
    }
    ASSERT_EQ(list.problems.size(), 7u);
    EXPECT_NE(list.problems[0].find("line 7:"), std::string::npos) << list.problems[0];
    EXPECT_NE(list.problems[4].find("twice"), std::string::npos) << list.problems[4];
    EXPECT_NE(list.problems[5].find("another medium"), std::string::npos) << list.problems[5];
}

TEST(ModemList, ADevicePathWithAControlCharacterIsSkipped)
{
    // Lone CRs (old line ends) would join lines into one path; a NUL would cut the
    // path that is opened short of the name that sites store.
    const std::string text = std::string("/dev/ttyS1\r/dev/ttyS2\r\n") + "/dev/tty\x1bS3\n" +
                             std::string("/dev/ttyS4\0x\n", 13) + "/dev/tty\x7fS5|ATZ\n" + "/dev/ttyS6\r\n";
    // Only /dev/ttyS6 survives. The lone CR puts two paths on one line, and ESC, NUL and DEL each
    // spoil a path. The NUL line is built with an explicit length of 13, since a plain literal
    // would stop at the NUL.
    const ModemList list = parse_modem_list(text, "/nonexistent");
    ASSERT_EQ(list.lines.size(), 1u);
    EXPECT_EQ(list.lines[0].name, "Modem on /dev/ttyS6");
    EXPECT_EQ(list.problems.size(), 4u);
}

TEST(ModemList, NoFileMeansTheNullLayer)
{
    testsupport::TempDataFolder home;
    // With no modems file in the data folder, the list is empty and make_telephony gives the null
    // layer. A file with only a comment lists no modem and gives it too.
    EXPECT_TRUE(read_modem_list().lines.empty());
    auto layer = make_telephony();
    EXPECT_NE(dynamic_cast<NullTelephony*>(layer.get()), nullptr);
    std::ofstream(home.file("modems")) << "# none yet\n";
    EXPECT_NE(dynamic_cast<NullTelephony*>(make_telephony().get()), nullptr);
}

TEST(NullTelephony, AnswersTheLoadFailureToEverything)
{
    NullTelephony layer;
    // Outputs start at non-zero values, so the test sees initialize clear the device count and
    // get_comm_handle set the descriptor to -1.
    uint32_t app = 7, count = 7, line = 0, call = 0, version = 0, state = 0;
    int fd = 5;
    LineDevCaps caps;
    CallInfo info;
    EXPECT_EQ(layer.initialize({}, app, count), kLoadFailed);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(layer.negotiate_api_version(1, 0, kApiVersion, kApiVersion, version), kLoadFailed);
    EXPECT_EQ(layer.get_dev_caps(1, 0, kApiVersion, caps), kLoadFailed);
    EXPECT_EQ(layer.open(1, 0, line, kApiVersion, 0, 0, 0), kLoadFailed);
    EXPECT_EQ(layer.make_call(1, call, "5551234", 0), kLoadFailed);
    EXPECT_EQ(layer.drop(1), kLoadFailed);
    EXPECT_EQ(layer.get_comm_handle(1, fd), kLoadFailed);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(layer.get_call_info(1, info), kLoadFailed);
    EXPECT_EQ(layer.get_call_status(1, state), kLoadFailed);
    EXPECT_EQ(layer.deallocate_call(1), kLoadFailed);
    EXPECT_EQ(layer.close(1), kLoadFailed);
    EXPECT_EQ(layer.shutdown(1), kLoadFailed);
}

// Digits, ',', '*', '#', '@', '!' and the letters p, w and a to d are kept, with letters
// upper-cased; '-', '.', brackets and spaces are dropped. CR, LF, ';', '+' and letters such as
// those of "ATH" refuse the whole number. So do an empty result (" - ") and one over 40
// characters.
TEST(DialString, KeepsDialCharactersDropsFormattingRefusesTheRest)
{
    struct Case {
        const char* number;
        const char* dial; // nullptr: refused
    };
    const Case cases[] = {
        {"555-1234", "5551234"},
        {"(800) 555.0100", "8005550100"},
        {"9,W5551234", "9,W5551234"},
        {"*70#1234", "*70#1234"},
        {"p123@!abcd", "P123@!ABCD"},
        {"555\r1234", nullptr},
        {"5551234;", nullptr},
        {"+++", nullptr},
        {"555+1234", nullptr},
        {"ATH", nullptr},
        {"555\n", nullptr},
        {"", nullptr},
        {" - ", nullptr},
        {"12345678901234567890123456789012345678901", nullptr}, // over 40
    };
    for (const Case& c : cases) {
        std::string dial;
        const bool ok = dial_string(c.number, dial);
        EXPECT_EQ(ok, c.dial != nullptr) << c.number;
        if (c.dial) {
            EXPECT_EQ(dial, c.dial);
        }
    }
    std::string dial;
    // The literal is split after the NUL so the '1' is not read into an octal escape, and the
    // length 8 keeps the NUL inside the string.
    EXPECT_FALSE(dial_string(std::string("555\0" "1234", 8), dial)) << "an embedded NUL";
}

// Verbose words and numeric codes give the same result: 0 OK, 1 CONNECT, 4 ERROR, 7 BUSY. A
// CONNECT line's rate is its first number, e.g. 33600 from "33600/ARQ", and 0 when there is none.
// Only whole words count: "CONNECTED" and an echoed dial command give none.
TEST(ModemResults, VerboseAndNumericLinesAndTheirCallStates)
{
    struct Case {
        const char* line;
        ModemResult result;
        uint32_t rate;
        uint32_t state, detail; // 0: ends no dialling
    };
    const Case cases[] = {
        {"OK", ModemResult::ok, 0, 0, 0},
        {"0", ModemResult::ok, 0, 0, 0},
        {"CONNECT", ModemResult::connect, 0, 0, 0},
        {"CONNECT 33600/ARQ", ModemResult::connect, 33600, 0, 0},
        {"CONNECT 9600 V42bis", ModemResult::connect, 9600, 0, 0},
        {"1", ModemResult::connect, 0, 0, 0},
        {"RING", ModemResult::ring, 0, 0, 0},
        {"BUSY", ModemResult::busy, 0, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION},
        {"7", ModemResult::busy, 0, LINECALLSTATE_BUSY, LINEBUSYMODE_STATION},
        {"NO CARRIER", ModemResult::no_carrier, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL},
        {"NO DIALTONE", ModemResult::no_dialtone, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"NO DIAL TONE", ModemResult::no_dialtone, 0, LINECALLSTATE_DISCONNECTED,
         LINEDISCONNECTMODE_NODIALTONE},
        {"NO ANSWER", ModemResult::no_answer, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
        {"ERROR", ModemResult::error, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS},
        {"4", ModemResult::error, 0, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS},
        {"CONNECTED", ModemResult::none, 0, 0, 0},
        {"ATDT5551234", ModemResult::none, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // rate starts at 99, so every parse is seen to write it: 0 for all but a CONNECT with a
        // speed.
        uint32_t rate = 99, state = 0, detail = 0;
        EXPECT_EQ(parse_result(c.line, rate), c.result) << c.line;
        EXPECT_EQ(rate, c.rate) << c.line;
        // dial_outcome is true only for results that end dialling, such as busy or a disconnect
        // with its mode; for the rest, state and detail stay 0.
        EXPECT_EQ(dial_outcome(c.result, state, detail), c.state != 0) << c.line;
        EXPECT_EQ(state, c.state) << c.line;
        EXPECT_EQ(detail, c.detail) << c.line;
    }
}

// Numbers follow the device: ttyS0 is COM1, ttyS7 COM8, ttyUSB2 COM11 and ttyACM0 COM25. A link's
// number comes from its name, so COM5 lists /dev/pts/77 though nothing opens it. The result comes
// sorted by COM number.
TEST(ComPorts, ListsLinksAndKernelTtysWithoutOpeningThem)
{
    testsupport::TempDataFolder home;
    const std::string sys = home.file("sys");
    for (const char* tty : {"ttyS0", "ttyS1", "ttyS7", "ttyUSB2", "ttyACM0"})
        fs::create_directories(sys + "/" + tty);
    std::ofstream(sys + "/ttyS0/type") << "4\n";
    std::ofstream(sys + "/ttyS1/type") << "0\n"; // a UART slot with no chip
    std::ofstream(sys + "/ttyS7/type") << "1\n";
    fs::create_directories(home.file("ports"));
    fs::create_symlink("/dev/pts/77", home.file("ports/COM5"));
    fs::create_symlink("/dev/ttyS1", home.file("ports/COM2")); // the user's own link counts
    // The kernel tty folder points at the fake tree for this listing only and is cleared right
    // after, before the comparison.
    ComPath::SetTtyClassFolder(sys);

    std::vector<std::pair<int, std::string>> seen;
    for (const ComPath::PresentCom& c : ComPath::PresentComPorts())
        seen.emplace_back(c.number, c.path);
    ComPath::SetTtyClassFolder("");
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {5, "/dev/pts/77"}, {8, "/dev/ttyS7"},
        {11, "/dev/ttyUSB2"}, {25, "/dev/ttyACM0"},
    };
    EXPECT_EQ(seen, expected);
}

TEST(SelectionValues, ComEntriesAndDeviceChoices)
{
    // com_entry and com_number_of round-trip a COM number; text that is not a full COM entry gives
    // 0.
    EXPECT_EQ(platform::com_number_of(platform::com_entry(12)), 12);
    EXPECT_EQ(platform::com_number_of("COM"), 0);
    EXPECT_EQ(platform::com_number_of("COMx"), 0);
    EXPECT_EQ(platform::com_number_of("Modem on /dev/ttyS0"), 0);
    // A "Direct to COMn" choice yields its number. A "Modem on" choice keeps the whole text as its
    // device name, with number 0.
    const platform::DeviceChoice direct = platform::parse_device_choice("Direct to COM12");
    EXPECT_EQ(direct.kind, platform::kSelectDirectCom);
    EXPECT_EQ(direct.com_number, 12);
    const platform::DeviceChoice modem = platform::parse_device_choice("Modem on /dev/ttyUSB0");
    EXPECT_EQ(modem.kind, platform::kSelectTapiLine);
    EXPECT_EQ(modem.com_number, 0);
    EXPECT_EQ(modem.device_name, "Modem on /dev/ttyUSB0");
}
