/*
 * Checks two rules of the command words. The words the operations send must render into the
 * device's ASCII frames with the names the device knows. Every named command constant must have a
 * word of its own. The first test goes through coms::build_ascii_command with a payload for each
 * word; the second puts the constants into a set and reports any that fails to insert as a
 * duplicate.
 */
#include "link/coms.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using coms::Bytes;

// Where the device's ASCII protocol names a command the operations send, its
// word must land on that name.
TEST(OperationCommandWords, LandOnTheAsciiNamesTheDeviceKnows)
{
    struct Case {
        uint32_t word;
        Bytes payload;
        std::string text;
    };
    // Frames open with \x01, separate fields with |, and close with \x04. The two bytes of the log
    // record payload {0x00, 0x2A} appear as the hex digits "002A". The literal "\x01" "ADEV..." is
    // split because A and D are hex digits and would otherwise extend the escape.
    const Case cases[] = {
        {coms::CMD_LOG_QUERY, {}, "\x01SQRY|ELOGSIZE|\x04"},
        {coms::CMD_LOG_RECORD, {0x00, 0x2A}, "\x01SQRY|ELOGQRY|002AD5\x04"},
        {coms::CMD_ATTENTION_TONE, {}, "\x01" "ADEV|ATTPLAY|\x04"},
        {coms::CMD_AUDIO_SILENT, {}, "\x01" "ADEV|SILENT|\x04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coms::build_ascii_command(c.word, c.payload), c.text) << std::hex << c.word;
}

// Each named command is a command of its own: two names on one word would send
// one operation's request for another's.
TEST(OperationCommandWords, NoTwoNamesShareAWord)
{
    using namespace coms;
    // Only the constants listed here are checked, so a new command word must be added to this list
    // to be covered.
    const uint32_t words[] = {
        CMD_PING, CMD_BTLDR, CMD_ENCODE, CMD_RESET, CMD_ABORT, CMD_LOGON, CMD_LOGOFF, CMD_MEM_DUMP, CMD_SET_BAUD,
        CMD_SET_TIME, CMD_SYNC, CMD_QUERY_BOARD_INFO, CMD_QUERY_VERSION, CMD_IPGPO_TEST, CMD_NIC_TEST, CMD_NIC_MAC,
        CMD_NIC_VERSION,
        CMD_ERASE_LOG, CMD_LOG_QUERY, CMD_LOG_RECORD, CMD_LOG_TEXT,
        CMD_CAP_MESSAGE, CMD_CAP_START, CMD_TONE_FSK, CMD_TONE_853, CMD_TONE_960, CMD_TONE_STOP, CMD_AUDIO_SWITCH,
        CMD_NIC_AUDIO_RECORD,
        CMD_AUDIO_SILENT, CMD_ATTENTION_TONE, CMD_AUDIO_RECORD_SELECT, CMD_AUDIO_RECORD_START, CMD_AUDIO_RECORD_STOP,
        CMD_AUDIO_PLAY, CMD_AUDIO_PLAY_STOP, CMD_NIC_AUDIO_PLAY, CMD_NIC_AUDIO_FILE_PLAY, CMD_AUDIO_UPLOAD_START,
        CMD_AUDIO_UPLOAD_DATA, CMD_NIC_AUDIO_DATA, CMD_NIC_AUDIO_CONTROL, CMD_NIC_AUDIO_LENGTH, CMD_NIC_AUDIO_BUFFER,
        CMD_FORCE_BAD_BLOCKS, CMD_RESTORE_BAD_BLOCKS, CMD_AFLASH_INIT, CMD_AFLASH_FIRST_INIT, CMD_GPO_TEST,
        CMD_QUERY_GPI_BOARD, CMD_EXP_GPI_AES, CMD_AES_BOOTLOADER, CMD_HUB_CALIBRATION, CMD_AUDIO_TEST, CMD_CG_TEST,
        CMD_QUERY_CG_VERSION, CMD_AFLASH_BAD_BLOCKS, CMD_AFLASH_READ_MAP, CMD_AUDIO_FILE_INFO,
        CMD_FORCE_CLOCK_CORRECTION, CMD_FORCE_AUTO_RWT, CMD_TEST_FILE_WRAP,
        CMD_BOOT_CONTROL, CMD_BOOT_READ, CMD_BOOT_ERASE, CMD_BOOT_PROGRAM, CMD_BOOT_READ32,
    };
    std::set<uint32_t> seen;
    for (uint32_t w : words)
        EXPECT_TRUE(seen.insert(w).second) << std::hex << w << " is named twice";
}

} // namespace
