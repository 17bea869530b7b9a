#pragma once
// A Hayes modem on a pseudo-terminal, for tests of the telephony layer. The
// program opens device_path(); the modem's thread serves the master side: the
// AT command set with echo, verbose or numeric results and S-registers, a
// scripted answer per dialled number, and once connected it passes the bytes
// through to a far end (the simulated device's serial line) until "+++" after
// guard silence, a DTR drop or the far end's hang-up. A pseudo-terminal has no
// modem lines, so while the modem lives it stands in for DTR and carrier
// through the telephony layer's modem-line control.

#include "support/pty_pair.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FakeModem {
public:
    enum class Answer { connect, busy, no_dialtone, no_carrier, no_answer, error, never };

    struct Script {
        Answer answer = Answer::connect;
        int delay_ms = 30;
        std::string connect_text = "CONNECT 33600/ARQ";
        std::string remote; // the far end's serial line; none: a connection that carries nothing
    };

    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    const std::string& device_path() const { return pty_.slave_path(); }

    // The answers to successive calls of `number` (as dialled, without formatting);
    // the last one repeats. An unknown number gets NO CARRIER.
    void on_number(const std::string& number, std::vector<Script> scripts);
    // Every command line containing `part` answers ERROR.
    void refuse(const std::string& part);
    // Reads everything and answers nothing.
    void set_mute(bool mute);
    // The far end hangs up: carrier drops and the modem reports NO CARRIER.
    void hang_up_remote();

    std::vector<std::string> commands() const; // command lines, as received
    std::vector<std::string> dialled() const;
    size_t bytes_received() const;
    bool online() const;  // passing data through (not in command mode)
    bool carrier() const;
    int escapes() const;  // "+++" sequences honoured
    int dtr_drops() const;
    int output_discards() const; // output the layer dropped before closing the line

    // Waits in real time until `done` holds (checked on every change of the
    // modem's state); false after `timeout_ms`.
    bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000) const;

private:
    class Lines;
    enum class Mode { command, dialling, online, online_command };

    void run();
    // Everything below runs on the modem's thread with the lock held; output
    // collects in out_ and is written after the lock is released.
    void from_program(const uint8_t* data, size_t n, std::vector<uint8_t>& to_remote);
    void command_byte(uint8_t c);
    void command_line(const std::string& line);
    void result(const std::string& verbose, int numeric);
    void start_dial(const std::string& number);
    void finish_dial();
    void hang_up(bool report);
    void reset();
    int next_timeout_ms() const;
    void timers();
    long long now_ms() const;
    int guard_ms() const { return regs_[12] * 20; }
    void changed()
    {
        ++changes_;
        cv_.notify_all();
    }

    PtyPair pty_;
    dev_t slave_rdev_ = 0;
    int wake_[2] = {-1, -1};
    std::unique_ptr<Lines> lines_;

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    uint64_t changes_ = 0;
    Mode mode_ = Mode::command;
    bool echo_ = true, verbose_ = true, quiet_ = false, mute_ = false, carrier_ = false;
    int dtr_mode_ = 2;
    int regs_[40] = {};
    std::string line_;
    std::map<std::string, std::vector<Script>> scripts_;
    std::map<std::string, size_t> calls_of_;
    std::vector<std::string> refused_;
    std::vector<std::string> commands_, dialled_;
    size_t received_ = 0;
    int escapes_ = 0, dtr_drops_ = 0, output_discards_ = 0;
    Script dialling_;
    long long dial_due_ = -1;
    long long last_byte_ = 0, escape_due_ = -1;
    int pluses_ = 0;
    bool pending_dtr_drop_ = false, pending_remote_hangup_ = false;
    int remote_ = -1;
    std::vector<uint8_t> out_;
    std::thread thread_;
};

} // namespace testsupport
