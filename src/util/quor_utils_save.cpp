/*
 * Whole-file saves and appends, with the target resolved from the name and from who chose it.
 * write_target turns a name into a path or a refusal, following or refusing links by the Named
 * kind and rejecting anything that is not a regular file. save_with_mode creates a uniquely named
 * temporary, gives it the old file's permissions, lets the caller's fill write it, closes it,
 * renames it over the target and syncs the folder. At every failure it removes the temporary.
 * copy_file_safely and the save_file overloads go through save_with_mode; open_for_append uses the
 * same resolution but writes in place.
 */
#include "util/quor_utils_save.h"

#include "platform/data_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QuorUtils {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLinkOutside = "it is a link to a file outside the data folder";
constexpr const char* kProgramNameLink = "it is a link, and a file the program names is never written through one";
constexpr const char* kNotRegular = "it is not a regular file";
// After 100 names that already exist, create_temporary gives up with EEXIST.
constexpr int kTemporaryTries = 100;
// A chain of more than 40 links is treated as a loop and ends with ELOOP.
constexpr int kMostLinks = 40; // as the system's own limit on a path
constexpr unsigned kUsualMode = 0666; // less the umask
constexpr unsigned kPrivateMode = 0600;

// Every refusal and error text has the form "Cannot save <name>: <reason>".
std::string failure(const std::string& name, const char* reason) { return "Cannot save " + name + ": " + reason; }

// lstat examines the link itself, not its target. A name that does not exist is no link.
bool is_link(const std::string& name)
{
    struct stat st {};
    return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The name a chain of links at `name` ends in, each read from its own folder;
// a name that is no link is its own end. "" (errno set) on a loop.
std::string end_of_links(std::string name)
{
    // Each round resolves one link. A relative target is taken from the link's own folder, so
    // "d/a" pointing to "b" continues at "d/b".
    for (int i = 0; i < kMostLinks; ++i) {
        if (!is_link(name))
            return name;
        std::error_code ec;
        const fs::path to = fs::read_symlink(name, ec);
        // An unreadable link passes its error through errno, and the empty result tells the caller
        // to read it.
        if (ec) {
            errno = ec.value();
            return {};
        }
        name = to.is_absolute() ? to.string() : (fs::path(name).parent_path() / to).string();
    }
    errno = ELOOP;
    return {};
}

// A name beside `target` that nothing holds yet, created new and open.
FileHandle create_temporary(const std::string& target, unsigned mode, std::string& temporary)
{
    // The serial is shared by every call in the process and the pid separates processes, so
    // concurrent saves try different names.
    static std::atomic<uint32_t> serial{0};
    for (int i = 0; i < kTemporaryTries; ++i) {
        char tag[32];
        // The tag is the pid and the serial in hex. Pid 255 with serial 10 gives ".newff.a".
        std::snprintf(tag, sizeof tag, ".new%x.%x", unsigned(::getpid()), unsigned(serial.fetch_add(1)));
        temporary = sibling_name(target, tag);
        FileHandle h = file_create_new(temporary, mode);
        // Only a name collision is retried. Any other failure returns at once with errno kept, for
        // save_error_text.
        if (h || errno != EEXIST)
            return h;
    }
    errno = EEXIST;
    return {};
}

// The mode a new file of this kind is created with (the umask applies).
unsigned new_file_mode(Named who, unsigned wanted) { return who == Named::site_file ? kPrivateMode : wanted; }

// The order matters: the target is resolved, the temporary is filled and closed, and only then is
// it renamed over the target. The target is touched only by that rename.
SaveResult save_with_mode(const std::string& name, Named who, unsigned mode,
                          const std::function<bool(FileHandle)>& fill)
{
    SaveResult result;
    const WriteTarget target = write_target(name, who);
    if (!target.refusal.empty()) {
        result.error = target.refusal;
        return result;
    }
    std::string temporary;
    FileHandle out = create_temporary(target.path, new_file_mode(who, mode), temporary);
    if (!out) {
        result.error = save_error_text(name, errno);
        return result;
    }
    struct stat old {};
    // Only an existing regular file passes on its mode. The mask 07777 keeps the set-id and sticky
    // bits too. A failed fchmod leaves the creation mode.
    if (stat(target.path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(out.fd, old.st_mode & 07777); // the new file keeps the old one's permissions
    // errno is cleared so that a fill which returns false without setting errno is reported as
    // EIO, not as a stale error.
    errno = 0;
    bool ok = false;
    // If fill throws, the temporary is closed and removed and the exception travels on with the
    // target untouched.
    try {
        ok = fill(out);
    } catch (...) {
        file_close(out);
        ::unlink(temporary.c_str());
        throw;
    }
    int err = ok ? 0 : (errno ? errno : EIO);
    // A failed close also fails a save that fill reported as complete. When fill had already
    // failed, its own error is kept.
    if (!file_close(out) && ok) {
        ok = false;
        err = errno ? errno : EIO;
    }
    // A rename replaces whatever stands at the name, a link too: never its target.
    if (ok && !file_rename(temporary, target.path)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        result.error = save_error_text(name, err);
        return result;
    }
    // The folder is synced only after a successful rename, so that the new name entry reaches the
    // disk.
    sync_folder_of(target.path);
    result.ok = true;
    return result;
}

} // namespace

void sync_folder_of(const std::string& path)
{
    const auto folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part, so the current folder is synced.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // the rename is durable; a failure here changes nothing already done
        ::close(fd);
    }
}

std::string save_error_text(const std::string& name, int err)
{
    // ENODEV and EISDIR mean a device or folder stands at the name; they get the "not a regular
    // file" text instead of the system message.
    if (err == ENODEV || err == EISDIR)
        return failure(name, kNotRegular);
    return failure(name, std::strerror(err));
}

WriteTarget write_target(const std::string& name, Named who)
{
    WriteTarget t;
    // An empty name is refused up front with the text for ENOENT.
    if (name.empty()) {
        t.refusal = failure(name, std::strerror(ENOENT));
        return t;
    }
    switch (who) {
    case Named::by_program:
        // Any link is refused here, a dangling one included, because is_link does not look at the
        // target.
        if (is_link(name)) {
            t.refusal = failure(name, kProgramNameLink);
            return t;
        }
        t.path = name;
        break;
    case Named::by_operator:
        // The end of the link chain is written. A loop or an unreadable link becomes a refusal
        // carrying that errno.
        t.path = end_of_links(name);
        if (t.path.empty()) {
            t.refusal = save_error_text(name, errno);
            return t;
        }
        break;
    case Named::site_file:
        if (platform::links_outside_data_folder(name)) {
            t.refusal = failure(name, kLinkOutside);
            return t;
        }
        t.path = platform::link_target(name); // a dangling link is replaced by the file
        break;
    }
    struct stat st {};
    // The resolved path is checked without following it. A missing path passes, and a new file
    // will be created. A FIFO, socket, device or folder is refused and the path is cleared.
    if (lstat(t.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        t.refusal = failure(name, kNotRegular);
        t.path.clear();
    }
    return t;
}

SaveResult save_file(const std::string& name, Named who, const std::function<bool(FileHandle)>& fill)
{
    return save_with_mode(name, who, kUsualMode, fill);
}

SaveResult save_file(const std::string& name, Named who, std::string_view data)
{
    // Empty data writes nothing, and fill still reports success, so the result is an empty file.
    return save_file(name, who,
                     [data](FileHandle h) { return data.empty() || file_write_string(h, data, 0, from_start); });
}

SaveResult copy_file_safely(const std::string& from, const std::string& to, Named who)
{
    // The source is opened and examined before any temporary exists, so an unreadable source
    // leaves `to` untouched. Its mode comes from this open handle.
    ScopedFile source(file_open(from, access_read, share_read));
    struct stat st {};
    if (!source || fstat(source.get().fd, &st) != 0) {
        SaveResult failed;
        failed.error = "Cannot read " + from + ": " + std::strerror(errno);
        return failed;
    }
    // The mask 0777 drops the set-id and sticky bits from the mode a new `to` gets. An existing
    // `to` keeps its own mode through save_with_mode.
    return save_with_mode(to, who, st.st_mode & 0777, [&](FileHandle out) {
        const int64_t size = file_size(source.get());
        if (size < 0)
            return false;
        std::vector<uint8_t> piece(65536);
        // Pieces of 64 KiB are read at explicit offsets. A 150000-byte source goes as 65536, 65536
        // and 18928 bytes. A read of zero or less, such as from a source that shrank, fails the
        // copy.
        for (int64_t at = 0; at < size;) {
            const size_t want = size_t(std::min<int64_t>(int64_t(piece.size()), size - at));
            const int64_t n = file_read(source.get(), std::span(piece).first(want), at, from_start);
            if (n <= 0 || !file_write(out, std::span(piece).first(size_t(n)), at, from_start))
                return false;
            at += n;
        }
        return true;
    });
}

FileHandle open_for_append(const std::string& name, Named who, std::string& refusal)
{
    const WriteTarget target = write_target(name, who);
    refusal = target.refusal;
    if (!refusal.empty())
        return {};
    // Unlike a save, this writes into the file itself with no temporary. The mode only matters
    // when the file is created.
    return file_open_no_link(target.path, share_read, new_file_mode(who, kUsualMode));
}

} // namespace QuorUtils
