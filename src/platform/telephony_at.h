#pragma once
// The telephony layer on Hayes AT modems attached to serial devices. One call
// per line at a time; everything runs on the GUI thread: the device is read
// through a socket notifier while the layer talks to the modem, time-outs are
// measured on the program clock, and every reply and call state is posted.

#include "platform/modem_list.h"
#include "platform/telephony.h"

#include <QObject>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace platform::tapi {

// The standard initialisation, tried in order until the modem accepts one.
extern const char* const kInitStrings[5];

class AtModemTelephony final : public QObject, public Telephony {
public:
    explicit AtModemTelephony(std::vector<ModemLine> lines);
    ~AtModemTelephony() override;

    int32_t initialize(LineCallback callback, uint32_t& app, uint32_t& device_count) override;
    int32_t shutdown(uint32_t app) override;
    int32_t negotiate_api_version(uint32_t app, uint32_t device, uint32_t low, uint32_t high,
                                  uint32_t& version) override;
    int32_t get_dev_caps(uint32_t app, uint32_t device, uint32_t version, LineDevCaps& caps) override;
    int32_t open(uint32_t app, uint32_t device, uint32_t& line, uint32_t version, uintptr_t instance,
                 uint32_t privileges, uint32_t media_modes) override;
    int32_t make_call(uint32_t line, uint32_t& call, const std::string& number, uint32_t media_mode) override;
    int32_t drop(uint32_t call) override;
    int32_t deallocate_call(uint32_t call) override;
    int32_t close(uint32_t line) override;
    int32_t get_comm_handle(uint32_t call, int& fd) override;
    int32_t get_call_info(uint32_t call, CallInfo& info) override;
    int32_t get_call_status(uint32_t call, uint32_t& call_state) override;

    static constexpr uint32_t kReplyTimeoutMs = 3000;  // one command's result
    static constexpr uint32_t kDialTimeoutMs = 60000;  // from ATDT to its final result
    static constexpr uint32_t kGuardMs = 1100;         // silence around the escape sequence
    static constexpr uint32_t kDtrDropMs = 500;
    static constexpr uint32_t kHangupConfirmMs = 2000; // for the modem to report the DTR hang-up
    static constexpr int kCarrierPollMs = 250;
    static constexpr int kDeadlineCheckMs = 200; // the clock may be moved by a test

private:
    enum class Step {
        opening, init, extra_init, dialling, connected, command,
        abort_dial, dtr_low, dtr_confirm, guard, escape_reply, hangup_reply, idle
    };
    struct App {
        LineCallback callback;
    };
    struct Line {
        uint32_t app = 0;
        uint32_t device = 0;
        uintptr_t instance = 0;
        uint32_t call = 0;
    };
    struct Call {
        uint32_t handle = 0, line = 0;
        std::string dial;
        int fd = -1;
        QSocketNotifier* reader = nullptr;
        std::string rx;
        Step step = Step::opening;
        uint32_t state = 0;
        uint32_t rate = 0;
        size_t init_index = 0;
        bool armed = false;
        uint32_t armed_at = 0, armed_for = 0;
        int32_t request = 0; // the request answered when the current step ends
        bool dead = false;   // the device hung up or failed
        bool dropping = false;
    };

    uint32_t next_handle() { return ++handles_; }
    Call* find_call(uint32_t handle);
    const ModemLine* modem_of(const Call& c) const;
    void post(const Call& c, uint32_t message, uintptr_t p1, uintptr_t p2, uint32_t device);
    void reply(Call& c, int32_t result);
    void set_state(Call& c, uint32_t state, uint32_t detail = 0);

    void start_call(uint32_t handle);
    void send(Call& c, const std::string& text);
    void arm(Call& c, uint32_t ms);
    void schedule();
    void check_deadlines();
    void on_deadline(Call& c);
    void on_readable(uint32_t handle);
    void on_line(Call& c, const std::string& line);
    void device_gone(Call& c);
    static bool setting_up(const Call& c);
    void next_init(Call& c);
    void dial(Call& c);
    void fail_setup(Call& c, int32_t code);
    void start_hangup(uint32_t handle, int32_t request);
    void hang_up_connected(Call& c);
    void finish_hangup(Call& c);
    void watch_carriers();
    void release_device(Call& c);
    void reading(Call& c, bool on);

    std::vector<ModemLine> modems_;
    std::map<uint32_t, App> apps_;
    std::map<uint32_t, Line> lines_;
    std::map<uint32_t, std::unique_ptr<Call>> calls_;
    uint32_t handles_ = 0;
    int32_t requests_ = 0;
    QTimer* ticker_;
    QTimer* carrier_watch_;
};

} // namespace platform::tapi
