#pragma once
// A pseudo-terminal pair standing in for a serial cable. The master side is the
// "device"; the slave path is what the program opens as its port. A spare slave
// descriptor stays open so that the program may close and reopen the slave
// without the master seeing a hang-up.

#include <atomic>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace testsupport {

class PtyPair {
public:
    PtyPair();   // throws std::runtime_error when no pty can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master_fd() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }

    // Line settings currently set on the slave side (by whoever opened it).
    termios slave_settings() const;

    // Writes all bytes to the master (towards the program); false on failure or time-out.
    bool write(const std::vector<uint8_t>& bytes, int timeout_ms = 2000);
    bool write(const std::string& text, int timeout_ms = 2000);
    // Reads from the master until `count` bytes arrived or `timeout_ms` passed.
    std::vector<uint8_t> read(size_t count, int timeout_ms = 2000);
    // Reads whatever arrives until the line stays quiet for `quiet_ms`.
    std::vector<uint8_t> read_until_quiet(int quiet_ms = 100, int timeout_ms = 2000);

    // Software flow control from the device: XOff holds the program's output
    // (on a line with IXON set), XOn lets it go. Holding waits until the line
    // has stopped; false when it did not within `timeout_ms`.
    bool hold_output(bool hold, int timeout_ms = 2000);

    // Drops the spare slave descriptor: once the program closes its side too,
    // the master sees a hang-up.
    void release_spare_slave();
    // Closes the master: the program's side sees a hang-up.
    void close_master();

private:
    std::atomic<int> master_{-1}; // a device thread may close it while a test reads it
    int spare_slave_ = -1;
    std::string slave_path_;
};

} // namespace testsupport
