#pragma once
// The program's data folder: $QUORDECK_HOME, else $XDG_DATA_HOME/quordeck, else
// ~/.local/share/quordeck. It stands in for the folder of the program file.

#include <string>

namespace platform {

std::string data_folder();                 // no trailing slash
std::string data_path(const std::string& relative);
std::string configs_folder();              // "<data>/Configs"
std::string logs_folder();                 // "<data>/Logs"
// Creates the data folder, Configs/ and Logs/; false when one cannot be made.
// Folders made here are private (0700): they hold site files with PINs.
bool ensure_data_folders();
// Creates `folder` and any missing parents, each new one with mode 0700; an
// existing folder is left as it is. False when it is not a folder at the end.
bool make_private_folders(const std::string& folder);
// Finds `name` in `folder` ignoring case (files carried over from Windows);
// returns the full path of the match or "" when there is none. Where several
// spellings exist, the exact one comes first.
std::string find_case_insensitive(const std::string& folder, const std::string& name);
// The same for a path below `folder` ("Configs/QDsys.cfg"), each of whose
// parts, folders too, may differ in case; every spelling of a folder is
// searched until the path is found.
std::string find_path_case_insensitive(const std::string& folder, const std::string& relative);

// A name that is a symbolic link to a file outside the data folder (and outside
// its Configs folder, wherever that lies). Such a file is never written
// through the link: what writes there refuses.
bool links_outside_data_folder(const std::string& name);
// A name that is a symbolic link stands for the file it names: that file is
// written and the link stays. The name itself for anything else (and for a
// dangling link, which a new file simply replaces).
std::string link_target(const std::string& name);
// The real path of `name`, every link followed; "" when there is none.
std::string real_path(const std::string& name);

} // namespace platform
