#include "util/quor_utils_file.h"

#include "util/quor_utils_file_copy.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuorUtils {

namespace {

std::atomic<const FileFaultHook*> fault_hook{nullptr};

// The errno value a test wants `op` to fail with, or 0.
int injected_fault(FileOp op)
{
    const FileFaultHook* hook = fault_hook.load();
    return hook && *hook ? (*hook)(op) : 0;
}

// Closes a descriptor on a failure path without losing the errno that explains it.
void close_keeping_errno(int fd)
{
    const int err = errno;
    ::close(fd);
    errno = err;
}

// Lock failures that mean "this file system has no locks": the I/O goes ahead.
bool locks_unsupported(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

// Holds an open-file-description byte-range lock over [start, start + length).
class RangeLock {
public:
    RangeLock(int fd, int64_t start, int64_t length, bool write) : fd_(fd), start_(start), length_(length)
    {
        struct flock fl {};
        fl.l_type = short(write ? F_WRLCK : F_RDLCK);
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
            held_ = true;
        else
            ok_ = locks_unsupported(errno);
    }
    ~RangeLock()
    {
        if (!held_)
            return;
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start_;
        fl.l_len = length_;
        fcntl(fd_, F_OFD_SETLK, &fl);
    }
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    int64_t start_, length_;
    bool held_ = false;
    bool ok_ = true;
};

int whence_of(int origin)
{
    switch (origin) {
    case from_start: return SEEK_SET;
    case from_current: return SEEK_CUR;
    case from_end: return SEEK_END;
    default: return -1;
    }
}

// Moves to origin + offset; the absolute position or -1.
int64_t seek(FileHandle h, int64_t offset, int origin)
{
    const int whence = whence_of(origin);
    if (!h || whence < 0)
        return -1;
    const off_t pos = lseek(h.fd, off_t(offset), whence);
    return pos < 0 ? -1 : int64_t(pos);
}

uint32_t dos_date_time(time_t t)
{
    struct tm lt {};
    localtime_r(&t, &lt);
    if (lt.tm_year < 80) // DOS dates start in 1980
        return (1u << 5 | 1u) << 16;
    const uint32_t date = uint32_t(lt.tm_year - 80) << 9 | uint32_t(lt.tm_mon + 1) << 5 | uint32_t(lt.tm_mday);
    const uint32_t time = uint32_t(lt.tm_hour) << 11 | uint32_t(lt.tm_min) << 5 | uint32_t(lt.tm_sec / 2);
    return date << 16 | time;
}

} // namespace

namespace {

// Refuses what is not a regular file, then puts the descriptor back in
// blocking mode (it was opened non-blocking so that a FIFO cannot hang the
// open) and takes the sharing lock.
FileHandle finish_open(int fd, int share)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close_keeping_errno(fd);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        return {};
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close_keeping_errno(fd);
        return {};
    }
    // Sharing: "none" keeps every other opener out, "read" lets readers share.
    if (share != share_read_write) {
        const int op = (share == share_none ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (flock(fd, op) != 0 && !locks_unsupported(errno)) {
            close_keeping_errno(fd);
            return {};
        }
    }
    return FileHandle{fd};
}

} // namespace

FileHandle file_open(const std::string& name, int access, int share)
{
    if (name.empty() || (access != access_read && access != access_read_write) || share < 0 || share > 2) {
        errno = EINVAL;
        return {};
    }
    if (access == access_read_write) {
        if (const int err = injected_fault(FileOp::open_write)) {
            errno = err;
            return {};
        }
    }
    const int flags = (access == access_read ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(name.c_str(), flags, 0600);
    if (fd < 0)
        return {};
    return finish_open(fd, share);
}

namespace {

FileHandle open_for_writing(const std::string& name, int flags, int share, unsigned mode)
{
    if (name.empty() || share < 0 || share > 2) {
        errno = EINVAL;
        return {};
    }
    if (const int err = injected_fault(FileOp::open_write)) {
        errno = err;
        return {};
    }
    const int fd = ::open(name.c_str(), flags | O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode & 07777);
    if (fd < 0)
        return {};
    return finish_open(fd, share);
}

} // namespace

FileHandle file_create_new(const std::string& name, unsigned mode)
{
    return open_for_writing(name, O_EXCL, share_none, mode);
}

FileHandle file_open_no_link(const std::string& name, int share, unsigned mode)
{
    return open_for_writing(name, 0, share, mode);
}

bool file_close(FileHandle& h)
{
    if (!h) {
        h = {};
        return true;
    }
    const int fd = h.fd;
    h = {};
    int err = 0;
    // Only what was opened for writing needs the flush.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        err = injected_fault(FileOp::fsync);
        if (!err && fsync(fd) != 0)
            err = errno;
    }
    if (const int injected = injected_fault(FileOp::close)) {
        ::close(fd);
        err = err ? err : injected;
    } else if (::close(fd) != 0 && errno != EINTR) {
        // EINTR: the descriptor is gone on Linux and the data went with the flush.
        err = err ? err : errno;
    }
    errno = err;
    return err == 0;
}

int64_t file_size(FileHandle h)
{
    struct stat st {};
    if (!h || fstat(h.fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

int64_t file_truncate(FileHandle h, int64_t offset, int origin)
{
    if (const int err = injected_fault(FileOp::truncate)) {
        errno = err;
        return -1;
    }
    const int64_t pos = seek(h, offset, origin);
    if (pos < 0 || ftruncate(h.fd, off_t(pos)) != 0)
        return -1;
    return pos;
}

bool file_write(FileHandle h, std::span<const uint8_t> data, int64_t offset, int origin)
{
    if (data.empty())
        return false;
    const int64_t pos = seek(h, offset, origin);
    if (pos < 0)
        return false;
    RangeLock lock(h.fd, pos, int64_t(data.size()), true);
    if (!lock.ok())
        return false;
    if (const int err = injected_fault(FileOp::write)) {
        errno = err;
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(h.fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool file_write_string(FileHandle h, std::string_view text, int64_t offset, int origin)
{
    return file_write(h, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), offset, origin);
}

int64_t file_read(FileHandle h, std::span<uint8_t> buffer, int64_t offset, int origin)
{
    if (const int err = injected_fault(FileOp::read)) {
        errno = err;
        return -1;
    }
    const int64_t size = file_size(h);
    if (size <= 0 || buffer.empty() || whence_of(origin) < 0)
        return -1;
    if ((origin == from_start && offset < 0) || (origin == from_end && offset > 0))
        return -1;
    if ((offset < 0 ? -offset : offset) > size)
        return -1;
    const int64_t pos = seek(h, offset, origin);
    if (pos < 0)
        return -1;
    RangeLock lock(h.fd, pos, int64_t(buffer.size()), false);
    if (!lock.ok())
        return -1;
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(h.fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done == 0 ? -1 : int64_t(done);
}

std::string file_read_string(FileHandle h, int64_t length, int64_t offset, int origin)
{
    if (length < 0)
        return {};
    if (length == 0)
        length = file_size(h);
    if (length <= 0)
        return {};
    std::string text(size_t(length), '\0');
    const int64_t n = file_read(h, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), offset, origin);
    if (n <= 0)
        return {};
    text.resize(size_t(n));
    return text;
}

int64_t file_age(const std::string& name)
{
    struct stat st {};
    if (name.empty() || stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return int64_t(dos_date_time(st.st_mtime));
}

bool file_exists(const std::string& name) { return file_age(name) != -1; }

bool directory_exists(const std::string& name)
{
    struct stat st {};
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_rename(const std::string& from, const std::string& to)
{
    if (const int err = injected_fault(FileOp::rename)) {
        errno = err;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

size_t name_limit(const std::string& folder)
{
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

// Renames without replacing anything at `to`; false (errno EEXIST) when it exists.
bool rename_no_replace(const std::string& from, const std::string& to)
{
    if (const int err = injected_fault(FileOp::rename)) {
        errno = err;
        return false;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: check, then rename.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

std::string sibling_name(const std::string& path, const std::string& suffix)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t limit = name_limit(folder);
    if (base.size() + suffix.size() <= limit)
        return path + suffix;
    // FNV-1a of the whole name keeps two long names that share a start apart.
    uint32_t hash = 2166136261u;
    for (unsigned char c : base)
        hash = (hash ^ c) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "~%08x", hash);
    const size_t keep = limit > suffix.size() + 9 ? limit - suffix.size() - 9 : 0;
    return folder + base.substr(0, keep) + tag + suffix;
}

namespace {

// The name of the `index`th file aside in the series of `name` and `suffix`.
std::string aside_name(const std::string& name, std::string_view suffix, int index)
{
    // GCC 12 takes the inlined insert of a literal in front of a string for an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    return sibling_name(name, std::string(suffix) + (index ? "." + std::to_string(index) : std::string()));
#pragma GCC diagnostic pop
}

constexpr int kAsideNames = 1000;

// A second name for a file, never replacing anything.
bool link_no_replace(const std::string& from, const std::string& to)
{
    if (const int err = injected_fault(FileOp::link)) {
        errno = err;
        return false;
    }
    return ::link(from.c_str(), to.c_str()) == 0;
}

// File systems that keep no second names.
bool links_unsupported(int err) { return err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == ENOSYS; }

// Copies the whole of `from` into the new file `to`; false (errno set, `to` removed) on any failure.
bool copy_new(const std::string& from, const std::string& to, int64_t size)
{
    FileHandle out = file_create_new(to);
    if (!out)
        return false;
    FileHandle in = file_open(from, access_read, share_read_write);
    bool ok = bool(in) && (size == 0 || file_copy_range(in, out, size) == size);
    int err = ok ? 0 : (errno ? errno : EIO);
    file_close(in);
    if (!file_close(out) && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(to.c_str());
        errno = err;
    }
    return ok;
}

} // namespace

std::string file_move_aside(const std::string& name, std::string_view suffix)
{
    for (int i = 0; i < kAsideNames; ++i) {
        const std::string target = aside_name(name, suffix, i);
        if (rename_no_replace(name, target)) {
            chmod(target.c_str(), 0600); // it may hold PINs; a failure leaves it as it was
            return target;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::string file_keep_aside(const std::string& name, std::string_view suffix)
{
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0)
        return {};
    // What is not a regular file (a FIFO, a folder) can be neither linked nor
    // copied, and holds nothing a save could lose: it is moved.
    if (!S_ISREG(st.st_mode))
        return file_move_aside(name, suffix);
    // It may hold PINs: what is kept aside is private.
    bool link_it = (st.st_mode & 077) == 0;
    for (int i = 0; i < kAsideNames; ++i) {
        const std::string target = aside_name(name, suffix, i);
        if (link_it) {
            if (link_no_replace(name, target))
                return target;
            if (errno == EEXIST)
                continue;
            if (!links_unsupported(errno))
                return {};
            link_it = false;
        }
        if (copy_new(name, target, int64_t(st.st_size)))
            return target;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

ScopedFileFaults::ScopedFileFaults(FileFaultHook hook) : hook_(std::move(hook)), previous_(fault_hook.load())
{
    fault_hook.store(&hook_);
}

ScopedFileFaults::~ScopedFileFaults() { fault_hook.store(previous_); }

} // namespace QuorUtils
