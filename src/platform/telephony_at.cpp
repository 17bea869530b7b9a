/*
 * Implements the telephony interface for Hayes modems on serial devices, with handles for apps,
 * lines and calls taken from next_handle. make_call only records a call and queues start_call,
 * which opens and configures the device. A per-call step machine then runs: the init strings with
 * fallbacks, an optional extra init, dialling, connected, and the hang-up steps. Modem result
 * lines from on_readable and one shared deadline timer drive it. Replies and call states are
 * posted through the event loop to the owning application's callback. After CONNECT, reading stops
 * so the device belongs to the taker of a duplicate descriptor, and a polling timer watches
 * carrier.
 */
#include "platform/telephony_at.h"

#include "platform/clock.h"
#include "platform/modem_dial.h"
#include "platform/modem_lines.h"
#include "platform/tty_device.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform::tapi {

// Tried in order during init: an ERROR reply moves on to the next one, and ERROR after the fifth
// fails the setup.
const char* const kInitStrings[5] = {
    "ATE0Q0V1X4S0=0S2=43", "ATE0Q0V1X3S0=0S2=43", "ATE0Q0V1X2S0=0S2=43",
    "ATE0Q0V1X1S0=0S2=43", "ATE0Q0V1S0=0S2=43",
};

namespace {

// Maps the errno of the device open to the line error that fail_setup replies with; anything not
// listed becomes OPERATIONFAILED.
int32_t code_for_open_errno(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return LINEERR_NODEVICE;
    case EBUSY:
    case EWOULDBLOCK:
        return LINEERR_INUSE; // another program (a modem manager, say) holds it
    case EACCES:
    case EPERM:
        return LINEERR_RESOURCEUNAVAIL;
    default:
        return LINEERR_OPERATIONFAILED;
    }
}

// Any line starting with "AT" in any case counts as an echoed command and is dropped, even when
// the modem keeps echo on.
bool is_echo(const std::string& line)
{
    return line.size() >= 2 && std::toupper((unsigned char)line[0]) == 'A' &&
           std::toupper((unsigned char)line[1]) == 'T';
}

} // namespace

AtModemTelephony::AtModemTelephony(std::vector<ModemLine> lines)
    : modems_(std::move(lines)), ticker_(new QTimer(this)), carrier_watch_(new QTimer(this))
{
    // Single-shot: schedule() re-arms it after every check with the nearest deadline.
    ticker_->setSingleShot(true);
    connect(ticker_, &QTimer::timeout, this, [this] { check_deadlines(); });
    carrier_watch_->setInterval(kCarrierPollMs);
    connect(carrier_watch_, &QTimer::timeout, this, [this] { watch_carriers(); });
}

AtModemTelephony::~AtModemTelephony()
{
    // Drops DTR and closes every still-open device; the timers and notifiers are children of this
    // object.
    for (auto& [handle, call] : calls_)
        release_device(*call);
}

// ---- applications and lines ----

int32_t AtModemTelephony::initialize(LineCallback callback, uint32_t& app, uint32_t& device_count)
{
    app = next_handle();
    // The app handle is what ties lines to the application whose callback receives their messages.
    apps_[app] = App{std::move(callback)};
    device_count = uint32_t(modems_.size());
    return 0;
}

int32_t AtModemTelephony::shutdown(uint32_t app)
{
    if (!apps_.count(app))
        return LINEERR_INVALAPPHANDLE;
    // Handles are collected first because close() erases from lines_ while the loop would still be
    // walking it.
    std::vector<uint32_t> owned;
    for (const auto& [handle, line] : lines_)
        if (line.app == app)
            owned.push_back(handle);
    for (uint32_t handle : owned)
        close(handle);
    apps_.erase(app);
    return 0;
}

int32_t AtModemTelephony::negotiate_api_version(uint32_t app, uint32_t device, uint32_t low, uint32_t high,
                                                uint32_t& version)
{
    if (!apps_.count(app))
        return LINEERR_INVALAPPHANDLE;
    if (device >= modems_.size())
        return LINEERR_BADDEVICEID;
    // Only kApiVersion is offered, so the caller's range must include it.
    if (low > kApiVersion || high < kApiVersion)
        return LINEERR_INCOMPATIBLEAPIVERSION;
    version = kApiVersion;
    return 0;
}

int32_t AtModemTelephony::get_dev_caps(uint32_t app, uint32_t device, uint32_t, LineDevCaps& caps)
{
    if (!apps_.count(app))
        return LINEERR_INVALAPPHANDLE;
    if (device >= modems_.size())
        return LINEERR_BADDEVICEID;
    caps.line_name = modems_[device].name;
    caps.media_modes = LINEMEDIAMODE_DATAMODEM;
    caps.line_features = LINEFEATURE_MAKECALL;
    return 0;
}

int32_t AtModemTelephony::open(uint32_t app, uint32_t device, uint32_t& line, uint32_t, uintptr_t instance,
                               uint32_t, uint32_t)
{
    if (!apps_.count(app))
        return LINEERR_INVALAPPHANDLE;
    if (device >= modems_.size())
        return LINEERR_BADDEVICEID;
    line = next_handle();
    // A fresh line has no call (handle 0).
    lines_[line] = Line{app, device, instance, 0};
    return 0;
}

int32_t AtModemTelephony::close(uint32_t line)
{
    auto it = lines_.find(line);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    // A line's call is freed with it, which lets its device go.
    if (it->second.call)
        deallocate_call(it->second.call);
    lines_.erase(line);
    return 0;
}

// ---- calls ----

AtModemTelephony::Call* AtModemTelephony::find_call(uint32_t handle)
{
    auto it = calls_.find(handle);
    return it == calls_.end() ? nullptr : it->second.get();
}

const ModemLine* AtModemTelephony::modem_of(const Call& c) const
{
    auto it = lines_.find(c.line);
    return it == lines_.end() ? nullptr : &modems_[it->second.device];
}

int32_t AtModemTelephony::make_call(uint32_t line, uint32_t& call, const std::string& number, uint32_t)
{
    auto it = lines_.find(line);
    if (it == lines_.end())
        return LINEERR_INVALLINEHANDLE;
    // One call per line at a time.
    if (it->second.call)
        return LINEERR_CALLUNAVAIL;
    std::string dial;
    // Refused before the device is even opened: nothing reaches the modem.
    if (!dial_string(number, dial))
        return LINEERR_DIALFAILED;
    auto c = std::make_unique<Call>();
    c->handle = call = next_handle();
    c->line = line;
    c->dial = dial;
    // Request identifiers come from their own counter; this one goes back now and is answered
    // later by a LINE_REPLY.
    c->request = ++requests_;
    it->second.call = call;
    const int32_t request = c->request;
    calls_[call] = std::move(c);
    // Queued, so the device opens only after make_call has returned and the caller holds the call
    // handle.
    QMetaObject::invokeMethod(this, [this, call] { start_call(call); }, Qt::QueuedConnection);
    return request;
}

int32_t AtModemTelephony::drop(uint32_t call)
{
    Call* c = find_call(call);
    if (!c)
        return LINEERR_INVALCALLHANDLE;
    if (c->dropping)
        return LINEERR_INVALCALLSTATE;
    // A make-call still under way ends here, unanswered by the modem.
    reply(*c, LINEERR_CALLUNAVAIL);
    // A second drop now fails, and the setup steps ignore lines and deadlines while this hang-up
    // is queued.
    c->dropping = true;
    const int32_t request = ++requests_;
    c->request = request;
    // start_hangup runs only while the call's request is still this one, so a stale queued hang-up
    // does nothing.
    QMetaObject::invokeMethod(this, [this, call, request] { start_hangup(call, request); }, Qt::QueuedConnection);
    return request;
}

int32_t AtModemTelephony::deallocate_call(uint32_t call)
{
    auto it = calls_.find(call);
    if (it == calls_.end())
        return LINEERR_INVALCALLHANDLE;
    // A live call ends here: DTR drops, and the device's last close hangs up.
    release_device(*it->second);
    // The line is cleared only when it still points at this call.
    if (auto l = lines_.find(it->second->line); l != lines_.end() && l->second.call == call)
        l->second.call = 0;
    calls_.erase(it);
    return 0;
}

int32_t AtModemTelephony::get_comm_handle(uint32_t call, int& fd)
{
    fd = -1;
    Call* c = find_call(call);
    if (!c)
        return LINEERR_INVALCALLHANDLE;
    if (c->step != Step::connected || c->fd < 0)
        return LINEERR_INVALCALLSTATE;
    // Only a connected call with an open device gives a descriptor; the duplicate is
    // close-on-exec, and the caller owns it.
    fd = fcntl(c->fd, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? LINEERR_OPERATIONFAILED : 0;
}

int32_t AtModemTelephony::get_call_info(uint32_t call, CallInfo& info)
{
    const Call* c = find_call(call);
    if (!c)
        return LINEERR_INVALCALLHANDLE;
    info.rate = c->rate;
    info.media_mode = LINEMEDIAMODE_DATAMODEM;
    info.call_state = c->state;
    return 0;
}

int32_t AtModemTelephony::get_call_status(uint32_t call, uint32_t& call_state)
{
    const Call* c = find_call(call);
    if (!c)
        return LINEERR_INVALCALLHANDLE;
    call_state = c->state;
    return 0;
}

// ---- messages ----

void AtModemTelephony::post(const Call& c, uint32_t message, uintptr_t p1, uintptr_t p2, uint32_t device)
{
    auto l = lines_.find(c.line);
    if (l == lines_.end())
        return;
    const uint32_t app = l->second.app;
    const LineMessage m{device, message, l->second.instance, p1, p2, 0};
    QMetaObject::invokeMethod(
        this,
        [this, app, m] {
            auto a = apps_.find(app);
            if (a == apps_.end() || !a->second.callback)
                return;
            // A copy, so the callback may shut its own app down without destroying the function
            // that is running.
            const LineCallback callback = a->second.callback;
            // A handler's exception is logged and stopped here rather than escaping into the event
            // loop.
            try {
                callback(m);
            } catch (const std::exception& e) {
                qWarning("telephony message %u failed: %s", m.message, e.what());
            } catch (...) {
                qWarning("telephony message %u failed", m.message);
            }
        },
        Qt::QueuedConnection);
}

void AtModemTelephony::reply(Call& c, int32_t result)
{
    // Request 0 means nothing is outstanding, so each request gets at most one LINE_REPLY.
    if (c.request == 0)
        return;
    // param1 carries the request identifier and param2 the result, both as their 32-bit patterns.
    post(c, LINE_REPLY, uintptr_t(uint32_t(c.request)), uintptr_t(uint32_t(result)), 0);
    c.request = 0;
}

void AtModemTelephony::set_state(Call& c, uint32_t state, uint32_t detail)
{
    c.state = state;
    // The message's device field carries the call handle.
    post(c, LINE_CALLSTATE, state, detail, c.handle);
}

// ---- talking to the modem ----

void AtModemTelephony::start_call(uint32_t handle)
{
    Call* c = find_call(handle);
    const ModemLine* modem = c ? modem_of(*c) : nullptr;
    // A stale queued start ends here: the call or its line is gone, the call is past opening, or
    // it was dropped first.
    if (!c || !modem || c->step != Step::opening || c->dropping)
        return;
    int err = 0;
    c->fd = tty::open_port(modem->device, err);
    if (c->fd < 0) {
        fail_setup(*c, code_for_open_errno(err));
        return;
    }
    set_exclusive(c->fd, true);
    if (configure_modem(c->fd, modem->rate, modem->rts_cts) != 0) {
        fail_setup(*c, LINEERR_OPERATIONFAILED);
        return;
    }
    // DTR is raised before the first command, and input buffered from before is discarded so no
    // old text is read as a reply.
    modem_line_control().set_dtr(c->fd, true);
    tty::flush(c->fd, tty::Queue::input);
    c->reader = new QSocketNotifier(c->fd, QSocketNotifier::Read, this);
    connect(c->reader, &QSocketNotifier::activated, this, [this, handle] { on_readable(handle); });
    c->step = Step::init;
    c->init_index = 0;
    send(*c, kInitStrings[0]);
    arm(*c, kReplyTimeoutMs);
}

void AtModemTelephony::send(Call& c, const std::string& text)
{
    if (c.fd < 0 || c.dead)
        return;
    // "+++" goes out bare, because the escape sequence must stand alone between guard silences;
    // every other command ends in a carriage return, so "" sends a lone "\r".
    const std::string line = text == "+++" ? text : text + "\r";
    size_t done = 0;
    while (done < line.size()) {
        int err = 0;
        const ssize_t n = tty::write_some(c.fd, line.data() + done, line.size() - done, err);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        // Held by flow control: a short, bounded wait; a command that cannot
        // go out ends in its reply time-out.
        pollfd p{c.fd, POLLOUT, 0};
        // Any other error, or 200 ms without the port becoming writable, gives up and leaves the
        // rest of the line unsent.
        if (err != EAGAIN || ::poll(&p, 1, 200) <= 0)
            return;
    }
}

void AtModemTelephony::arm(Call& c, uint32_t ms)
{
    c.armed = true;
    c.armed_at = program_clock().now_ms();
    c.armed_for = ms;
    schedule();
}

void AtModemTelephony::schedule()
{
    const uint32_t now = program_clock().now_ms();
    uint32_t wait = UINT32_MAX;
    for (const auto& [handle, c] : calls_)
        if (c->armed) {
            // The unsigned difference survives a clock wrap: armed at 4294967000 with now at 200
            // gives elapsed 496.
            const uint32_t elapsed = now - c->armed_at;
            wait = std::min(wait, elapsed >= c->armed_for ? 0u : c->armed_for - elapsed);
        }
    if (wait == UINT32_MAX) {
        ticker_->stop();
        return;
    }
    // The timer never waits longer than kDeadlineCheckMs; a deadline already past gives 0 and
    // fires on the next loop pass.
    ticker_->start(int(std::min<uint32_t>(wait, kDeadlineCheckMs)));
}

void AtModemTelephony::check_deadlines()
{
    const uint32_t now = program_clock().now_ms();
    // Due calls are collected first, and each is looked up again, because on_deadline can release
    // or change calls.
    std::vector<uint32_t> due;
    for (const auto& [handle, c] : calls_)
        if (c->armed && now - c->armed_at >= c->armed_for)
            due.push_back(handle);
    for (uint32_t handle : due)
        if (Call* c = find_call(handle)) {
            c->armed = false;
            on_deadline(*c);
        }
    schedule();
}

bool AtModemTelephony::setting_up(const Call& c)
{
    return c.step == Step::opening || c.step == Step::init || c.step == Step::extra_init;
}

void AtModemTelephony::on_deadline(Call& c)
{
    // A dropped call that is still setting up is left to the queued start_hangup.
    if (c.dropping && setting_up(c))
        return;
    switch (c.step) {
    case Step::init:
    case Step::extra_init:
        fail_setup(c, LINEERR_DIALFAILED); // the modem did not answer
        break;
    case Step::dialling:
        send(c, ""); // any character ends the dialling
        c.step = Step::command;
        // The call stays allocated with its device open; a later drop sends ATH from the command
        // step.
        set_state(c, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER);
        break;
    case Step::dtr_low:
        // DTR goes back up after the drop time, and the carrier is checked once the confirm time
        // has passed.
        modem_line_control().set_dtr(c.fd, true);
        c.step = Step::dtr_confirm;
        arm(c, kHangupConfirmMs);
        break;
    case Step::dtr_confirm: {
        bool on = true, supported = false;
        modem_line_control().carrier(c.fd, on, supported);
        // Carrier reported off means the modem hung up; with carrier detection unsupported, or
        // carrier still on, the escape sequence follows.
        if (supported && !on) {
            finish_hangup(c);
            break;
        }
        // The modem ignores DTR: the escape sequence, framed by silence.
        c.step = Step::guard;
        arm(c, kGuardMs);
        break;
    }
    case Step::guard:
        send(c, "+++");
        c.step = Step::escape_reply;
        // The wait covers the guard silence after "+++" plus the time for its reply.
        arm(c, kGuardMs + kReplyTimeoutMs);
        break;
    case Step::escape_reply:
        // No OK came after the escape, so ATH is sent anyway.
        send(c, "ATH");
        c.step = Step::hangup_reply;
        arm(c, kReplyTimeoutMs);
        break;
    case Step::abort_dial:
    case Step::hangup_reply:
        // A time-out in these steps ends the hang-up without the modem's confirmation.
        finish_hangup(c);
        break;
    default:
        break;
    }
}

void AtModemTelephony::on_readable(uint32_t handle)
{
    Call* c = find_call(handle);
    if (!c || c->fd < 0)
        return;
    char buf[256];
    for (;;) {
        int err = 0;
        // Drains everything the device has before any line is parsed.
        const ssize_t n = tty::read_some(c->fd, buf, sizeof buf, err);
        if (n > 0) {
            c->rx.append(buf, size_t(n));
            continue;
        }
        // A raw tty answers 0 when it has nothing; a hang-up shows in poll.
        if ((n == 0 && !hung_up(c->fd)) || (n < 0 && err == EAGAIN))
            break;
        // End of the device (unplugged, or the far side of a pseudo-terminal gone).
        device_gone(*c);
        return;
    }
    size_t end;
    // CR and LF each end a line, so a CRLF pair leaves an empty line that is skipped; trailing
    // spaces are stripped before matching.
    while ((end = c->rx.find_first_of("\r\n")) != std::string::npos) {
        std::string line = c->rx.substr(0, end);
        c->rx.erase(0, end + 1);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty() && !is_echo(line))
            on_line(*c, line);
        // on_line can release or erase the call, so it is looked up again; once reading is off, as
        // after CONNECT, no further text is parsed as modem results.
        c = find_call(handle);
        if (!c || c->fd < 0 || (c->reader && !c->reader->isEnabled()))
            return;
    }
}

void AtModemTelephony::device_gone(Call& c)
{
    // dead stops every later send, and the pending deadline is dropped.
    c.dead = true;
    c.armed = false;
    reading(c, false);
    switch (c.step) {
    case Step::opening:
    case Step::init:
    case Step::extra_init:
        fail_setup(c, LINEERR_DIALFAILED);
        break;
    case Step::dialling:
    case Step::connected:
        c.step = Step::command;
        // A dial or connection that loses its device reports UNAVAIL and waits in the command step
        // for the app to drop it.
        set_state(c, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL);
        break;
    case Step::command:
    case Step::idle:
        break;
    default:
        // Any hang-up step simply finishes, since there is no device left to talk to.
        finish_hangup(c); // it was being hung up anyway
        break;
    }
}

void AtModemTelephony::on_line(Call& c, const std::string& line)
{
    if (c.dropping && setting_up(c))
        return; // the hang-up already queued lets the device go
    uint32_t rate = 0;
    const ModemResult r = parse_result(line, rate);
    switch (c.step) {
    case Step::init:
        if (r == ModemResult::ok) {
            const ModemLine* modem = modem_of(c);
            if (modem && !modem->init.empty()) {
                c.step = Step::extra_init;
                send(c, modem->init);
                arm(c, kReplyTimeoutMs);
            } else {
                dial(c);
            }
        } else if (r == ModemResult::error) {
            // ERROR moves on to the next init string; other lines such as RING are ignored until
            // the deadline.
            next_init(c);
        }
        break;
    case Step::extra_init:
        if (r == ModemResult::ok)
            dial(c);
        else if (r == ModemResult::error)
            fail_setup(c, LINEERR_DIALFAILED);
        break;
    case Step::dialling: {
        if (r == ModemResult::connect) {
            c.armed = false;
            const ModemLine* modem = modem_of(c);
            // The rate from the CONNECT line, else the modem's configured rate, else 0.
            c.rate = rate ? rate : (modem ? modem->rate : 0);
            // From here the call's data belongs to whoever takes the device.
            reading(c, false);
            c.rx.clear();
            c.step = Step::connected;
            set_state(c, LINECALLSTATE_CONNECTED);
            carrier_watch_->start();
            break;
        }
        uint32_t state = 0, detail = 0;
        // A result that dial_outcome recognises ends the dial with its state and detail; anything
        // else waits for more lines or the dial deadline.
        if (dial_outcome(r, state, detail)) {
            c.armed = false;
            c.step = Step::command;
            set_state(c, state, detail);
        }
        break;
    }
    case Step::abort_dial:
        if (r == ModemResult::connect) {
            // It answered as the dialling was abandoned: online now, deaf to ATH.
            hang_up_connected(c);
        } else if (r != ModemResult::none && r != ModemResult::ring) {
            send(c, "ATH");
            c.step = Step::hangup_reply;
            arm(c, kReplyTimeoutMs);
        }
        break;
    case Step::dtr_low:
    case Step::dtr_confirm:
        // The modem reports the hang-up that the DTR drop caused.
        if (r == ModemResult::ok || r == ModemResult::no_carrier)
            finish_hangup(c);
        break;
    case Step::escape_reply:
        if (r == ModemResult::ok) {
            send(c, "ATH");
            c.step = Step::hangup_reply;
            arm(c, kReplyTimeoutMs);
        }
        break;
    case Step::hangup_reply:
        if (r == ModemResult::ok || r == ModemResult::no_carrier || r == ModemResult::error)
            finish_hangup(c);
        break;
    default:
        break;
    }
}

void AtModemTelephony::next_init(Call& c)
{
    // After the fifth string there is no fallback left.
    if (++c.init_index >= std::size(kInitStrings)) {
        fail_setup(c, LINEERR_DIALFAILED);
        return;
    }
    send(c, kInitStrings[c.init_index]);
    arm(c, kReplyTimeoutMs);
}

void AtModemTelephony::dial(Call& c)
{
    c.step = Step::dialling;
    send(c, "ATDT" + c.dial);
    arm(c, kDialTimeoutMs);
    // Dialling answers the make-call request with success, and DIALING then PROCEEDING are posted
    // in that order.
    reply(c, 0);
    set_state(c, LINECALLSTATE_DIALING);
    set_state(c, LINECALLSTATE_PROCEEDING);
}

// The call never reached the dialling: the device is let go at once.
void AtModemTelephony::fail_setup(Call& c, int32_t code)
{
    // Setup failure replies with the code but posts no call state; the call stays allocated in the
    // idle step until it is freed.
    c.armed = false;
    release_device(c);
    c.step = Step::idle;
    reply(c, code);
}

void AtModemTelephony::start_hangup(uint32_t handle, int32_t request)
{
    Call* c = find_call(handle);
    // A request that no longer matches means the call was freed or another request replaced this
    // one.
    if (!c || c->request != request)
        return;
    c->armed = false;
    // With no device, or a dead one, there is no modem to talk to, so the hang-up completes at
    // once.
    if (c->fd < 0 || c->dead) {
        finish_hangup(*c);
        return;
    }
    switch (c->step) {
    case Step::opening:
    case Step::init:
    case Step::extra_init:
    case Step::idle:
        finish_hangup(*c);
        break;
    case Step::dialling:
        // Any character aborts the dialling; abort_dial then waits for the modem's result before
        // sending ATH.
        send(*c, "");
        c->step = Step::abort_dial;
        arm(*c, kReplyTimeoutMs);
        break;
    case Step::command:
        // Carrier may have gone while the data still flowed: what is left is stale.
        tty::flush(c->fd, tty::Queue::input);
        c->rx.clear();
        // Reading comes back on to hear the modem's reply to ATH.
        reading(*c, true);
        send(*c, "ATH");
        c->step = Step::hangup_reply;
        arm(*c, kReplyTimeoutMs);
        break;
    case Step::connected:
        hang_up_connected(*c);
        break;
    default:
        break; // already hanging up
    }
}

// DTR drops first; a modem that ignores it gets the escape sequence and ATH.
void AtModemTelephony::hang_up_connected(Call& c)
{
    // Stale input goes and reading resumes, so the modem's report of the DTR hang-up can end it
    // early.
    tty::flush(c.fd, tty::Queue::input);
    c.rx.clear();
    reading(c, true);
    modem_line_control().set_dtr(c.fd, false);
    c.step = Step::dtr_low;
    arm(c, kDtrDropMs);
}

void AtModemTelephony::finish_hangup(Call& c)
{
    c.armed = false;
    release_device(c);
    c.step = Step::idle;
    // Success answers the drop request, then the call turns IDLE.
    reply(c, 0);
    set_state(c, LINECALLSTATE_IDLE);
}

void AtModemTelephony::watch_carriers()
{
    bool any = false;
    for (auto& [handle, c] : calls_) {
        if (c->step != Step::connected)
            continue;
        bool on = true, supported = false;
        modem_line_control().carrier(c->fd, on, supported);
        const bool gone = hung_up(c->fd);
        // With carrier detection unsupported, only a hang-up seen by the poll ends the call.
        if (!gone && (!supported || on)) {
            any = true;
            continue;
        }
        // dead only when the poll saw the device go; otherwise the device stays usable for ATH on
        // the later drop.
        c->dead = gone;
        c->step = Step::command;
        set_state(*c, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    }
    // The watch stops once no connected call remains; the next CONNECT starts it again.
    if (!any)
        carrier_watch_->stop();
}

void AtModemTelephony::reading(Call& c, bool on)
{
    if (c.reader)
        c.reader->setEnabled(on);
}

void AtModemTelephony::release_device(Call& c)
{
    if (c.reader) {
        // Possibly inside its own signal: it goes once the event loop has it back.
        c.reader->setEnabled(false);
        c.reader->deleteLater();
        c.reader = nullptr;
    }
    if (c.fd < 0)
        return;
    // Dropping DTR and discarding pending output come before the close, so nothing left queued
    // goes to the modem.
    modem_line_control().set_dtr(c.fd, false);
    modem_line_control().discard_output(c.fd);
    set_exclusive(c.fd, false);
    tty::close_port(c.fd);
    c.fd = -1;
}

} // namespace platform::tapi
