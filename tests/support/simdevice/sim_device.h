#pragma once
// The simulated device on its links: a loopback TCP listener and the master
// side of a pseudo-terminal, one connection at a time, served by one thread
// that blocks in poll(). Tests configure it through model() and read back what
// it received.

#include "support/pty_pair.h"
#include "support/simdevice/audio_port.h"
#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_wire.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace simdevice {

class SimDevice {
public:
    explicit SimDevice(Profile profile = Profile::current);
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    DeviceModel& model() { return model_; }

    // Listens on 127.0.0.1 at `port`, or at a port the system picks; returns the port.
    uint16_t listen_tcp(uint16_t port = 0);
    uint16_t tcp_port() const { return port_; }
    // Opens the network board's audio port (once) and returns its number.
    uint16_t listen_audio();
    AudioPort* audio_port() { return audio_port_.get(); }
    // TCP connections accepted so far.
    int tcp_connections() const { return tcp_connections_.load(); }
    // Closes the TCP connection being served, as a device that lets go of its client.
    void drop_tcp();
    // Makes a pseudo-terminal and serves its master side; returns the slave path.
    // A later call serves a new one (after a disconnect, say); the old one stays
    // open until the device goes, so the device thread never reads a closed or
    // reused descriptor.
    std::string open_serial();
    testsupport::PtyPair* pty();

    // The serial line. At rate 0 (the start) every rate is understood and
    // replies leave at once. At a given rate the device understands only what
    // was sent at that rate, takes a request in and sends its reply at the pace
    // 8N1 allows (ten bits a byte);
    // with `auto_baud` it moves to 38400 once a set-baud command asks for it
    // (code 7), otherwise it stays at its rate.
    void set_serial_rate(uint32_t baud, bool auto_baud = false);
    uint32_t serial_rate() const { return serial_baud_.load(); }
    // How many bytes a paced reply hands to the line at a time (1: each byte
    // when it has arrived, as a UART without a FIFO does); 0 picks pieces about
    // two milliseconds long.
    void set_serial_piece(size_t bytes) { serial_piece_.store(bytes); }
    // A punctual device reacts the moment something is due, as hardware does:
    // its thread does not sleep through the last stretch before a paced piece
    // leaves, and it keeps looking at its lines for a moment after each wake-up
    // instead of sleeping at once. It keeps a core busy; benchmarks that time the
    // program against the wire use it, so that the device thread's own late
    // wake-ups are not counted as the program's.
    void set_punctual(bool on) { punctual_.store(on); }
    // CPU time the device's thread has used, in seconds (benchmarks leave it out).
    double thread_cpu_seconds();
    // When the last piece of the latest reply was handed to the link, taken just before (benchmarks
    // time what follows).
    std::chrono::steady_clock::time_point last_reply_sent() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_sent_.load()));
    }

    void stop();

private:
    struct Link;
    void run();
    void loop();
    void serve(Link& link);
    void answer(Link& link, const Request& r);
    bool pause_ms(int ms); // false when stopping
    bool send(Link& link, const uint8_t* data, size_t n);
    bool send_paced(Link& link, const uint8_t* data, size_t n, uint32_t baud);
    // `pattern` over and over until `until`; false when the link failed or the device is stopping.
    bool flood(Link& link, const Bytes& pattern, std::chrono::steady_clock::time_point until);
    bool wait_until(std::chrono::steady_clock::time_point t); // false when stopping
    // A punctual device's look at `fds` without sleeping, for a moment: what poll() answers.
    int watch_briefly(std::vector<pollfd>& fds);
    bool line_rate_matches(const Link& link) const;
    // After its reply to a set-baud command an auto-baud device moves to the new rate.
    void follow_baud_change(const Link& link, const Request& r, int32_t result);
    void drop(Link& link);
    void wake();

    DeviceModel model_;
    std::mutex pty_mutex_; // the test thread replaces pty_, the device thread closes its master
    std::unique_ptr<testsupport::PtyPair> pty_;
    std::vector<std::unique_ptr<testsupport::PtyPair>> retired_ptys_;
    int wake_[2] = {-1, -1};
    int listen_fd_ = -1; // device thread only, once taken over
    uint16_t port_ = 0;
    // Handed from the test thread to the device thread.
    std::atomic<int> new_listen_fd_{-1};
    std::atomic<int> new_serial_fd_{-1};
    std::atomic<bool> drop_tcp_{false};
    std::atomic<int> tcp_connections_{0};
    std::unique_ptr<Link> tcp_, serial_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint32_t> serial_baud_{0};
    std::atomic<bool> auto_baud_{false};
    std::atomic<size_t> serial_piece_{0};
    std::atomic<bool> punctual_{false};
    std::atomic<std::chrono::steady_clock::rep> last_sent_{0};
    std::thread thread_;
    std::unique_ptr<AudioPort> audio_port_;
};

} // namespace simdevice
