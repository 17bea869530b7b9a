#pragma once
// A telephony layer whose answers a test sets: one modem line; initialisation
// answers from a list; a call connects at once (posted, as the layer must) or
// when the test says so, and the call's device can be refused.

#include "platform/telephony.h"

#include <QTimer>
#include <deque>
#include <fcntl.h>

namespace porttest {

class StubTelephony final : public platform::tapi::Telephony {
public:
    std::deque<int32_t> init_results; // empty: 0
    int32_t comm_handle_result = 0;
    int comm_fd = -1;           // the call's device, handed out as a duplicate
    bool connect_at_once = true; // else the test posts the states itself
    int initializations = 0;

    // A call state of the call, posted as the layer posts it.
    void post_state(uint32_t state, uint32_t detail = 0)
    {
        post(platform::tapi::LINE_CALLSTATE, 20, state, detail);
    }

    int32_t initialize(platform::tapi::LineCallback callback, uint32_t& app, uint32_t& count) override
    {
        ++initializations;
        const int32_t r = init_results.empty() ? 0 : init_results.front();
        if (!init_results.empty())
            init_results.pop_front();
        callback_ = std::move(callback);
        app = 1;
        count = r == 0 ? 1 : 0;
        return r;
    }
    int32_t shutdown(uint32_t) override { return 0; }
    int32_t negotiate_api_version(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t& v) override
    {
        v = platform::tapi::kApiVersion;
        return 0;
    }
    int32_t get_dev_caps(uint32_t, uint32_t, uint32_t, platform::tapi::LineDevCaps& caps) override
    {
        caps.line_name = "Stub modem";
        caps.media_modes = platform::tapi::LINEMEDIAMODE_DATAMODEM;
        caps.line_features = platform::tapi::LINEFEATURE_MAKECALL;
        return 0;
    }
    int32_t open(uint32_t, uint32_t, uint32_t& line, uint32_t, uintptr_t instance, uint32_t, uint32_t) override
    {
        line = 10;
        instance_ = instance;
        return 0;
    }
    int32_t make_call(uint32_t, uint32_t& call, const std::string&, uint32_t) override
    {
        call = 20;
        post(platform::tapi::LINE_REPLY, 0, 1, 0);
        if (connect_at_once)
            post_state(platform::tapi::LINECALLSTATE_CONNECTED);
        return 1;
    }
    int32_t drop(uint32_t) override
    {
        post(platform::tapi::LINE_REPLY, 0, 2, 0);
        post(platform::tapi::LINE_CALLSTATE, 20, platform::tapi::LINECALLSTATE_IDLE, 0);
        return 2;
    }
    int32_t deallocate_call(uint32_t) override { return 0; }
    int32_t close(uint32_t) override { return 0; }
    int32_t get_comm_handle(uint32_t, int& fd) override
    {
        fd = comm_handle_result == 0 && comm_fd >= 0 ? fcntl(comm_fd, F_DUPFD_CLOEXEC, 0) : -1;
        return comm_handle_result;
    }
    int32_t get_call_info(uint32_t, platform::tapi::CallInfo& info) override
    {
        info.rate = 9600;
        return 0;
    }
    int32_t get_call_status(uint32_t, uint32_t& state) override
    {
        state = 0;
        return 0;
    }

private:
    void post(uint32_t message, uint32_t device, uintptr_t p1, uintptr_t p2)
    {
        const platform::tapi::LineMessage m{device, message, instance_, p1, p2, 0};
        QTimer::singleShot(0, [cb = callback_, m] { cb(m); });
    }
    platform::tapi::LineCallback callback_;
    uintptr_t instance_ = 0;
};

} // namespace porttest
