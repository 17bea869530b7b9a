#pragma once
// Helpers shared by the fuzz targets: reading small choices off the front of
// the input, padding a reply to the size a decoder asks for, and a site file
// built around one section.

#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : rest_(data, size) {}
    uint8_t take()
    {
        if (rest_.empty())
            return 0;
        const uint8_t v = rest_[0];
        rest_ = rest_.subspan(1);
        return v;
    }
    std::span<const uint8_t> rest() const { return rest_; }

private:
    std::span<const uint8_t> rest_;
};

// The bytes, zero-filled (or cut) to `size`: lets short inputs reach the decoders.
inline std::vector<uint8_t> padded(std::span<const uint8_t> bytes, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    for (size_t i = 0; i < size && i < bytes.size(); ++i)
        out[i] = bytes[i];
    return out;
}

// Removes `dir` once this process has ended, however it ends: libFuzzer leaves
// by _Exit on a crash, a time-out or an interrupt, past every destructor. A
// small process of its own session (so that a signal to the group spares it)
// waits for the end of a pipe that only this process holds.
inline void remove_when_gone(const std::string& dir)
{
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        return;
    const pid_t watcher = fork();
    if (watcher == 0) {
        setsid();
        close(alive[1]);
        char c;
        while (read(alive[0], &c, 1) < 0 && errno == EINTR) {
        }
        const char* argv[] = {"rm", "-rf", "--", dir.c_str(), nullptr};
        execv("/bin/rm", const_cast<char* const*>(argv));
        _exit(127);
    }
    close(alive[0]);
    if (watcher < 0)
        close(alive[1]);
}

// A folder of this process for the files a target writes; emptied by
// clear_scratch() after each input, so files moved aside do not pile up.
// Memory-backed when the system has it: the saves under test flush every file.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code ec;
        const auto base = std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quordeck_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
        remove_when_gone(pattern);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& scratch_dir()
{
    static const ScratchFolder folder;
    return folder.path();
}

inline void clear_scratch()
{
    for (const auto& entry : std::filesystem::directory_iterator(scratch_dir()))
        std::filesystem::remove_all(entry.path());
}

inline void write_file(const std::filesystem::path& path, std::span<const uint8_t> data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// In one read: byte by byte through a stream, the instrumented library code
// took most of a target's time.
inline std::vector<uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(f ? size_t(f.tellg()) : 0);
    f.seekg(0);
    f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Writes a site file holding one section of `id` with the given version and
// data, and opens it; the context stays closed when the file cannot be made.
inline std::string site_file_with(const SectionId& id, uint32_t version, std::span<const uint8_t> data,
                                  qcall_config_file::tConfigFileContext& ctx)
{
    const std::string name = (scratch_dir() / "one_section.cfg").string();
    {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        const auto header = qcall_config_file::header_template();
        f.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        const uint32_t section[4] = {id.magic_a, id.magic_b, version, uint32_t(data.size())};
        f.write(reinterpret_cast<const char*>(section), sizeof section);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    qcall_config_file::open_for_update(name, ctx);
    return name;
}

inline void remove_site_file(const std::string& name, qcall_config_file::tConfigFileContext& ctx)
{
    qcall_config_file::close(ctx);
    std::remove(name.c_str());
    clear_scratch();
}

} // namespace fuzz
