/*
 * Checks PkTrace's two logs. TraceRing keeps the newest bytes, each tagged with a direction, and
 * renders them as paragraphs. DispatchLog keeps typed entries under a limit in which bytes count
 * too, and renders them as a headed table with times relative to a base. The tests also cover
 * FormatBytes' notations and how Write places files in the data folder, appends to them, and
 * replaces them.
 */
#include "ports/pk_trace.h"
#include "support/temp_data_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace PkTrace;

TEST(Trace, WrappedRingIsWrittenFromItsOldestEntry)
{
    TraceRing t;
    // A ring of 4 fed "abcdef" keeps "cdef" and writes it oldest first.
    ASSERT_EQ(t.Init(4), 0);
    for (char c : std::string("abcdef"))
        t.Add('R', uint8_t(c));
    EXPECT_EQ(t.Text(true, false), "Receive: cdef\n");
}

TEST(Trace, ByteNotation)
{
    struct Case {
        bool in_hex, all_hex;
        const char* text;
    } cases[] = {
        {true, false, "A[20][0D][FF]"},
        {false, false, "A [13][255]"},
        {true, true, "[41][20][0D][FF]"},
    };
    // With all_hex off, 'A' prints as itself and the space stays plain only in decimal mode. Bytes
    // 13 and 255 are bracketed in hex or decimal. With all_hex on, every byte is bracketed in hex.
    const uint8_t bytes[] = {'A', ' ', 13, 255};
    for (const Case& c : cases)
        EXPECT_EQ(FormatBytes(bytes, 4, c.in_hex, c.all_hex), c.text) << c.in_hex << c.all_hex;
}

TEST(Trace, DirectionChangesStartNewParagraphsAndLongLinesBreak)
{
    TraceRing t;
    ASSERT_EQ(t.Init(1000), 0);
    t.Add('T', 'x');
    for (int i = 0; i < 100; ++i)
        t.Add('R', 'y');
    t.Add('Z', 'z');
    const std::string text = t.Text(true, false);
    // 'T', 'R' and 'Z' head paragraphs as Transmit, Receive and Special-Z, with a blank line
    // between direction changes. The 100 y's break after 69 characters, leaving 31 on the next
    // line.
    EXPECT_EQ(text, "Transmit: x\n\nReceive: " + std::string(69, 'y') + "\n" + std::string(31, 'y') +
                        "\n\nSpecial-Z: z\n");
    // A size of 4000001 is refused with -1002.
    EXPECT_EQ(t.Init(4000001), -1002);
}

// Each entry without bytes costs 1 against a limit of 10, so twenty adds leave entries 10 to 19.
TEST(DispatchLog, OverTheLimitLosesTheOldestEntriesCountingEveryEntry)
{
    DispatchLog log;
    log.Init(10);
    for (uint32_t i = 0; i < 20; ++i) {
        LogEntry e;
        e.Type = 2;
        e.Subtype = 5;
        e.Data = i; // entries without bytes count too
        log.Add(e, 100 + i);
    }
    ASSERT_EQ(log.Entries().size(), 10u);
    EXPECT_EQ(log.Entries().front().Data, 10u);
    EXPECT_EQ(log.Entries().back().Data, 19u);
    LogEntry big;
    big.Bytes.assign(6, 'b');
    log.Add(big, 200);
    // The new entry costs 7. Only the three newest old entries fit beside it (7 + 3 = 10), which
    // gives 4 entries.
    EXPECT_EQ(log.Entries().size(), 4u); // 7 for the new one, 1 for each of the three newest
    EXPECT_EQ(log.Entries().back().Bytes.size(), 6u);
}

TEST(DispatchLog, TextNamesTypesAndSubtypes)
{
    DispatchLog log;
    log.Init(0);
    // Times print as seconds after the time base: 3500 − 1000 = 2500 ms shows as 2.500.
    log.SetTimeBase(1000);
    LogEntry read;
    read.Type = 1;
    read.Subtype = 1;
    read.Data = 2;
    read.Bytes = {'O', 'K'};
    log.Add(read, 3500);
    LogEntry status;
    status.Type = 2;
    status.Subtype = 8;
    status.Data = 0x11;
    status.OtherData = 2;
    log.Add(status, 3600);
    const std::string text = log.Text("/dev/ttyS0", true, false);
    EXPECT_EQ(text.rfind("PKIT v4.07\n", 0), 0u);
    EXPECT_NE(text.find("Device: /dev/ttyS0\n"), std::string::npos);
    EXPECT_NE(text.find("Time      Type      SubType       Data      OtherData\n"), std::string::npos);
    // Type 1, subtype 1 reads as Dispatch/ReadCom, with Data in 8 hex digits and the entry's bytes
    // shown as text.
    EXPECT_NE(text.find("   2.500  Dispatch  ReadCom       00000002  OK\n"), std::string::npos);
    EXPECT_NE(text.find("   2.600  Trigger   Status        00000011  (Line status)\n"), std::string::npos);
}

TEST(DispatchLog, FilesLandInTheDataFolderAndAppendKeepsTheOldText)
{
    testsupport::TempDataFolder home;
    TraceRing t;
    t.Init(10);
    t.Add('T', 'a');
    ASSERT_EQ(t.Write(ResolveInDataFolder("PKIT.TRC"), false, true, false), 0);
    // The first write replaces the file and the second appends, so the line appears twice.
    ASSERT_EQ(t.Write(ResolveInDataFolder("PKIT.TRC"), true, true, false), 0);
    std::ifstream in(home.file("PKIT.TRC"));
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "Transmit: a\nTransmit: a\n");
}

TEST(DispatchLog, WrittenWholeNeverThroughALinkAndAFailureIsReturned)
{
    testsupport::TempDataFolder home;
    const std::string other = home.file("other.txt");
    std::ofstream(other) << "keep";
    // The link sits where a write through a fixed temporary name would follow it into other.txt.
    std::filesystem::create_symlink(other, home.file("PKIT.TRC.tmp")); // where a fixed temporary name would go
    TraceRing t;
    t.Init(10);
    t.Add('T', 'a');
    ASSERT_EQ(t.Write(ResolveInDataFolder("PKIT.TRC"), false, true, false), 0);
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_EQ(read(other), "keep");
    EXPECT_EQ(read(home.file("PKIT.TRC")), "Transmit: a\n");
    // A path inside a folder that does not exist makes Write return a nonzero result.
    EXPECT_NE(t.Write(home.file("none/PKIT.TRC"), false, true, false), 0);
}
