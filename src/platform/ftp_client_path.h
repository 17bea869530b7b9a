#pragma once
// Remote FTP names as they go into a request's URL.

#include <optional>
#include <string>

namespace platform {

// The URL path of `name` in `folder`, each segment percent-encoded on its own so
// that no character of a name can act as URL syntax. A folder that begins with
// "/" is taken from the server's root, any other from the login folder. Empty
// when `name` is empty or either text holds a CR or LF, which would end the
// command line of the control connection.
std::optional<std::string> ftp_remote_path(const std::string& folder, const std::string& name);

// True when `text` may travel in an FTP command line (no CR or LF).
bool ftp_name_allowed(const std::string& text);

} // namespace platform
