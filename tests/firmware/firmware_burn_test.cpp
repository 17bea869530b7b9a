// The advanced firmware panel's choice of firmware and its programming.
#include "boot_fixture.h"
#include "srecord_files.h"

#include "firmware/firmware_burn.h"

#include <gtest/gtest.h>

namespace {

using firmwaretest::BootTest;
using firmwaretest::Bytes;
using qdeck::FirmwareChoice;
using qdeck::FirmwareLabel;

// One case of `check_firmware_file`: `type` indexes `kFirmwareTypes`, `tcp` gives the link kind,
// and `result` is the return value expected.
struct FileCase {
    const char* name;
    int type;
    std::string file; // in the test's folder; "" for none
    // When this is 0 no file is written, so a named file with size 0 stays missing.
    size_t size;
    bool tcp;
    int result;
    std::string message; // "" for none
};

// Lets gtest name each parameterised case by `name`.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CheckFirmwareFile : public BootTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CheckFirmwareFile, ResultAndMessage)
{
    const FileCase& c = GetParam();
    // An empty file name stays "" rather than becoming a path in the home folder.
    FirmwareChoice choice{c.type, true, c.file.empty() ? "" : home.file(c.file), {}};
    if (!c.file.empty() && c.size > 0)
        testsupport::write_bytes(choice.file, testsupport::pattern_bytes(c.size));
    if (!c.message.empty())
        prompts.expect_message(platform::PromptAnswer::ok, {}, c.message);
    FirmwareLabel label;
    EXPECT_EQ(qdeck::check_firmware_file(choice, c.tcp, true, label), c.result);
    // The label is set to the type's item only on success and is empty otherwise.
    EXPECT_EQ(label.text, c.result > 0 ? qdeck::kFirmwareTypes[c.type].item : "");
}

// The limit for binaries lies between 1023 (corrupt) and 1024 (accepted). Extensions match in
// either case (fw.MOT, IMAGE.BIN). A .mot file is refused for type 1 and refused over TCP.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckFirmwareFile,
    ::testing::Values(FileCase{"missing", 0, "none.bin", 0, false, -1, "Cannot find selected firmware file"},
                      FileCase{"short_name", 0, "", 0, false, -1, "Cannot find selected firmware file"},
                      FileCase{"name_the_system_refuses", 0, std::string(300, 'f') + ".bin", 0, false, -1,
                               "Cannot find selected firmware file"},
                      FileCase{"quorlan_mot", 1, "fw.mot", 2000, false, -1, "QuorLAN Firmware must be a binary file"},
                      FileCase{"mot_over_tcp", 0, "fw.MOT", 2000, true, -1,
                               "This type of firmware file can only be programmed using a serial port"},
                      FileCase{"binary_1023", 0, "fw.bin", 1023, false, -1, "Firmware File is Corrupt"},
                      FileCase{"binary_1024", 2, "fw.bin", 1024, true, 12, ""},
                      FileCase{"mot_serial", 3, "fw.mot", 1024, false, 15, ""},
                      FileCase{"image_bin_is_binary", 1, "IMAGE.BIN", 5000, true, 12, ""}));

// A package with two tagged entries; type 0 takes the "Qdk+" one.
TEST_F(BootTest, PackageEntryFoundByTagWithItsVersion)
{
    const auto built = testsupport::build_package(
        {}, {testsupport::package_entry("Qcal", 0x0143, "qcal.bin", testsupport::pattern_bytes(5000)),
             testsupport::package_entry("Qdk+", 0x0609, "qdk.bin", testsupport::pattern_bytes(5000))});
    const std::string package = write_image(built.bytes, "quordeck_upgrade.dat");
    FirmwareLabel label;
    // The package path goes in the fourth field, with an empty file name.
    EXPECT_EQ(qdeck::check_firmware_file({0, false, "", package}, false, true, label), 1);
    EXPECT_EQ(label.text, "QuorDECK V6.09");
    // Version 0x0609 becomes 0x60009, major 6 above minor 9: 6 × 65536 + 9.
    EXPECT_EQ(label.version, 0x60009u);
    // Type 4 has no entry in this package, so the result is -1 with no prompt queued.
    EXPECT_EQ(qdeck::check_firmware_file({4, false, "", package}, false, true, label), -1); // no boot loader
    prompts.expect_message(platform::PromptAnswer::ok, {}, "Cannot Find or Open the Selected Firmware File");
    EXPECT_EQ(qdeck::check_firmware_file({0, false, "", home.file("none.dat")}, false, true, label), -1);
}

// A device that answers both connects and then nothing: ABORT while the
// restart into the boot loader waits ends the image run within a second and a half.
TEST_F(BootTest, AbortAgainstADeviceSilentBeforeItsBootLoaderEndsTheImageAtOnce)
{
    select(linktest::Via::tcp);
    const std::string image = write_image(testsupport::pattern_bytes(5000));
    silent_after(4);
    press_abort_at_request(5);
    // Expects a single prompt with any title and text.
    prompts.expect_message(platform::PromptAnswer::ok);
    FirmwareLabel label;
    EXPECT_FALSE(qdeck::click_burn_firmware(link, window, {0, true, image, {}}, home.file("tmpdat"), label));
    expect_ended_by_abort();
}

TEST_F(BootTest, DspSrecordFileOverSerialUsesProgdspAndStaysInItsArea)
{
    select(linktest::Via::serial);
    link.settings.rate_choice = qdeck::kRate9600;
    std::vector<std::string> records;
    // 64 S1 records of 16 bytes each, at 0x100 to 0x4F0, each filled from its offset.
    for (uint32_t a = 0; a < 0x400; a += 16) // enough lines for a file of 1024 bytes
        records.push_back(firmwaretest::record(1, 0x100 + a, 16, uint8_t(a)));
    const std::string path = home.file("dsp.mot");
    firmwaretest::write_text(path, firmwaretest::mot(records));
    FirmwareLabel label;
    EXPECT_TRUE(qdeck::click_burn_firmware(link, window, {qdeck::kDspType, true, path, {}}, home.file("tmpdat"),
                                           label));
    bool progdsp = false, program = false;
    // Looks for the DSP programming command and for either form of the ordinary program command.
    for (const auto& r : device.model().requests()) {
        progdsp = progdsp || r.text == "QDK+|PROGDSP|";
        program = program || r.text == "QDK+|PROGRAM|" || r.text == "PROGRAM";
    }
    EXPECT_TRUE(progdsp);
    EXPECT_FALSE(program);
    // A DSP record's address is doubled and raised by 0x10000: 0x100 × 2 + 0x10000 = 0x10200.
    EXPECT_EQ(flash(0x10200, 16), Bytes(srecord::parse(records[0])->data));
    EXPECT_FALSE(window.panel);
    EXPECT_TRUE(window.pages);

    // The same records as a QuorDECK file lie outside its area.
    prompts.expect_message(platform::PromptAnswer::ok, {}, "Firmware File is Corrupt");
    prompts.expect_message(platform::PromptAnswer::ok, {}, "Error - Failed to Program the Firmware");
    EXPECT_FALSE(qdeck::click_burn_firmware(link, window, {0, true, path, {}}, home.file("tmpdat"), label));
}

TEST_F(BootTest, ATemporaryFolderThatCannotBeMadeIsTold)
{
    select(linktest::Via::tcp);
    const auto built = testsupport::build_package(
        {}, {testsupport::package_entry("Qdk+", 0x0609, "qdk.bin", testsupport::pattern_bytes(5000))});
    const std::string package = write_image(built.bytes, "quordeck_upgrade.dat");
    // A plain file at the folder's path stops the folder from being made. The pages and panel are
    // still restored.
    firmwaretest::write_text(home.file("tmpdat"), {"a file where the folder would go"});
    prompts.expect_message(platform::PromptAnswer::ok, {}, "could not be created");
    FirmwareLabel label;
    EXPECT_FALSE(qdeck::click_burn_firmware(link, window, {0, false, "", package}, home.file("tmpdat"), label));
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.panel);
}

} // namespace
