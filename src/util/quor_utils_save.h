#pragma once
// The one writer of whole files: a new file is built beside the output and
// put in its place only when it is complete, so that a failed save leaves the
// old output whole. Who named the output decides how a link at that name is
// taken; folders on the way are followed whatever their kind (the data folder
// is the user's own and private). A FIFO, a device or a folder at the output
// is never written.

#include "util/quor_utils_file.h"

#include <functional>
#include <string>
#include <string_view>

namespace QuorUtils {

// Who named an output.
enum class Named {
    // The program made the name up (a log, an export, a file beside a chosen
    // one): nobody asked for a link there, so one is refused wherever it leads.
    by_program,
    // The operator typed or picked the name: it is written where a link there
    // leads, as any editor does.
    by_operator,
    // A site file: a link leading out of the data folder is refused, one
    // inside it stands for its target; a new site file is private.
    site_file,
};

// How a save ended; `error` says why it failed, for the operator.
struct SaveResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Where the bytes for `name` go (`path`), or why they may not (`refusal`).
struct WriteTarget {
    std::string path;
    std::string refusal;
};
WriteTarget write_target(const std::string& name, Named who);

// Writes the whole file `name` through `fill`, which gets a freshly created
// temporary beside the target (never through a link) and returns whether it
// wrote everything. The temporary is flushed to the disk and renamed over the
// target; on any failure it is removed and the target stays as it was.
// A replaced file keeps its mode; a new one gets 0666 less the umask (a site
// file 0600).
SaveResult save_file(const std::string& name, Named who, const std::function<bool(FileHandle)>& fill);
SaveResult save_file(const std::string& name, Named who, std::string_view data);

// Copies the file `from` as a whole-file save of `to`; a new `to` takes the
// mode of `from` less the umask. A source that cannot be read fails the copy
// and leaves `to` as it was.
SaveResult copy_file_safely(const std::string& from, const std::string& to, Named who);

// Opens `name` to add to it in place (created when absent, with the mode a
// save would give it), by the same rule as a save; the no-file value with
// `refusal` set when it may not or cannot be opened.
FileHandle open_for_append(const std::string& name, Named who, std::string& refusal);

// Makes a rename in the folder of `path` durable; a failure changes nothing already done.
void sync_folder_of(const std::string& path);

// The error text of a failed save of `name` for errno `err`.
std::string save_error_text(const std::string& name, int err);

} // namespace QuorUtils
