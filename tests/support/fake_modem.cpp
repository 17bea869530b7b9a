/*
 * Simulates a Hayes modem on the master side of a pseudo-terminal. The constructor starts a thread
 * in run(), which polls the master, a wake pipe and, while a call is up, the far end's line. The
 * program's bytes go through from_program either to the command parser (command_byte,
 * command_line) or to the far end, and timers() fires the dial and escape deadlines. The test-side
 * calls and the Lines override of DTR and carrier share this state with the thread under mutex_,
 * and wake it by writing a byte to the pipe. Replies collect in out_ and are written after the
 * lock is released, and every pass calls changed() so that wait_for can check again.
 */
#include "support/fake_modem.h"

#include "platform/modem_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

namespace {

// One row of the dial outcome table: the scripted answer and the verbose and numeric forms
// result() reports for it.
struct ResultCode {
    FakeModem::Answer answer;
    const char* verbose;
    int numeric;
};

// Holds only the failure answers; finish_dial looks up the scripted answer here, while a connect
// is reported with the script's own text.
constexpr ResultCode kDialResults[] = {
    {FakeModem::Answer::busy, "BUSY", 7},
    {FakeModem::Answer::no_dialtone, "NO DIALTONE", 6},
    {FakeModem::Answer::no_carrier, "NO CARRIER", 3},
    {FakeModem::Answer::no_answer, "NO ANSWER", 8},
    {FakeModem::Answer::error, "ERROR", 4},
};

// Device number of the character device behind fd, or 0 for anything else or a failing fstat, so
// the hooks below can tell the modem's slave apart from every other line.
dev_t device_of(int fd)
{
    struct stat st{};
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : dev_t(0);
}

} // namespace

// DTR and carrier of the modem's own line; every other device keeps the real calls.
class FakeModem::Lines final : public platform::tapi::ModemLineControl {
public:
    explicit Lines(FakeModem& m) : m_(m) {}
    // Only a drop is acted on; raising DTR just succeeds. The drop is counted and flagged under
    // the lock, and the wake byte makes run() leave poll and handle it on the modem's thread.
    int set_dtr(int fd, bool on) override
    {
        if (device_of(fd) != m_.slave_rdev_)
            return ModemLineControl::set_dtr(fd, on);
        std::lock_guard l(m_.mutex_);
        if (!on) {
            ++m_.dtr_drops_;
            m_.pending_dtr_drop_ = true;
            const char c = 0;
            [[maybe_unused]] ssize_t n = ::write(m_.wake_[1], &c, 1);
        }
        return 0;
    }
    // Reports the simulated carrier_ and claims support for it, since the pseudo-terminal has no
    // carrier line of its own.
    int carrier(int fd, bool& on, bool& supported) override
    {
        if (device_of(fd) != m_.slave_rdev_)
            return ModemLineControl::carrier(fd, on, supported);
        std::lock_guard l(m_.mutex_);
        on = m_.carrier_;
        supported = true;
        return 0;
    }
    // Counts discards on the modem's line but still passes every call on to the real discard.
    int discard_output(int fd) override
    {
        if (device_of(fd) == m_.slave_rdev_) {
            std::lock_guard l(m_.mutex_);
            ++m_.output_discards_;
        }
        return ModemLineControl::discard_output(fd);
    }

private:
    FakeModem& m_;
};

// The slave's device number is taken before the override is installed, so Lines can match it.
// reset() runs before the thread starts. If stat or the pipe fails, the constructor throws before
// anything is installed. The pipe is non-blocking so that run() can drain it.
FakeModem::FakeModem()
{
    struct stat st{};
    if (::stat(pty_.slave_path().c_str(), &st) != 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot set up the fake modem");
    slave_rdev_ = st.st_rdev;
    reset();
    lines_ = std::make_unique<Lines>(*this);
    platform::tapi::set_modem_line_control(lines_.get());
    thread_ = std::thread([this] { run(); });
}

FakeModem::~FakeModem()
{
    // Removes the override first. It then sets stopping_ under the lock and writes a wake byte, so
    // poll in run() returns and the loop exits. Only after the join may remote_ and the pipe be
    // closed, because the thread uses them.
    platform::tapi::set_modem_line_control(nullptr);
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
    }
    const char c = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    thread_.join();
    if (remote_ >= 0)
        ::close(remote_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Factory settings for AT&F and ATZ. The parser reads register 2 as the escape character, 3 as the
// line end, 4 as a character ignored in lines, 5 as backspace and 12 as the guard time in 20 ms
// units, so 50 gives 1000 ms. Mode, carrier and mute stay as they are.
void FakeModem::reset()
{
    echo_ = verbose_ = true;
    quiet_ = false;
    dtr_mode_ = 2;
    for (int& r : regs_)
        r = 0;
    regs_[2] = '+';
    regs_[3] = '\r';
    regs_[4] = '\n';
    regs_[5] = 8;
    regs_[7] = 50;
    regs_[12] = 50;
}

// ---- the test's side ----

void FakeModem::on_number(const std::string& number, std::vector<Script> scripts)
{
    // Replaces any earlier scripts for the number, but the count in calls_of_ is kept, so the next
    // call picks its script by the calls already made.
    std::lock_guard l(mutex_);
    scripts_[number] = std::move(scripts);
}

void FakeModem::refuse(const std::string& part)
{
    std::lock_guard l(mutex_);
    refused_.push_back(part);
}

void FakeModem::set_mute(bool mute)
{
    std::lock_guard l(mutex_);
    mute_ = mute;
}

// Only flagged here. run() does the hang-up on its own thread after the wake byte, and ignores the
// flag when no call is up.
void FakeModem::hang_up_remote()
{
    std::lock_guard l(mutex_);
    pending_remote_hangup_ = true;
    const char c = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
}

std::vector<std::string> FakeModem::commands() const
{
    std::lock_guard l(mutex_);
    return commands_;
}

std::vector<std::string> FakeModem::dialled() const
{
    std::lock_guard l(mutex_);
    return dialled_;
}

size_t FakeModem::bytes_received() const
{
    std::lock_guard l(mutex_);
    return received_;
}

bool FakeModem::online() const
{
    std::lock_guard l(mutex_);
    return mode_ == Mode::online;
}

bool FakeModem::carrier() const
{
    std::lock_guard l(mutex_);
    return carrier_;
}

int FakeModem::escapes() const
{
    std::lock_guard l(mutex_);
    return escapes_;
}

int FakeModem::dtr_drops() const
{
    std::lock_guard l(mutex_);
    return dtr_drops_;
}

int FakeModem::output_discards() const
{
    std::lock_guard l(mutex_);
    return output_discards_;
}

// changes_ is read under the lock before done() runs unlocked, so a change made meanwhile makes
// the wait return at once instead of being missed. At the deadline done() is tried once more.
bool FakeModem::wait_for(const std::function<bool()>& done, int timeout_ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock l(mutex_);
    // `done` reads the modem through its own locked getters.
    for (;;) {
        const uint64_t seen = changes_;
        l.unlock();
        if (done())
            return true;
        l.lock();
        if (!cv_.wait_until(l, deadline, [&] { return changes_ != seen; })) {
            l.unlock();
            return done();
        }
    }
}

// ---- the modem's thread ----

long long FakeModem::now_ms() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FakeModem::run()
{
    const int master = pty_.master_fd();
    for (;;) {
        pollfd fds[3] = {{master, POLLIN, 0}, {wake_[0], POLLIN, 0}, {-1, POLLIN, 0}};
        int timeout;
        {
            std::lock_guard l(mutex_);
            if (stopping_)
                return;
            // The far end is polled only while a call is up; in online_command its bytes are read
            // below but dropped.
            fds[2].fd = mode_ == Mode::online || mode_ == Mode::online_command ? remote_ : -1;
            timeout = next_timeout_ms();
        }
        // With EINTR the pass simply goes on; any other poll failure ends the thread.
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            return;
        std::vector<uint8_t> to_remote, to_program;
        uint8_t buf[512];
        // Drains every pending wake byte; the non-blocking read stops the loop once the pipe is
        // empty. The flags the bytes signalled are read below under the lock.
        if (fds[1].revents & POLLIN)
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
        {
            std::lock_guard l(mutex_);
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    from_program(buf, size_t(n), to_remote);
            }
            // With &D2 a DTR drop ends a dial or a call with NO CARRIER; in command mode, or under
            // any other &D value, it is only counted.
            if (pending_dtr_drop_) {
                pending_dtr_drop_ = false;
                if (dtr_mode_ == 2 && mode_ != Mode::command)
                    hang_up(true);
            }
            if (pending_remote_hangup_) {
                pending_remote_hangup_ = false;
                if (mode_ == Mode::online || mode_ == Mode::online_command)
                    hang_up(true);
            }
            timers();
            // Comparing with remote_ skips the read when hang_up earlier in this pass has closed
            // the line the poll was watching.
            if (fds[2].fd >= 0 && fds[2].fd == remote_ && (fds[2].revents & POLLIN)) {
                const ssize_t n = ::read(remote_, buf, sizeof buf);
                if (n > 0 && mode_ == Mode::online)
                    out_.insert(out_.end(), buf, buf + n);
            }
            // Swapping under the lock lets both writes below run without it; remote_ changes only
            // on this thread, so using it unlocked stays consistent.
            to_program.swap(out_);
            changed();
        }
        if (!to_remote.empty() && remote_ >= 0) {
            [[maybe_unused]] ssize_t n = ::write(remote_, to_remote.data(), to_remote.size());
        }
        if (!to_program.empty())
            pty_.write(to_program);
    }
}

// Returns the earliest deadline as a poll timeout: -1 when neither a dial nor an escape is
// pending, and 0 when a deadline is overdue. Example: a dial due at 5030 ms with now at 5010 gives
// 20.
int FakeModem::next_timeout_ms() const
{
    long long due = -1;
    for (long long d : {dial_due_, escape_due_})
        if (d >= 0 && (due < 0 || d < due))
            due = d;
    if (due < 0)
        return -1;
    const long long left = due - now_ms();
    return left < 0 ? 0 : int(left);
}

void FakeModem::timers()
{
    const long long now = now_ms();
    if (dial_due_ >= 0 && now >= dial_due_) {
        dial_due_ = -1;
        finish_dial();
    }
    // The escape deadline is set at the third plus, and any later byte clears it, so reaching it
    // means guard silence followed the pluses. It enters online_command only if the call is still
    // up.
    if (escape_due_ >= 0 && now >= escape_due_) {
        escape_due_ = -1;
        pluses_ = 0;
        if (mode_ == Mode::online) {
            mode_ = Mode::online_command;
            ++escapes_;
            result("OK", 0);
        }
    }
}

void FakeModem::from_program(const uint8_t* data, size_t n, std::vector<uint8_t>& to_remote)
{
    received_ += n;
    const long long now = now_ms();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = data[i];
        if (mode_ == Mode::online) {
            // "+++" framed by guard silence escapes to command mode; the pluses still pass.
            if (c == regs_[2] && (pluses_ > 0 || now - last_byte_ >= guard_ms())) {
                if (++pluses_ == 3)
                    escape_due_ = now + guard_ms();
            } else {
                pluses_ = 0;
                escape_due_ = -1;
            }
            last_byte_ = now;
            to_remote.push_back(c);
            continue;
        }
        // The aborting byte is consumed: it is neither echoed nor parsed.
        if (mode_ == Mode::dialling) {
            // Any character ends the dialling.
            dial_due_ = -1;
            mode_ = Mode::command;
            result("NO CARRIER", 3);
            continue;
        }
        command_byte(c);
    }
}

// Echo comes before handling, so line ends and backspaces are echoed too, and mute silences echo.
// A line runs only if it starts with AT in either case; other lines are dropped without a reply.
// Lines stop growing at 256 characters.
void FakeModem::command_byte(uint8_t c)
{
    if (echo_ && !mute_)
        out_.push_back(c);
    if (c == regs_[3]) {
        const std::string line = line_;
        line_.clear();
        if (line.size() >= 2 && std::toupper((unsigned char)line[0]) == 'A' &&
            std::toupper((unsigned char)line[1]) == 'T')
            command_line(line);
    } else if (c == regs_[5]) {
        if (!line_.empty())
            line_.pop_back();
    } else if (c != regs_[4] && line_.size() < 256) {
        line_ += char(c);
    }
}

// The verbose form is framed as "\r\nOK\r\n" and the numeric form as "0\r"; Q1 or mute suppresses
// both.
void FakeModem::result(const std::string& verbose, int numeric)
{
    if (quiet_ || mute_)
        return;
    const std::string text = verbose_ ? "\r\n" + verbose + "\r\n" : std::to_string(numeric) + "\r";
    out_.insert(out_.end(), text.begin(), text.end());
}

void FakeModem::command_line(const std::string& line)
{
    // Recorded before the mute and refusal checks, so commands() lists every line that began with
    // AT.
    commands_.push_back(line);
    if (mute_)
        return;
    // Matched against the whole line including the AT, so refusing "AT" fails every command.
    for (const std::string& part : refused_)
        if (line.find(part) != std::string::npos) {
            result("ERROR", 4);
            return;
        }
    const std::string body = line.substr(2);
    // Reads decimal digits from i and moves past them; no digits yields 0, so a bare "ATE" acts as
    // E0.
    auto number_at = [&](size_t& i) {
        int v = 0;
        while (i < body.size() && std::isdigit((unsigned char)body[i]))
            v = v * 10 + (body[i++] - '0');
        return v;
    };
    bool online_again = false;
    size_t i = 0;
    while (i < body.size()) {
        const char c = char(std::toupper((unsigned char)body[i++]));
        if (c == ' ')
            continue;
        // Everything after D and an optional T or P is the number, so no later command on the line
        // runs and no OK follows; ATDT555 dials "555".
        if (c == 'D') {
            size_t at = i;
            if (at < body.size() && std::strchr("TPtp", body[at]))
                ++at;
            start_dial(body.substr(at));
            return;
        }
        if (c == 'S') {
            const int reg = number_at(i);
            // Register numbers run up to 39. A register with no ? or = after it, including one at
            // the line's end, is an error. Example: ATS12? after reset reports "050" verbose or 50
            // numeric.
            if (reg >= int(std::size(regs_)) || i >= body.size()) {
                result("ERROR", 4);
                return;
            }
            if (body[i] == '?') {
                ++i;
                char value[8];
                std::snprintf(value, sizeof value, "%03d", regs_[reg]);
                result(value, regs_[reg]);
            } else if (body[i] == '=') {
                ++i;
                regs_[reg] = number_at(i);
            } else {
                result("ERROR", 4);
                return;
            }
            continue;
        }
        if (c == '&') {
            const char what = i < body.size() ? char(std::toupper((unsigned char)body[i++])) : 0;
            const int v = number_at(i);
            // strchr also matches the terminating 0, so a bare & at the line's end is rejected
            // only by the explicit what == 0 test. &C, &K, &Q, &S and &W are accepted and ignored.
            if (what == 'D')
                dtr_mode_ = v;
            else if (what == 'F')
                reset();
            else if (!std::strchr("CKQSW", what) || what == 0) {
                result("ERROR", 4);
                return;
            }
            continue;
        }
        const int v = number_at(i);
        switch (c) {
        case 'E': echo_ = v != 0; break;
        case 'V': verbose_ = v != 0; break;
        case 'Q': quiet_ = v != 0; break;
        case 'X':
        case 'L':
        case 'M':
            // Values above 4 are refused; accepted ones change nothing.
            if (v > 4) {
                result("ERROR", 4);
                return;
            }
            break;
        case 'Z': reset(); break;
        case 'I': result("QuorDeck test modem", 0); break;
        // Reports no NO CARRIER; the line's OK is the reply.
        case 'H': hang_up(false); break;
        case 'O': online_again = true; break;
        case 'A': result("NO CARRIER", 3); return;
        default: result("ERROR", 4); return;
        }
    }
    // O resumes passing data only while carrier holds, for example after an escape, and repeats
    // the connect text. Without carrier it answers NO CARRIER.
    if (online_again && carrier_) {
        mode_ = Mode::online;
        result(dialling_.connect_text, 1);
        return;
    }
    result(online_again ? "NO CARRIER" : "OK", online_again ? 3 : 0);
}

// An unknown number or an empty script list gets NO CARRIER after 30 ms. Call n of a number,
// counted from 0, uses script n, clamped to the last one, so with three scripts the fourth and
// every later call repeat the third.
void FakeModem::start_dial(const std::string& number)
{
    dialled_.push_back(number);
    auto it = scripts_.find(number);
    if (it == scripts_.end() || it->second.empty()) {
        dialling_ = Script{Answer::no_carrier, 30, {}, {}};
    } else {
        size_t& n = calls_of_[number];
        dialling_ = it->second[std::min(n, it->second.size() - 1)];
        ++n;
    }
    mode_ = Mode::dialling;
    // Answer::never sets no deadline. The dial then lasts until a byte from the program, a DTR
    // drop under &D2, or a hang-up ends it.
    dial_due_ = dialling_.answer == Answer::never ? -1 : now_ms() + dialling_.delay_ms;
}

void FakeModem::finish_dial()
{
    // Guards against a deadline that fires after the dial has already ended.
    if (mode_ != Mode::dialling)
        return;
    if (dialling_.answer != Answer::connect) {
        mode_ = Mode::command;
        for (const ResultCode& r : kDialResults)
            if (r.answer == dialling_.answer)
                result(r.verbose, r.numeric);
        return;
    }
    // An empty remote, or one that fails to open, leaves remote_ at -1: the call has carrier but
    // carries nothing. The far end is set raw so bytes pass through unchanged.
    if (!dialling_.remote.empty()) {
        remote_ = ::open(dialling_.remote.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (remote_ >= 0) {
            termios t{};
            tcgetattr(remote_, &t);
            cfmakeraw(&t);
            tcsetattr(remote_, TCSANOW, &t);
        }
    }
    carrier_ = true;
    mode_ = Mode::online;
    // The guard silence for a later "+++" is counted from the moment of connecting.
    last_byte_ = now_ms();
    pluses_ = 0;
    result(dialling_.connect_text, 1);
}

// report is false for ATH, whose line then answers OK; DTR drops and far-end hang-ups report NO
// CARRIER.
void FakeModem::hang_up(bool report)
{
    carrier_ = false;
    mode_ = Mode::command;
    dial_due_ = escape_due_ = -1;
    if (remote_ >= 0)
        ::close(remote_);
    remote_ = -1;
    if (report)
        result("NO CARRIER", 3);
}

} // namespace testsupport
