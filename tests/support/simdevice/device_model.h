#pragma once
// The simulated device's behaviour: a table of command rows and a table of
// boot-loader line rows, dispatched under one lock. Transports feed it
// requests and send what it answers.
//
// New commands come as new tables: a handlers_<topic>.cpp with an
// add_<topic>_rows(DeviceModel&) called from the constructor, or rows added by
// a test for itself. A row replaces an earlier one of the same command and mode.

#include "support/simdevice/device_state.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace simdevice {

using Handler = std::function<Reply(DeviceState&, const Request&)>;

struct CommandRow {
    enum class Access {
        open,
        session, // a binary frame of current firmware must carry an open session
        local,   // open over the serial line, a session elsewhere
    };
    uint32_t command;
    Access access;
    Mode mode; // the mode in which the command is understood
    Handler handler;
};

// A serial line or ASCII text of the boot loader, matched by its start.
struct LineRow {
    std::string starts_with;
    Mode mode;
    Handler handler;
};

class DeviceModel {
public:
    DeviceModel(); // with the standard rows
    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    void add(CommandRow row); // replaces a row of the same command and mode
    void add(LineRow row);

    // Answers one request and records it.
    Reply handle(const Request& r);

    template <class F>
    auto with_state(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(state_);
    }

    // The mode now (a reset's start window may have run out since the last request).
    Mode mode();

    std::vector<Request> requests() const;
    void clear_requests();
    // Blocks until `count` requests were recorded or `timeout_ms` passed.
    bool wait_for_requests(size_t count, int timeout_ms) const;

    // Called with every request and its answer, on the device's thread.
    void set_observer(std::function<void(const Request&, const Reply&)> f);

    void inject(Fault f);
    void clear_faults();
    // The fault that applies to this request, counting it down.
    std::optional<Fault> take_fault(const Request& r);

private:
    Reply dispatch(const Request& r);

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    DeviceState state_;
    std::vector<CommandRow> rows_;
    std::vector<LineRow> lines_;
    std::vector<Request> requests_;
    std::vector<Fault> faults_;
    std::function<void(const Request&, const Reply&)> observer_;
};

// Standard tables; each adds its rows to the model.
void add_core_rows(DeviceModel& m);
void add_store_rows(DeviceModel& m);
void add_boot_rows(DeviceModel& m);
void add_boot_srecord_rows(DeviceModel& m); // after add_boot_rows: the S-record forms of every generation
void add_memory_dump_rows(DeviceModel& m);   // the application's dump and the network board's 32-bit read
void add_user_rows(DeviceModel& m);
void add_device_test_rows(DeviceModel& m);
// The result both device tests answer with from now on.
void set_device_test_result(DeviceModel& m, int32_t result);
void add_audio_rows(DeviceModel& m);
void add_event_log_rows(DeviceModel& m);
void add_service_rows(DeviceModel& m);
void add_older_rows(DeviceModel& m); // last: older firmware reads some query commands otherwise

// A record's text of the event log (current firmware's reading of 0x50008).
Reply read_log_text(DeviceState& s, const Request& r);

// The reply of a block's query in its current form.
Reply read_block(DeviceState& s, uint32_t set_command, const Request& r);
// A page of the user accounts (first index, count).
Reply read_user_page(DeviceState& s, const Request& r);

// The passwords of the accounts in the device's user table.
std::vector<std::string> logon_passwords(const DeviceState& s);

// A set command without a row of its own: its payload is kept as it came.
Reply store_unlisted_block(DeviceState& s, const Request& r);

// Small helpers for handlers.
uint32_t get_be(const Bytes& b, size_t off, size_t n);
void put_be(Bytes& b, size_t off, size_t n, uint32_t v);

} // namespace simdevice
