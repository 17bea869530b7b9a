#include "platform/ftp_client_path.h"

#include <string_view>

namespace platform {

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~';
}

void append_encoded(std::string& out, std::string_view segment)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
}

// Appends each non-empty segment of `path` followed by "/".
void append_segments(std::string& out, std::string_view path)
{
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        if (!segment.empty()) {
            append_encoded(out, segment);
            out += '/';
        }
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
}

} // namespace

bool ftp_name_allowed(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

std::optional<std::string> ftp_remote_path(const std::string& folder, const std::string& name)
{
    if (!ftp_name_allowed(folder) || !ftp_name_allowed(name))
        return std::nullopt;
    std::string path = "/";
    // An encoded leading slash makes the first change of folder start at the root.
    if (!folder.empty() && folder.front() == '/')
        path += "%2F";
    append_segments(path, folder);
    const size_t before_name = path.size();
    append_segments(path, name);
    if (path.size() == before_name)
        return std::nullopt; // no file name
    path.pop_back();         // the name is a file, not a folder
    return path;
}

} // namespace platform
