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

constexpr const char* kLinkOutside = "it is a link to a file outside the data folder";
constexpr const char* kNotRegular = "it is not a regular file";
constexpr int kTemporaryTries = 100;

std::string failure(const std::string& name, const char* reason) { return "Cannot save " + name + ": " + reason; }

// A name beside `target` that nothing holds yet, created new and open.
FileHandle create_temporary(const std::string& target, std::string& temporary)
{
    static std::atomic<uint32_t> serial{0};
    for (int i = 0; i < kTemporaryTries; ++i) {
        char tag[32];
        std::snprintf(tag, sizeof tag, ".new%x.%x", unsigned(::getpid()), unsigned(serial.fetch_add(1)));
        temporary = sibling_name(target, tag);
        FileHandle h = file_create_new(temporary);
        if (h || errno != EEXIST)
            return h;
    }
    errno = EEXIST;
    return {};
}

} // namespace

void sync_folder_of(const std::string& path)
{
    const auto folder = std::filesystem::path(path).parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // the rename is durable; a failure here changes nothing already done
        ::close(fd);
    }
}

std::string save_error_text(const std::string& name, int err)
{
    if (err == ENODEV || err == EISDIR)
        return failure(name, kNotRegular);
    return failure(name, std::strerror(err));
}

std::string write_refusal(const std::string& name)
{
    if (name.empty())
        return failure(name, std::strerror(ENOENT));
    if (platform::links_outside_data_folder(name))
        return failure(name, kLinkOutside);
    struct stat st {};
    if (lstat(platform::link_target(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return failure(name, kNotRegular);
    return {};
}

SaveResult save_file(const std::string& name, const std::function<bool(FileHandle)>& fill)
{
    SaveResult result;
    result.error = write_refusal(name);
    if (!result.error.empty())
        return result;
    const std::string target = platform::link_target(name);
    std::string temporary;
    FileHandle out = create_temporary(target, temporary);
    if (!out) {
        result.error = save_error_text(name, errno);
        return result;
    }
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(out.fd, old.st_mode & 07777); // the new file keeps the old one's permissions
    errno = 0;
    bool ok = fill(out);
    int err = ok ? 0 : (errno ? errno : EIO);
    if (!file_close(out) && ok) {
        ok = false;
        err = errno ? errno : EIO;
    }
    if (ok && !file_rename(temporary, target)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        result.error = save_error_text(name, err);
        return result;
    }
    sync_folder_of(target);
    result.ok = true;
    return result;
}

SaveResult save_file(const std::string& name, std::string_view data)
{
    return save_file(name, [data](FileHandle h) { return data.empty() || file_write_string(h, data, 0, from_start); });
}

SaveResult copy_file_safely(const std::string& from, const std::string& to)
{
    ScopedFile source(file_open(from, access_read, share_read));
    if (!source) {
        SaveResult failed;
        failed.error = "Cannot read " + from + ": " + std::strerror(errno);
        return failed;
    }
    return save_file(to, [&](FileHandle out) {
        const int64_t size = file_size(source.get());
        if (size < 0)
            return false;
        std::vector<uint8_t> piece(65536);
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

} // namespace QuorUtils
