// Every writer of a whole file against what may lie where it writes: links at
// the output, at its folder and at the names temporaries used to have, a
// FIFO, a folder, a file system that refuses writing, one that is full, a
// flush that fails. Who named the output decides where a link there is
// followed; nothing else is written, a failure is said, the old output stays
// whole, and the file gets the mode the operator expects.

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
using QuorUtils::Named;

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

unsigned mode_of(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// One writer: `write` writes the output that lies at `out` (a name it may not
// choose: it is told which folder, and its output's name is `name`). It
// returns the failure it reported, "" when it saved. `prompts` takes the boxes.
struct Writer {
    const char* label;
    Named who;     // who names its output
    const char* name; // the output's file name in the output folder
    const char* source; // a copy's source beside the output folder, nullptr for none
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
    {"FIPS county source", Named::by_program, fips_source::kCountyFile, nullptr, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return fips_source::write_fips_source(folder).error;
     }},
    {"FIPS state source", Named::by_program, fips_source::kStateFile, nullptr, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return fips_source::write_fips_states_source(folder).error;
     }},
    {"FLASH log", Named::by_program, qdeck::kFlashLogName, nullptr, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return qdeck::save_flash_log(folder, {"TX: S9030000FC", "RX: ACK"}).error;
     }},
    {"DSP package", Named::by_program, qdeck::kDspPackageName, nullptr,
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
    {"ROM image", Named::by_operator, "rom.mot", nullptr,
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
    {"operator's text", Named::by_operator, "site.log", nullptr, [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return QuorUtils::save_file(folder + "/site.log", Named::by_operator, "log text\r\n").error;
     }},
    {"program's copy", Named::by_program, "cap_eng_audio.raw", "eas_audio.raw", [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return QuorUtils::copy_file_safely(folder + "/../eas_audio.raw", folder + "/cap_eng_audio.raw",
                                            Named::by_program)
             .error;
     }},
    {"operator's copy", Named::by_operator, "export.cfg", "from.cfg", [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return qdeck::copy_file_over(folder + "/../from.cfg", folder + "/export.cfg", Named::by_operator)
                    ? std::string()
                    : std::string("failed");
     }},
    {"site file copy", Named::site_file, "site.cfg", "from.cfg", [](const std::string&) {},
     [](const std::string& folder, testsupport::FakePrompts&, bool) {
         return qdeck::copy_file_over(folder + "/../from.cfg", folder + "/site.cfg", Named::site_file)
                    ? std::string()
                    : std::string("failed");
     }},
};

// Where the bytes of a save end up.
enum class Lands { at_the_name, at_the_link_target, nowhere };

constexpr unsigned kTestUmask = 027;
constexpr unsigned kOldMode = 0604;    // an old output's, kept when it is replaced
constexpr unsigned kSourceMode = 0444; // a copy's source's

// What lies where the writer writes (`out`; `outside`: a file outside the data
// folder; `inside`: a site file in it), and what must come of it for each
// kind of name.
struct Case {
    const char* label;
    std::function<void(const std::string& out, const std::string& outside, const std::string& inside)> plant;
    Lands by_program, by_operator, site_file;
    const char* reason = nullptr; // in the failure said
    std::optional<FileOp> fault = {}; // a file operation that fails
    int fault_errno = 0;
    bool folder_is_link = false; // the output folder is a link to a folder outside the data folder
    const char* program_reason = nullptr; // in place of `reason` for a name the program made up

    Lands lands(Named who) const
    {
        return who == Named::by_program ? by_program : who == Named::by_operator ? by_operator : site_file;
    }
};

void old_file(const std::string& out, const std::string&, const std::string&)
{
    write_file(out, "old");
    ::chmod(out.c_str(), kOldMode);
}
void nothing(const std::string&, const std::string&, const std::string&) {}

constexpr Lands kHere = Lands::at_the_name, kThere = Lands::at_the_link_target, kNowhere = Lands::nowhere;

const Case kCases[] = {
    {"plain old file", old_file, kHere, kHere, kHere},
    {"no file yet", nothing, kHere, kHere, kHere},
    {"link at the output leading outside",
     [](const std::string& out, const std::string& outside, const std::string&) { fs::create_symlink(outside, out); },
     kNowhere, kThere, kNowhere, "link"},
    {"link at the output leading to a site file",
     [](const std::string& out, const std::string&, const std::string& inside) { fs::create_symlink(inside, out); },
     kNowhere, kThere, kThere, "link"},
    {"links at the fixed temporary names",
     [](const std::string& out, const std::string& outside, const std::string&) {
         write_file(out, "old");
         for (const char* suffix : {".new", ".building", ".tmp"})
             fs::create_symlink(outside, out + suffix);
     },
     kHere, kHere, kHere},
    {"output folder is a link leading outside", old_file, kHere, kHere, kHere, nullptr, {}, 0, true},
    {"FIFO at the output",
     [](const std::string& out, const std::string&, const std::string&) { ::mkfifo(out.c_str(), 0600); }, kNowhere,
     kNowhere, kNowhere, "not a regular file"},
    {"link at the output leading to a FIFO",
     [](const std::string& out, const std::string&, const std::string& inside) {
         ::mkfifo((inside + ".fifo").c_str(), 0600);
         fs::create_symlink(inside + ".fifo", out);
     },
     kNowhere, kNowhere, kNowhere, "not a regular file", {}, 0, false, "link"},
    {"folder at the output",
     [](const std::string& out, const std::string&, const std::string&) { fs::create_directory(out); }, kNowhere,
     kNowhere, kNowhere, "not a regular file"},
    {"read-only file system", old_file, kNowhere, kNowhere, kNowhere, "Read-only file system", FileOp::open_write,
     EROFS},
    {"full file system", old_file, kNowhere, kNowhere, kNowhere, "No space left on device", FileOp::write, ENOSPC},
    {"flush fails", old_file, kNowhere, kNowhere, kNowhere, "Input/output error", FileOp::fsync, EIO},
    {"rename fails", old_file, kNowhere, kNowhere, kNowhere, "Invalid cross-device link", FileOp::rename, EXDEV},
};

class FileWriters : public ::testing::TestWithParam<std::tuple<int, int>> {
public:
    FileWriters() { testsupport::qt_app(); }
    ~FileWriters() override { ::umask(kept_umask_); }
    testsupport::TempDataFolder outside_home; // first: the data folder below is the program's
    testsupport::TempDataFolder home;
    testsupport::FakePrompts prompts;

private:
    mode_t kept_umask_ = ::umask(kTestUmask);
};

// Every file in `folder` but the output, the inputs and planted links.
std::vector<std::string> strays(const std::string& folder, const Writer& writer)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != writer.name && name != "data.mot" && !fs::is_symlink(entry.path()))
            found.push_back(name);
    }
    return found;
}

TEST_P(FileWriters, WhatIsWrittenGoesWhereItsNamerMeantAndNowhereElse)
{
    const Writer& writer = kWriters[std::get<0>(GetParam())];
    const Case& c = kCases[std::get<1>(GetParam())];
    const Lands lands = c.lands(writer.who);
    const std::string folder = home.file("out");
    if (c.folder_is_link) {
        fs::create_directories(outside_home.file("moved"));
        fs::create_symlink(outside_home.file("moved"), folder);
    } else {
        fs::create_directories(folder);
    }
    const std::string out = folder + "/" + writer.name;
    const std::string outside = outside_home.file("precious");
    const std::string inside = home.file("Configs/site.cfg");
    fs::create_directories(home.file("Configs"));
    write_file(outside, "precious");
    write_file(inside, "site");
    if (writer.source) {
        write_file(folder + "/../" + writer.source, std::string(32000, 'a'));
        ::chmod((folder + "/../" + writer.source).c_str(), kSourceMode);
    }
    writer.prepare(folder);
    c.plant(out, outside, inside);
    const auto before = fs::symlink_status(out).type();
    const std::string old = before == fs::file_type::regular ? read_file(out) : std::string();
    const std::string link_target = before == fs::file_type::symlink ? fs::read_symlink(out).string() : "";
    const unsigned mode_before = mode_of(out); // what the name leads to, if it is there

    std::string error;
    const auto started = std::chrono::steady_clock::now();
    {
        std::optional<QuorUtils::ScopedFileFaults> faults;
        if (c.fault) {
            const FileOp op = *c.fault;
            const int err = c.fault_errno;
            faults.emplace([op, err](FileOp o) { return o == op ? err : 0; });
        }
        error = writer.write(folder, prompts, lands == Lands::nowhere);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "a FIFO must not block";

    // Only where the output's name leads is written.
    const std::string written = lands == Lands::at_the_link_target ? link_target : out;
    if (written != outside) {
        EXPECT_EQ(read_file(outside), "precious");
    }
    if (written != inside) {
        EXPECT_EQ(read_file(inside), "site");
    }
    for (const char* suffix : {".new", ".building", ".tmp"}) {
        if (fs::is_symlink(out + suffix)) {
            EXPECT_EQ(fs::read_symlink(out + suffix), outside) << suffix;
        }
    }
    if (lands == Lands::nowhere) {
        EXPECT_FALSE(error.empty());
        if (error != "failed") { // the site copy says nothing itself: its callers do
            const char* reason = writer.who == Named::by_program && c.program_reason ? c.program_reason : c.reason;
            EXPECT_NE(error.find(reason), std::string::npos) << error;
        }
        EXPECT_EQ(fs::symlink_status(out).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(read_file(out), old);
        }
    } else {
        EXPECT_EQ(error, "");
        EXPECT_EQ(fs::symlink_status(out).type(), before == fs::file_type::symlink ? before : fs::file_type::regular);
        if (before == fs::file_type::symlink) {
            EXPECT_EQ(fs::read_symlink(out).string(), link_target);
        }
        EXPECT_NE(read_file(written), "old");
        EXPECT_NE(read_file(written), "precious");
        EXPECT_NE(read_file(written), "site");
        // A replaced file keeps its mode; a new one gets the usual mode, a
        // copy its source's, a site file stays private.
        const unsigned expected = mode_before              ? mode_before
                                  : writer.who == Named::site_file ? 0600u
                                  : writer.source                  ? kSourceMode & ~kTestUmask
                                                                   : 0666u & ~kTestUmask;
        EXPECT_EQ(mode_of(written), expected) << std::oct << mode_of(written);
    }
    EXPECT_EQ(strays(folder, writer), std::vector<std::string>{}) << "no temporary is left behind";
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
