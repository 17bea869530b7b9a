// Runs the simulated device on loopback (and on a pseudo-terminal) so that the
// program can be tried by hand without hardware. Stops on Ctrl-C.
//
//   quordeck_simdevice_runner [--port N] [--serial] [--profile current|older|ascii] [--password TEXT]
//                             [--data-folder DIR [--com N]]
//
// With --data-folder the pseudo-terminal becomes COM N (1 unless given) of the
// program that keeps its data in DIR, through the link DIR/ports/COMn.

#include "support/simdevice/sim_device.h"
#include "support/simdevice_runner/com_link.h"
#include "support/simdevice_runner/runner_device.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

const char* usage =
    "usage: quordeck_simdevice_runner [--port N] [--serial] [--profile current|older|ascii] [--password TEXT]\n"
    "                                 [--data-folder DIR [--com N]]\n";

// An unknown name returns false and leaves p unchanged; main then prints the usage.
bool parse_profile(const std::string& s, simdevice::Profile& p)
{
    if (s == "current")
        p = simdevice::Profile::current;
    else if (s == "older")
        p = simdevice::Profile::older_binary;
    else if (s == "ascii")
        p = simdevice::Profile::ascii_only;
    else
        return false;
    return true;
}

// Builds one log line per request and reply; snprintf cuts it to 159 characters.
std::string describe(const simdevice::Request& r, const simdevice::Reply& a)
{
    char line[160];
    const char* link = r.transport == simdevice::Transport::tcp ? "tcp" : "serial";
    if (r.form == simdevice::Request::Form::binary)
        std::snprintf(line, sizeof line, "%s: command 0x%05X argument %d, %zu payload bytes%s%s -> %s %d", link,
                      r.command, r.argument, r.payload.size(), r.problem.empty() ? "" : ", ", r.problem.c_str(),
                      a.silent ? "silent" : "result", a.result);
    else {
        std::string text;
        for (char c : r.text)
            text += (c >= 32 && c < 127) ? c : '.';
        std::snprintf(line, sizeof line, "%s: \"%s\"%s%s -> %s", link, text.substr(0, 60).c_str(),
                      r.problem.empty() ? "" : ", ", r.problem.c_str(),
                      a.silent ? "silent" : a.has_text ? "text" : a.result < 0 ? "NAK" : "ACK");
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 59911;
    bool serial = false;
    std::string password;
    std::string data_folder;
    int com = 1;
    simdevice::Profile profile = simdevice::Profile::current;
    // An option that needs a value but comes last fails has_value and falls to the usage message,
    // exit code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--port" && has_value)
            port = std::atoi(argv[++i]);
        else if (a == "--serial")
            serial = true;
        else if (a == "--profile" && has_value && parse_profile(argv[++i], profile))
            continue;
        else if (a == "--password" && has_value)
            password = argv[++i];
        else if (a == "--data-folder" && has_value)
            data_folder = argv[++i];
        else if (a == "--com" && has_value)
            com = std::atoi(argv[++i]);
        else {
            std::cerr << usage;
            return 2;
        }
    }
    if (port < 0 || port > 65535 || com < 1 || com > 32) {
        std::cerr << usage;
        return 2;
    }
    // A data folder implies serial, because its COM link points at the pseudo-terminal.
    serial = serial || !data_folder.empty();

    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Threads started later inherit this mask, so the signal stays pending for sigwait here. If it
    // were not blocked, the default action would end the process without running the destructors
    // that remove the COM link.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        simdevice::SimDevice device(profile);
        // The runner setup is applied first; the extra user 501 is added on top of it only when a
        // password was given.
        device.model().with_state([](simdevice::DeviceState& s) { simdevice::make_runner_device(s); });
        if (!password.empty())
            device.model().with_state([&](simdevice::DeviceState& s) { simdevice::add_user(s, 501, password); });
        device.model().set_observer([](const simdevice::Request& r, const simdevice::Reply& a) {
            std::cout << describe(r, a) << std::endl;
        });
        std::cout << "simulated device listening on 127.0.0.1:" << device.listen_tcp(uint16_t(port)) << std::endl;
        // Declared inside the try, so its destructor removes the link both on a normal stop and
        // when a later step throws.
        std::optional<simdevice::ComLink> com_link;
        if (serial) {
            const std::string pty = device.open_serial();
            std::cout << "serial link on " << pty << std::endl;
            if (!data_folder.empty()) {
                com_link.emplace(data_folder, com, pty);
                std::cout << "COM" << com << " of the data folder " << data_folder << " leads there ("
                          << com_link->path() << ")" << std::endl;
            }
        }
        std::cout << "logon password: Quartermaster" << (password.empty() ? "" : " or the one given")
                  << "; Ctrl-C stops" << std::endl;
        int sig = 0;
        // Blocks until SIGINT or SIGTERM arrives, then stops the device before the objects are
        // destroyed.
        sigwait(&stop, &sig);
        device.stop();
    } catch (const std::exception& e) {
        std::cerr << "simulated device: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
