// Every writer of a whole file against what may lie where it writes: links at
// the output and at the names temporaries used to have, a FIFO, a file system
// that refuses writing, one that is full, a flush that fails. Nothing outside
// the data folder changes, the failure is said, and the old output stays whole.

#include "firmware/fips_source.h"
#include "firmware/flash_programmer.h"
#include "firmware/flash_upload.h"
#include "firmware/rom_image.h"
#include "firmware/srecord_text.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"
#include "ui/site_files_io.h"
#include "util/quor_utils_save.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using QuorUtils::FileOp;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void write_lines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    write_file(path, text);
}

std::vector<std::string> srecords()
{
    return {"S00600004844521B", "S1130000000102030405060708090A0B0C0D0E0F74", "S1130010101112131415161718191A1B1C1D1E1F64",
            "S9030000FC"};
}

// One writer: `write` writes the output that lies at `out` (a name it may not
// choose: it is told which folder, and its output's name is `name`). It
// returns the failure it reported, "" when it saved. `prompts` takes the boxes.
struct Writer {
    const char* label;
    const char* name; // the output's file name in the output folder
    std::function<void(const std::string& folder)> prepare; // its input files
    std::function<std::string(const std::string& folder, testsupport::FakePrompts& prompts, bool fails)> write;
};

// A box the writer shows on failure: expected when the case fails; its text is the reason.
std::string said(testsupport::FakePrompts& prompts, size_t before)
{
    const auto& calls = prompts.calls();
    return calls.size() > before ? calls.back().message.text : std::string();
}

const Writer kWriters[] = {
    {"FIPS county source", fips_source::kCountyFile, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return fips_source::write_fips_source(folder).error;
     }},
    {"FIPS state source", fips_source::kStateFile, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return fips_source::write_fips_states_source(folder).error;
     }},
    {"FLASH log", qdeck::kFlashLogName, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return srecord::write_lines(folder + "/" + qdeck::kFlashLogName, {"TX: S9030000FC", "RX: ACK"}).error;
     }},
    {"DSP package", qdeck::kDspPackageName,
     [](const std::string& folder) {
         write_lines(folder + "/../code.mot", srecords());
         write_lines(folder + "/data.mot", srecords());
     },
     [](const std::string& folder, testsupport::FakePrompts& prompts, bool fails) {
         const std::string code = folder + "/../code.mot", data = folder + "/data.mot";
         if (fails)
             prompts.expect_message(platform::PromptAnswer::ok, qdeck::kPackageNotSavedTitle);
         const size_t before = prompts.calls().size();
         qdeck::FlashProgrammer programmer;
         EXPECT_TRUE(programmer.join_dsp_files(code, data)); // programmed all the same
         return said(prompts, before);
     }},
    {"ROM image", "rom.mot",
     [](const std::string& folder) {
         write_lines(folder + "/../boot.mot", {"S00600004844521B", "S20800200001020304CD", "S9030000FC"});
     },
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         const std::string boot = folder + "/../boot.mot";
         rom_image::Builder builder(false);
         if (builder.open(folder + "/rom.mot") != rom_image::Error::none)
             return builder.error();
         EXPECT_EQ(builder.add_file(rom_image::kBootLoader, boot), rom_image::Error::none);
         return builder.finish(false) ? std::string() : builder.error();
     }},
    {"saved log", "site.log", [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return QuorUtils::save_file(folder + "/site.log", "log text\r\n").error;
     }},
    {"CAP audio", "cap_eng_audio.raw",
     [](const std::string& folder) { write_file(folder + "/../eas_audio.raw", std::string(32000, 'a')); },
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         const std::string raw = folder + "/../eas_audio.raw";
         return QuorUtils::copy_file_safely(raw, folder + "/cap_eng_audio.raw").error;
     }},
    {"site file copy", "site.cfg", [](const std::string& folder) { write_file(folder + "/../from.cfg", "new site"); },
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         const std::string from = folder + "/../from.cfg";
         return qdeck::copy_file_over(from, folder + "/site.cfg") ? std::string() : std::string("failed");
     }},
};

// What lies where the writer writes, and what must come of it.
struct Case {
    const char* label;
    std::function<void(const std::string& out, const std::string& outside)> plant;
    std::optional<FileOp> fault; // a file operation that fails
    int fault_errno = 0;
    const char* reason; // in the failure said; nullptr: the save succeeds
};

const Case kCases[] = {
    {"plain old file", [](const std::string& out, const std::string&) { write_file(out, "old"); }, {}, 0, nullptr},
    {"link at the output leading outside",
     [](const std::string& out, const std::string& outside) { fs::create_symlink(outside, out); }, {}, 0,
     "outside the data folder"},
    {"links at the fixed temporary names",
     [](const std::string& out, const std::string& outside) {
         write_file(out, "old");
         for (const char* suffix : {".new", ".building", ".tmp"})
             fs::create_symlink(outside, out + suffix);
     },
     {}, 0, nullptr},
    {"FIFO at the output", [](const std::string& out, const std::string&) { ::mkfifo(out.c_str(), 0600); }, {}, 0,
     "not a regular file"},
    {"read-only file system", [](const std::string& out, const std::string&) { write_file(out, "old"); },
     FileOp::open_write, EROFS, "Read-only file system"},
    {"full file system", [](const std::string& out, const std::string&) { write_file(out, "old"); }, FileOp::write,
     ENOSPC, "No space left on device"},
    {"flush fails", [](const std::string& out, const std::string&) { write_file(out, "old"); }, FileOp::fsync, EIO,
     "Input/output error"},
    {"rename fails", [](const std::string& out, const std::string&) { write_file(out, "old"); }, FileOp::rename,
     EXDEV, "Invalid cross-device link"},
};

class FileWriters : public ::testing::TestWithParam<std::tuple<int, int>> {
public:
    FileWriters() { testsupport::qt_app(); }
    testsupport::TempDataFolder outside_home; // first: the data folder below is the program's
    testsupport::TempDataFolder home;
    testsupport::FakePrompts prompts;
};

TEST_P(FileWriters, NothingOutsideChangesAndTheOldOutputStaysWhole)
{
    const Writer& writer = kWriters[std::get<0>(GetParam())];
    const Case& c = kCases[std::get<1>(GetParam())];
    const std::string folder = home.file("out");
    fs::create_directories(folder);
    const std::string out = folder + "/" + writer.name;
    const std::string outside = outside_home.file("precious");
    write_file(outside, "precious");
    writer.prepare(folder);
    c.plant(out, outside);
    const auto before = fs::symlink_status(out).type();
    const std::string old = before == fs::file_type::regular ? read_file(out) : std::string();

    std::string error;
    const auto started = std::chrono::steady_clock::now();
    {
        std::optional<QuorUtils::ScopedFileFaults> faults;
        if (c.fault) {
            const FileOp op = *c.fault;
            const int err = c.fault_errno;
            faults.emplace([op, err](FileOp o) { return o == op ? err : 0; });
        }
        error = writer.write(folder, prompts, c.reason != nullptr);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "a FIFO must not block";

    EXPECT_EQ(read_file(outside), "precious");
    for (const char* suffix : {".new", ".building", ".tmp"}) {
        if (fs::is_symlink(out + suffix)) {
            EXPECT_EQ(fs::read_symlink(out + suffix), outside) << suffix;
        }
    }
    if (c.reason) {
        EXPECT_FALSE(error.empty());
        if (error != "failed") { // the site copy says nothing itself: its callers do
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
        EXPECT_EQ(fs::symlink_status(out).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(read_file(out), old);
        }
    } else {
        EXPECT_EQ(error, "");
        EXPECT_EQ(fs::symlink_status(out).type(), fs::file_type::regular);
        EXPECT_NE(read_file(out), "old");
    }
    // No temporary is left behind.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string entry_name = entry.path().filename().string();
        EXPECT_TRUE(entry_name == writer.name || entry_name == "data.mot" || fs::is_symlink(entry.path()))
            << entry_name;
    }
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    std::string name = std::string(kWriters[std::get<0>(info.param)].label) + "_" + kCases[std::get<1>(info.param)].label;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FileWriters,
                         ::testing::Combine(::testing::Range(0, int(std::size(kWriters))),
                                            ::testing::Range(0, int(std::size(kCases)))),
                         case_name);

} // namespace
