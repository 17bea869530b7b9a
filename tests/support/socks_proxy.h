#pragma once
// A small SOCKS 4/4a/5 proxy on 127.0.0.1 for socket tests: one client at a
// time; it grants (and then relays to the target), refuses, or never answers.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class SocksProxy {
public:
    enum class Behaviour { grant, refuse, silent, bad_auth, ipv6_reply };
    explicit SocksProxy(Behaviour b = Behaviour::grant);
    ~SocksProxy();
    SocksProxy(const SocksProxy&) = delete;
    SocksProxy& operator=(const SocksProxy&) = delete;

    uint16_t port() const { return port_; }
    // What the last client asked for.
    struct Request {
        int version = 0;             // 4 or 5
        std::string user, password;  // SOCKS 4 user id; SOCKS 5 credentials
        std::string host;            // SOCKS 4a host name
        uint32_t address = 0;        // network order
        uint16_t port = 0;           // host order
    };
    bool wait_request(int timeout_ms = 5000);
    Request request() const;

private:
    void run();
    bool serve(int client); // false when stopping
    bool read_exact(int fd, uint8_t* p, size_t n);
    bool read_string(int fd, std::string& s);
    void relay(int client, int target);

    Behaviour behaviour_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Request request_;
    bool have_request_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace testsupport
