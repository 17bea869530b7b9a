#pragma once
// Site names: what a name may hold, and the files a name selects.

#include "ui/qdeck_state.h"

#include <string>
#include <string_view>

namespace qdeck {

inline constexpr size_t kSiteNameLength = 30; // what the name entry takes
inline constexpr size_t kRecordSiteNameCapacity = 31;

// The site-name rule: what a typed name becomes (characters the rule drops
// removed, at most 30 characters, blanks trimmed); empty when nothing usable is left.
std::string site_name_by_rule(std::string_view text);
// A name read from a file is used only when the rule leaves it whole.
bool site_name_follows_rule(const std::string& name);

// The files of a site. An empty name selects the default files in the data folder.
SiteFiles site_files_for(const WindowState& state, const std::string& name);
// Makes `name` the current site: its files, the status bar and the site label.
void set_site_files(WindowState& state, const std::string& name);

// The site's name in the main and the system record (at most 31 characters),
// marking each record whose name changes.
bool put_site_name(const std::string& name);

} // namespace qdeck
