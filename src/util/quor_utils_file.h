#pragma once
// File access of the whole program: open, read and write at a position with a
// byte-range lock held across the transfer, size, truncate, and file tests.
// No routine raises: each reports failure through its result.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace QuorUtils {

// An open file. The "no file" value is -1, never descriptor 0.
struct FileHandle {
    int fd = -1;
    explicit operator bool() const { return fd >= 0; }
    bool operator==(const FileHandle&) const = default;
};

enum Origin : int { from_start = 0, from_current = 1, from_end = 2 };
enum Access : int { access_read = 0, access_read_write = 1 };
enum Share : int { share_none = 0, share_read = 1, share_read_write = 2 };

// Opens `name`; read-write access creates the file (mode 0600) when absent,
// read access never creates. Only a regular file is opened, and a FIFO or a
// device never blocks the call. Returns the no-file value on failure, with
// errno saying why (EWOULDBLOCK: held by another program, ENODEV or EISDIR:
// not a regular file).
FileHandle file_open(const std::string& name, int access, int share);
// Creates a file that must not exist yet (`mode` less the umask, no link
// followed), open for reading and writing; the no-file value (errno set) on failure.
FileHandle file_create_new(const std::string& name, unsigned mode = 0600);
// Opens `name` for reading and writing, creating it (`mode` less the umask)
// when absent, never through a link at the name; otherwise as file_open.
FileHandle file_open_no_link(const std::string& name, int share, unsigned mode);
// Flushes to the disk and closes; the handle becomes the no-file value. False
// (errno set) when the flush or the close failed: what was written may be lost.
bool file_close(FileHandle& h);
int64_t file_size(FileHandle h);                               // -1 for no file
int64_t file_truncate(FileHandle h, int64_t offset, int origin); // new end or -1
// Writes every byte of `data` at origin + offset; false unless all were written.
bool file_write(FileHandle h, std::span<const uint8_t> data, int64_t offset, int origin);
bool file_write_string(FileHandle h, std::string_view text, int64_t offset, int origin);
// Reads up to buffer.size() bytes at origin + offset; bytes read, or -1.
int64_t file_read(FileHandle h, std::span<uint8_t> buffer, int64_t offset, int origin);
// Reads `length` bytes (0 = the file size) into a text; empty when nothing was read.
std::string file_read_string(FileHandle h, int64_t length, int64_t offset, int origin);

// Local time of the last write as DOS date (high 16 bits) and time (low 16), or -1
// when the name is absent or a folder. A date before 1980 clamps to 1980-01-01.
int64_t file_age(const std::string& name);
bool file_exists(const std::string& name);      // anything but a folder, from stat
bool directory_exists(const std::string& name);

// Renames `from` over `to`; false (errno set) on failure.
bool file_rename(const std::string& from, const std::string& to);
// `path` with `suffix` added to its file name, cut so that the name still fits
// the folder's limit (a cut name keeps a hash of the whole one).
std::string sibling_name(const std::string& path, const std::string& suffix);
// Renames a file aside ("<name><suffix>", then "<name><suffix>.1", ...) without ever
// replacing an earlier one, and makes it private (0600); the new name, or ""
// when it could not be moved.
std::string file_move_aside(const std::string& name, std::string_view suffix = ".bad");
// Keeps a file aside under the first free name of the same series while it
// stays at its own name: a second link to it when it is private already, else
// a private copy (so `name` keeps its mode). Anything but a regular file is
// moved aside. Returns the name aside, or "" (errno set) when nothing could be
// kept; a copy that failed is removed.
std::string file_keep_aside(const std::string& name, std::string_view suffix = ".bad");

// Test seam: a hook that can make file operations fail. It sees each operation
// before it runs and returns 0 to let it run, or the errno value it fails with.
enum class FileOp { open_write, write, fsync, close, rename, read, truncate, link };
using FileFaultHook = std::function<int(FileOp)>;
class ScopedFileFaults {
public:
    explicit ScopedFileFaults(FileFaultHook hook);
    ~ScopedFileFaults();
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

private:
    FileFaultHook hook_;
    const FileFaultHook* previous_;
};

// Closes a handle at the end of a scope.
class ScopedFile {
public:
    explicit ScopedFile(FileHandle h) : h_(h) {}
    ~ScopedFile() { file_close(h_); }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    FileHandle get() const { return h_; }
    explicit operator bool() const { return bool(h_); }

private:
    FileHandle h_;
};

} // namespace QuorUtils
