#pragma once
// The link <data folder>/ports/COMn to the simulated device's pseudo-terminal,
// through which the program finds "Direct to COM n". Made when the runner
// starts and taken away when it stops, unless something else replaced it.

#include <stdexcept>
#include <string>

namespace simdevice {

class ComLink {
public:
    // Throws std::runtime_error when the link cannot be made, or when a file
    // that is not a link is in its place (that file is left alone).
    ComLink(const std::string& data_folder, int com, const std::string& target);
    ~ComLink();
    ComLink(const ComLink&) = delete;
    ComLink& operator=(const ComLink&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string target_;
};

} // namespace simdevice
