#pragma once
// The one writer of whole files: a new file is built beside the output and
// put in its place only when it is complete, so that a failed save leaves the
// old output whole, and nothing is ever written through a link or into a FIFO
// or device that lies where the temporary or the output should be.

#include "util/quor_utils_file.h"

#include <functional>
#include <string>
#include <string_view>

namespace QuorUtils {

// How a save ended; `error` says why it failed, for the operator.
struct SaveResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Why `name` may not be written, or "" when it may: a link to a file outside
// the data folder is refused, a link inside it stands for its target, and the
// target must be a regular file when it exists.
std::string write_refusal(const std::string& name);

// Writes the whole file `name` through `fill`, which gets a freshly created
// temporary beside the target (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600 or the old
// file's) and returns whether it wrote everything. The temporary is flushed to
// the disk and renamed over the target; on any failure it is removed and the
// target stays as it was.
SaveResult save_file(const std::string& name, const std::function<bool(FileHandle)>& fill);
SaveResult save_file(const std::string& name, std::string_view data);

// Copies the file `from` as a whole-file save of `to`; a source that cannot be
// read fails the copy and leaves `to` as it was.
SaveResult copy_file_safely(const std::string& from, const std::string& to);

// Makes a rename in the folder of `path` durable; a failure changes nothing already done.
void sync_folder_of(const std::string& path);

// The error text of a failed save of `name` for errno `err`.
std::string save_error_text(const std::string& name, int err);

} // namespace QuorUtils
