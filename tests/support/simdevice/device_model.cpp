/*
 * Keeps the command table, the device state, the recorded requests and the injected faults behind
 * one mutex. The constructor installs groups of rows, and a later add replaces any row with the
 * same command and mode, so tests can override behaviour. handle() records each request, wakes
 * wait_for_requests, lets dispatch() choose the reply and shows both to the observer while still
 * holding the lock. take_fault is matched separately against each request and uses up injected
 * faults.
 */
#include "support/simdevice/device_model.h"

#include <algorithm>
#include <chrono>

namespace simdevice {

// Reads n big-endian bytes and treats bytes past the end as zero: {0x12,0x34} gives 0x1234 at
// offset 0 and 0x3400 at offset 1, both with n 2.
uint32_t get_be(const Bytes& b, size_t off, size_t n)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | (off + i < b.size() ? b[off + i] : 0);
    return v;
}

void put_be(Bytes& b, size_t off, size_t n, uint32_t v)
{
    // The buffer is grown with zeros to fit the field.
    if (b.size() < off + n)
        b.resize(off + n, 0);
    for (size_t i = 0; i < n; ++i)
        b[off + i] = uint8_t(v >> (8 * (n - 1 - i)));
}

DeviceModel::DeviceModel()
{
    // Should two groups give the same command and mode, the row from the later call replaces the
    // earlier one.
    add_core_rows(*this);
    add_store_rows(*this);
    add_boot_rows(*this);
    add_boot_srecord_rows(*this);
    add_memory_dump_rows(*this);
    add_user_rows(*this);
    add_device_test_rows(*this);
    add_audio_rows(*this);
    add_event_log_rows(*this);
    add_service_rows(*this);
    add_older_rows(*this);
}

void DeviceModel::add(CommandRow row)
{
    std::lock_guard lock(mutex_);
    // At most one row remains for each command and mode.
    std::erase_if(rows_, [&](const CommandRow& r) { return r.command == row.command && r.mode == row.mode; });
    rows_.push_back(std::move(row));
}

void DeviceModel::add(LineRow row)
{
    std::lock_guard lock(mutex_);
    std::erase_if(lines_, [&](const LineRow& r) { return r.starts_with == row.starts_with && r.mode == row.mode; });
    lines_.push_back(std::move(row));
}

Reply DeviceModel::handle(const Request& r)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
    // Waiters wake once this lock is released and then see the new request.
    recorded_.notify_all();
    Reply reply = dispatch(r);
    if (observer_)
        observer_(r, reply);
    return reply;
}

void DeviceModel::set_observer(std::function<void(const Request&, const Reply&)> f)
{
    std::lock_guard lock(mutex_);
    observer_ = std::move(f);
}

Mode DeviceModel::mode()
{
    std::lock_guard lock(mutex_);
    state_.settle();
    return state_.mode;
}

Reply DeviceModel::dispatch(const Request& r)
{
    DeviceState& s = state_;
    s.settle();
    if (r.form == Request::Form::binary) {
        // An ascii_only profile or a broken header or word count gets no reply at all; any other
        // binary problem gets -2.
        if (s.profile == Profile::ascii_only || r.problem == "header checksum" || r.problem == "word count")
            return Reply::none();
        if (!r.problem.empty())
            return Reply::error(-2);
    }
    if (r.form == Request::Form::ascii && !r.problem.empty())
        return Reply::error(-2);

    // Line rows are chosen by longest matching prefix, and so are requests carrying any_command;
    // with no match an ascii request gets -1 and others get no reply.
    if (r.form == Request::Form::line || r.command == Fault::any_command) {
        // Longest matching start wins ("QDK+|PROGRAM|" over "QDK+|P...").
        const LineRow* best = nullptr;
        for (const auto& row : lines_)
            if (row.mode == s.mode && r.text.starts_with(row.starts_with) &&
                (!best || row.starts_with.size() > best->starts_with.size()))
                best = &row;
        if (best)
            return best->handler(s, r);
        return r.form == Request::Form::ascii ? Reply::error(-1) : Reply::none();
    }

    if (s.mode == Mode::application) {
        // In application mode, canned replies take precedence over the command rows.
        if (auto it = s.canned.find(r.command); it != s.canned.end())
            return Reply::ok(it->second);
    }
    const auto row = std::find_if(rows_.begin(), rows_.end(),
                                  [&](const CommandRow& c) { return c.command == r.command && c.mode == s.mode; });
    if (row == rows_.end()) {
        if (s.mode == Mode::boot_loader)
            return Reply::none();
        // Bits 16 to 23 hold the class: 0x4000a gives 0x04, so an unlisted command of class 0x4 or
        // 0xD is stored as a block.
        const uint32_t cls = (r.command >> 16) & 0xFF;
        return cls == 0x4 || cls == 0xD ? store_unlisted_block(s, r) : Reply::error(-1);
    }
    // Local rows need a session only away from the serial transport, and the check applies only to
    // binary requests on the current profile, with the argument as the session.
    const bool needs_session = row->access == CommandRow::Access::session ||
                               (row->access == CommandRow::Access::local && r.transport != Transport::serial);
    if (needs_session && r.form == Request::Form::binary && s.profile == Profile::current &&
        !s.sessions.count(r.argument))
        return Reply::error(-7);
    return row->handler(s, r);
}

std::vector<Request> DeviceModel::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void DeviceModel::clear_requests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool DeviceModel::wait_for_requests(size_t count, int timeout_ms) const
{
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock; the result is false if the time-out passes first.
    return recorded_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [&] { return requests_.size() >= count; });
}

void DeviceModel::inject(Fault f)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(f));
}

void DeviceModel::clear_faults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> DeviceModel::take_fault(const Request& r)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->command != Fault::any_command && it->command != r.command)
            continue;
        // An empty prefix matches every request.
        if (!r.text.starts_with(it->text_prefix))
            continue;
        // skip passes over matching requests first: with skip 1 and times 2, the first match is
        // passed and the next two are returned before the fault is removed. With times 0 the fault
        // is never removed.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        Fault f = *it;
        if (it->times > 0 && --it->times == 0)
            faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

} // namespace simdevice
