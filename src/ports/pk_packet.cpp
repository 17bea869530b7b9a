// Data packets and their managers.
#include "ports/pk_packet.h"

#include "ports/pk_except.h"
#include "ports/pk_port.h"

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <cctype>

namespace PkPacket {

using namespace PkUser;
using PkExcept::EInvalidProperty;

namespace {

// Raises the code as EInvalidProperty with the message for that code; CheckSettings relies on this
// never returning.
[[noreturn]] void invalid(int32_t code) { throw EInvalidProperty(PkExcept::MessageForCode(code), code); }

// Case folding for ignore-case matching; Prepare folds the pattern with it and Matches folds each
// received byte with it, so both sides compare in the same case.
uint8_t upper(uint8_t c) { return uint8_t(std::toupper(c)); }

// Dispatch-log entries of a packet: their type and subtypes.
constexpr uint8_t kLogPacket = 18;
// The last three subtypes are indexed by mode in SetMode: mode 0, 1 and 2 log as 249, 250 and 251.
constexpr uint16_t kLogEnabled = 242, kLogDisabled = 243, kLogEndedByString = 244, kLogEndedBySize = 245,
                   kLogTimeOut = 246, kLogStartString = 247, kLogEndString = 248, kLogModeIdle = 249;

} // namespace

// ---- the packet ----

TPkDataPacket::TPkDataPacket(QObject* owner) : QObject(owner) {}

// A manager left without packets is not freed here; ReleaseLater frees it from the event loop, and
// only if it is still empty then.
TPkDataPacket::~TPkDataPacket()
{
    // The manager pointer is taken first because Remove clears manager_.
    if (TPkDataPacketManager* m = manager_) {
        m->Remove(*this);
        if (m->Empty())
            PacketManagers().ReleaseLater(*m);
    }
}

// Turns a pattern text into one character and one mask entry per position, e.g. "a\?b?" with
// ignore_case gives chars "A?B?" and mask "0001": the escaped '?' is literal, the last one is a
// wildcard.
TPkDataPacket::Pattern TPkDataPacket::Prepare(const std::string& text, bool ignore_case)
{
    Pattern p;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool wild = false;
        if (c == '\\' && i + 1 < text.size())
            c = text[++i]; // escaped: literal; a backslash at the very end is itself
        else if (c == '?')
            wild = true;
        // chars and mask stay the same length, and chars.size(), not the text size, is the pattern
        // length that matching, size checks and stripping use.
        p.chars += ignore_case ? char(upper(uint8_t(c))) : c;
        p.mask += wild ? '1' : '0';
    }
    return p;
}

// pos is a position in the pattern and must be below chars.size(); the stored character is already
// folded, so only the incoming byte is folded here.
bool TPkDataPacket::Pattern::Matches(size_t pos, uint8_t c, bool ignore_case) const
{
    if (mask[pos] == '1')
        return true;
    return uint8_t(chars[pos]) == (ignore_case ? upper(c) : c);
}

// A string start may have no end condition, in which case the start string alone is the packet; an
// any-data start needs at least one. Lengths are pattern lengths, so "\?\?" counts as 2.
void TPkDataPacket::CheckSettings() const
{
    if (start_cond_ == scString) {
        if (start_string_.empty())
            invalid(ecStartStringEmpty);
        // Example: start "ABCD" with size 3 fails here; a size of 0 or less is left to the
        // ecSizeZero check below.
        if ((end_cond_ & ecPacketSize) && Prepare(start_string_, false).chars.size() > size_t(packet_size_) &&
            packet_size_ > 0)
            invalid(ecStartLongerThanSize);
    } else if (end_cond_ == 0) {
        invalid(ecNoEndCondition);
    }
    if ((end_cond_ & ecString) && end_string_.empty())
        invalid(ecEndStringEmpty);
    if ((end_cond_ & ecPacketSize) && packet_size_ <= 0)
        invalid(ecSizeZero);
}

// The case setting is applied only here, so a change of IgnoreCase takes effect at the next arm; a
// negative size becomes 0.
void TPkDataPacket::ResetMatch()
{
    start_ = Prepare(start_string_, ignore_case_);
    end_ = Prepare(end_string_, ignore_case_);
    start_index_ = end_index_ = -1;
    start_pos_ = end_pos_ = 0;
    size_ = size_t(std::max(packet_size_, 0));
}

// While loading, enabling only records the wish for Loaded. Otherwise CheckSettings runs before
// enabled_ is set, so invalid settings throw and leave the packet disabled.
void TPkDataPacket::SetEnabled(bool v)
{
    if (Loading()) {
        enabled_ = v;
        arm_after_load_ = v;
        return;
    }
    if (v) {
        CheckSettings();
        enabled_ = true;
        if (manager_)
            manager_->Arm(*this);
    } else {
        enabled_ = false;
        if (manager_)
            manager_->Disarm(*this);
    }
}

// enabled_ is cleared before SetEnabled(true), so a failed check leaves the packet disabled rather
// than enabled but never armed.
void TPkDataPacket::Loaded()
{
    SetLoading(false);
    if (arm_after_load_) {
        arm_after_load_ = false;
        enabled_ = false;
        SetEnabled(true);
    }
}

template <typename F>
void TPkDataPacket::Rearming(F change)
{
    // Disabling first logs, drops any queued arm and releases the capture. Re-enabling checks the
    // new settings, e.g. setting EndCond to 0 on an enabled any-data packet throws
    // ecNoEndCondition and leaves it disabled.
    const bool was = enabled_ && !Loading();
    if (was)
        SetEnabled(false);
    change();
    if (was)
        SetEnabled(true);
}

void TPkDataPacket::SetStartCond(TPacketStartCond v)
{
    Rearming([&] { start_cond_ = v; });
}
void TPkDataPacket::SetEndCond(TPacketEndSet v)
{
    Rearming([&] { end_cond_ = v; });
}
void TPkDataPacket::SetStartString(const std::string& v)
{
    Rearming([&] { start_string_ = v; });
}
void TPkDataPacket::SetEndString(const std::string& v)
{
    Rearming([&] { end_string_ = v; });
}
void TPkDataPacket::SetPacketSize(int32_t v)
{
    Rearming([&] { packet_size_ = v; });
}

// Setting the same port again changes nothing. Otherwise the packet leaves its old manager, which
// is freed later if left empty.
void TPkDataPacket::SetComPort(PkPort::TPkCustomComPort* port)
{
    if (port == port_)
        return;
    if (manager_) {
        TPkDataPacketManager* old = manager_;
        old->Remove(*this);
        if (old->Empty())
            PacketManagers().ReleaseLater(*old);
    }
    port_ = port;
    if (port_) {
        // Add sets manager_, so the arm below goes to the new port's manager; during loading,
        // Loaded arms it instead.
        PacketManagers().Ensure(*port_).Add(*this);
        if (enabled_ && !Loading())
            manager_->Arm(*this);
    }
}

// ---- the manager ----

// The manager's receiver of the port's trigger messages.
class TPkDataPacketManager::Window final : public TriggerWindow {
public:
    explicit Window(TPkDataPacketManager& m) : m_(m) { setObjectName("pkPacketWindow"); }
    // The timer trigger is accepted only for this manager's own handle. Exceptions are logged, not
    // passed on, and depth_ counts the nested handling that Dispose waits for.
    void TriggerMessage(uint32_t msg, uint32_t wparam, int32_t) override
    {
        if (disposed_)
            return;
        ++depth_;
        try {
            if (msg == TriggerAvailMessage)
                Take(wparam);
            else if (msg == TriggerTimerMessage && int32_t(wparam) == m_.timer_handle_)
                m_.TimerFired();
        } catch (...) {
            qWarning("packet handling failed: %s", PkExcept::DescribeCurrentException().c_str());
        }
        --depth_;
    }
    // A window still inside TriggerMessage is deleted by the event loop, not at once.
    void Dispose()
    {
        disposed_ = true;
        if (depth_ > 0)
            deleteLater();
        else
            delete this;
    }

private:
    // count is the number of bytes the trigger announced; a failed GetBlock drops them without
    // feeding the packets.
    void Take(uint32_t count)
    {
        TPkBaseDispatcher* d = m_.port_ ? m_.port_->Dispatcher() : nullptr;
        if (!d || count == 0)
            return;
        std::vector<uint8_t> bytes(count);
        if (d->GetBlock(bytes.data(), count) < 0)
            return;
        m_.Receive(bytes.data(), bytes.size());
    }
    int depth_ = 0;
    bool disposed_ = false;
    TPkDataPacketManager& m_;
};

TPkDataPacketManager::TPkDataPacketManager(PkPort::TPkCustomComPort& port) : port_(&port)
{
    // The port reports open as 0, closing as 1 and closed as 2; only the first two matter, so the
    // match state is gone before the port shuts down.
    port.RegisterUserCallbackEx(
        [this](PkPort::TPkCustomComPort&, int kind) {
            if (kind == 0)
                Hook();
            else if (kind == 1)
                Unhook();
        },
        this);
    // Unhook is not used here: when destroyed is emitted, the port's own destructor has already
    // run. The packets stay enabled but idle and without a port.
    connect(&port, &QObject::destroyed, this, [this] {
        // The port is going: its packets forget it.
        hooked_ = false;
        if (window_)
            window_->Dispose();
        window_ = nullptr;
        for (TPkDataPacket* p : packets_) {
            p->port_ = nullptr;
            p->mode_ = 0;
        }
        port_ = nullptr;
        capture_ = nullptr;
    });
    // A port already open when its first packet joins is hooked now; otherwise the open callback
    // hooks it.
    if (port.PortState() == PkPort::psOpen)
        Hook();
}

// Packets outliving the manager forget it; the callback is deregistered only while the port still
// exists.
TPkDataPacketManager::~TPkDataPacketManager()
{
    Unhook();
    for (TPkDataPacket* p : packets_)
        p->manager_ = nullptr;
    if (port_)
        port_->DeregisterUserCallbackEx(this);
}

void TPkDataPacketManager::Add(TPkDataPacket& p)
{
    p.manager_ = this;
    packets_.push_back(&p);
}

// Disarm comes first, so a capture this packet held passes to a waiting packet.
void TPkDataPacketManager::Remove(TPkDataPacket& p)
{
    Disarm(p);
    std::erase(packets_, &p);
    p.manager_ = nullptr;
}

// Hooking needs an open port with a dispatcher. Bytes from an earlier open are dropped, and every
// enabled packet is armed afresh.
void TPkDataPacketManager::Hook()
{
    if (hooked_ || !port_ || !port_->Dispatcher())
        return;
    TPkBaseDispatcher* d = port_->Dispatcher();
    window_ = new Window(*this);
    d->RegisterWndTriggerHandler(window_);
    timer_handle_ = d->AddTimerTrigger();
    hooked_ = true;
    buffer_.clear();
    scan_pos_ = 0;
    for (TPkDataPacket* p : std::vector<TPkDataPacket*>(packets_))
        if (p->enabled_)
            Arm(*p);
}

// Packets go idle but keep enabled_, so the next Hook arms them again.
void TPkDataPacketManager::Unhook()
{
    if (!hooked_)
        return;
    for (TPkDataPacket* p : packets_)
        SetMode(*p, 0); // stays enabled: armed again when the port opens
    capture_ = nullptr;
    hooked_ = false;
    if (TPkBaseDispatcher* d = port_ ? port_->Dispatcher() : nullptr) {
        d->DeregisterWndTriggerHandler(window_);
        if (timer_handle_ > 0)
            d->RemoveTrigger(timer_handle_);
    }
    timer_handle_ = 0;
    if (window_)
        window_->Dispose();
    window_ = nullptr;
    buffer_.clear();
    scan_pos_ = 0;
}

// Inside a delivery or time-out (in_event_ > 0), the arm is queued for EndEvent. Settings that
// fail are logged and the packet stays unarmed.
void TPkDataPacketManager::Arm(TPkDataPacket& p)
{
    if (!hooked_)
        return;
    if (in_event_ > 0) {
        deferred_arms_.emplace_back(&p);
        return;
    }
    try {
        p.CheckSettings();
    } catch (...) {
        qWarning("packet not armed: %s", PkExcept::DescribeCurrentException().c_str());
        return;
    }
    p.ResetMatch();
    p.wants_capture_ = false;
    p.end_code_ = 0;
    Log(p, kLogEnabled);
    // A string start waits for its string (mode 1). An any-data start collects at once (mode 2)
    // when no capture is held; otherwise it waits idle with wants_capture_.
    if (p.start_cond_ == scString) {
        SetMode(p, 1);
    } else if (!capture_) {
        SetMode(p, 2);
        TakeCapture(p);
    } else {
        SetMode(p, 0);
        p.wants_capture_ = true; // collects once the other packet's capture ends
    }
}

// The disabled entry is logged only for a packet that was armed or waiting for the capture.
void TPkDataPacketManager::Disarm(TPkDataPacket& p)
{
    std::erase_if(deferred_arms_, [&](const QPointer<TPkDataPacket>& q) { return q == &p; });
    if (p.mode_ != 0 || p.wants_capture_)
        Log(p, kLogDisabled);
    p.wants_capture_ = false;
    if (&p == capture_)
        ReleaseCapture();
    SetMode(p, 0);
    p.start_index_ = p.end_index_ = -1;
}

// The time-out runs only when timeout_ > 0. While a capture is held, Scan feeds only the capturing
// packet, so the others' half-matched start strings would go stale and are reset.
void TPkDataPacketManager::TakeCapture(TPkDataPacket& p)
{
    capture_ = &p;
    if (port_ && port_->Dispatcher() && timer_handle_ > 0)
        port_->Dispatcher()->SetTimerTrigger(timer_handle_, p.timeout_, p.timeout_ > 0);
    // The others start afresh; their partial matches are dropped.
    for (TPkDataPacket* o : packets_)
        if (o != &p && o->mode_ == 1) {
            o->start_index_ = -1;
            o->start_pos_ = 0;
        }
}

// The capture passes to the first waiting packet in list order; the !capture_ test stops the loop
// after that one.
void TPkDataPacketManager::ReleaseCapture()
{
    capture_ = nullptr;
    if (port_ && port_->Dispatcher() && timer_handle_ > 0)
        port_->Dispatcher()->SetTimerTrigger(timer_handle_, 0, false);
    for (TPkDataPacket* o : packets_)
        if (o->wants_capture_ && !capture_) {
            o->wants_capture_ = false;
            SetMode(*o, 2);
            TakeCapture(*o);
        }
}

// Only the outermost event runs the queued arms. Each is checked again, since a handler may have
// deleted the packet, moved it to another port or disabled it.
void TPkDataPacketManager::EndEvent()
{
    if (--in_event_ > 0)
        return;
    auto arms = std::move(deferred_arms_);
    deferred_arms_.clear();
    for (const auto& p : arms)
        if (p && p->manager_ == this && p->enabled_)
            Arm(*p);
}

// Bytes arriving while unhooked are dropped.
void TPkDataPacketManager::Receive(const uint8_t* data, size_t n)
{
    if (!hooked_)
        return;
    buffer_.insert(buffer_.end(), data, data + n);
    Scan();
}

// scan_pos_ advances only past bytes that delivered nothing. After a delivery, RemoveFront(i + 1)
// with scan_pos_ == i sets it to 0, so scanning resumes at the byte after the packet.
void TPkDataPacketManager::Scan()
{
    while (hooked_ && scan_pos_ < buffer_.size()) {
        const size_t i = scan_pos_;
        bool delivered = false;
        if (capture_) {
            delivered = Feed(*capture_, i);
        } else {
            // Without a capture, packets get each byte in list order; the first that delivers or
            // takes the capture ends that byte's round.
            for (TPkDataPacket* p : packets_)
                if (p->mode_ != 0) {
                    delivered = Feed(*p, i);
                    if (delivered || capture_)
                        break;
                }
        }
        if (!delivered)
            ++scan_pos_;
    }
    if (!hooked_)
        return;
    const bool partial = std::any_of(packets_.begin(), packets_.end(),
                                     [](const TPkDataPacket* p) { return p->mode_ == 1 && p->start_index_ >= 0; });
    // Example: 10 bytes buffered, with partial starts at 6 and 8: the first 6 bytes go and the
    // starts become 0 and 2.
    if (!capture_ && !partial) {
        buffer_.clear(); // nothing waits for these bytes
        scan_pos_ = 0;
    } else if (!capture_) {
        // Only the partial matches need their bytes; what lies before the earliest goes.
        long first = long(buffer_.size());
        for (const TPkDataPacket* p : packets_)
            if (p->mode_ == 1 && p->start_index_ >= 0)
                first = std::min(first, p->start_index_);
        RemoveFront(size_t(first));
    } else if (capture_ && buffer_.size() > kMaxCaptureBytes) {
        EndCapture(ecPacketTooLong);
    }
}

// A naive restart after a mismatch: pattern "ABC" on "AAB" matches 'A' at 0, fails on the second
// 'A', then tries 1 ("A" fits, pos 1), and the 'B' that follows brings pos to 2. The failing byte
// itself is tried as a fresh start last.
void TPkDataPacketManager::Retry(TPkDataPacket& p, const TPkDataPacket::Pattern& pat, long& index, size_t& pos,
                                 size_t i)
{
    // The candidate start moves on one byte at a time; the bytes up to i are matched again.
    for (size_t cand = size_t(index) + 1; cand <= i; ++cand) {
        const size_t len = i - cand + 1;
        if (len > pat.chars.size())
            continue;
        bool ok = true;
        for (size_t k = 0; k < len && ok; ++k)
            ok = pat.Matches(k, buffer_[cand + k], p.ignore_case_);
        if (ok) {
            index = long(cand);
            pos = len;
            return;
        }
    }
    index = -1;
    pos = 0;
}

// Returns true only after a delivery. The end string is searched only from the byte after a
// completed start string, and for any-data the first byte fed becomes the packet start.
bool TPkDataPacketManager::Feed(TPkDataPacket& p, size_t i)
{
    const uint8_t c = buffer_[i];
    if (p.mode_ == 1) {
        if (p.start_.Matches(p.start_pos_, c, p.ignore_case_)) {
            if (p.start_index_ < 0)
                p.start_index_ = long(i);
            ++p.start_pos_;
        } else if (p.start_index_ >= 0) {
            Retry(p, p.start_, p.start_index_, p.start_pos_, i);
        }
        if (p.start_pos_ < p.start_.chars.size())
            return false;
        Log(p, kLogStartString);
        // Since CheckSettings forbids a start longer than the size, this case is an equal size,
        // e.g. start "ABC" with size 3 delivers on the 'C'.
        if (p.end_cond_ == 0 || ((p.end_cond_ & ecPacketSize) && p.start_.chars.size() >= p.size_))
            return Deliver(p, i, false);
        SetMode(p, 2);
        TakeCapture(p);
        return false;
    }
    if (p.start_index_ < 0)
        p.start_index_ = long(i);
    if (p.end_cond_ & ecString) {
        if (p.end_.Matches(p.end_pos_, c, p.ignore_case_)) {
            if (p.end_index_ < 0)
                p.end_index_ = long(i);
            ++p.end_pos_;
        } else if (p.end_index_ >= 0) {
            Retry(p, p.end_, p.end_index_, p.end_pos_, i);
        }
        if (p.end_pos_ == p.end_.chars.size()) {
            Log(p, kLogEndString);
            return Deliver(p, i, true);
        }
    }
    // The size counts from start_index_, start string included: start "AB" with size 5 ends after
    // three more bytes, unless the end string comes first.
    if ((p.end_cond_ & ecPacketSize) && i - size_t(p.start_index_) + 1 >= p.size_)
        return Deliver(p, i, false);
    return false;
}

// Indexes are shifted down by n; a match that began inside the removed part is reset.
void TPkDataPacketManager::RemoveFront(size_t n)
{
    n = std::min(n, buffer_.size());
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(n));
    scan_pos_ = scan_pos_ > n ? scan_pos_ - n : 0;
    for (TPkDataPacket* o : packets_) {
        if (o->mode_ == 0)
            continue;
        if (o->start_index_ >= 0 && size_t(o->start_index_) < n) {
            // Its partial match fell into the removed part: it starts afresh.
            o->start_index_ = o->end_index_ = -1;
            o->start_pos_ = o->end_pos_ = 0;
        } else {
            if (o->start_index_ >= 0)
                o->start_index_ -= long(n);
            if (o->end_index_ >= 0)
                o->end_index_ -= long(n);
        }
    }
}

// The bytes are copied before RemoveFront erases them. Example with start "<", end ">" on "<ab>"
// at 0..3: from 0 to 4, or with IncludeStrings off, from 1 to 3, giving "ab".
bool TPkDataPacketManager::Deliver(TPkDataPacket& p, size_t i, bool by_string)
{
    BeginEvent();
    size_t from = size_t(std::max(p.start_index_, 0L));
    size_t to = i + 1;
    if (!p.include_strings_) {
        if (p.start_cond_ == scString)
            from = std::min(to, from + p.start_.chars.size());
        if (by_string)
            to = std::max(from, to - std::min(to, p.end_.chars.size()));
    }
    const std::vector<uint8_t> data(buffer_.begin() + long(from), buffer_.begin() + long(to));
    // Completed by a string: the end string, or the start string of a packet without an end condition.
    Log(p, by_string || p.end_cond_ == 0 ? kLogEndedByString : kLogEndedBySize, data.data(), data.size());
    // The packet is disarmed and the buffer trimmed before the handlers run; the QPointer tells
    // whether a handler deleted the packet.
    Disarm(p);
    RemoveFront(i + 1);
    QPointer<TPkDataPacket> alive(&p);
    if (p.OnPacket)
        p.OnPacket(p, data.data(), int(data.size()));
    if (alive && p.OnStringPacket)
        p.OnStringPacket(p, std::string(data.begin(), data.end()));
    // With AutoEnable, the new arm is queued and runs in EndEvent, after the handlers.
    if (alive && p.manager_ == this && p.auto_enable_ && p.enabled_)
        deferred_arms_.emplace_back(&p);
    EndEvent();
    return true;
}

// Used for both the time-out (code 0) and an over-long capture. All buffered bytes and every armed
// packet's match are dropped, and the packet is not armed again here, unlike after an AutoEnable
// delivery.
void TPkDataPacketManager::EndCapture(int32_t code)
{
    TPkDataPacket* p = capture_;
    if (!p)
        return;
    BeginEvent();
    Log(*p, kLogTimeOut);
    Disarm(*p);
    p->end_code_ = code;
    buffer_.clear(); // what the capture held goes with it
    scan_pos_ = 0;
    for (TPkDataPacket* o : packets_)
        if (o->mode_ != 0)
            o->start_index_ = o->end_index_ = -1, o->start_pos_ = o->end_pos_ = 0;
    if (p->OnTimeout)
        p->OnTimeout(*p);
    EndEvent();
}

// Only real changes of mode are logged.
void TPkDataPacketManager::SetMode(TPkDataPacket& p, int mode)
{
    if (p.mode_ == mode)
        return;
    p.mode_ = mode;
    Log(p, uint16_t(kLogModeIdle + mode));
}

// Nothing is built unless the dispatcher is logging; n goes separately as the count of delivered
// bytes that follow the name.
void TPkDataPacketManager::Log(TPkDataPacket& p, uint16_t subtype, const uint8_t* data, size_t n)
{
    TPkBaseDispatcher* d = port_ ? port_->Dispatcher() : nullptr;
    if (!d || !d->Logging())
        return;
    // The packet's name, then the delivered bytes when there are any.
    std::string text = "Packet:" + p.objectName().toStdString();
    if (n > 0)
        text.append(reinterpret_cast<const char*>(data), n);
    d->AddDispatchEntry(kLogPacket, subtype, uint32_t(n), reinterpret_cast<const uint8_t*>(text.data()),
                        uint32_t(text.size()));
}

// A timer firing with no capture held is ignored.
void TPkDataPacketManager::TimerFired()
{
    if (hooked_ && capture_)
        EndCapture(0);
}

// ---- the list ----

TPkDataPacketManagerList::~TPkDataPacketManagerList() = default;

TPkDataPacketManager* TPkDataPacketManagerList::Find(const PkPort::TPkCustomComPort* port) const
{
    for (const auto& m : managers_)
        if (m->Port() == port)
            return m.get();
    return nullptr;
}

// Keeps one manager per port, found by the port's address.
TPkDataPacketManager& TPkDataPacketManagerList::Ensure(PkPort::TPkCustomComPort& port)
{
    if (TPkDataPacketManager* m = Find(&port))
        return *m;
    managers_.push_back(std::make_unique<TPkDataPacketManager>(port));
    return *managers_.back();
}

// The queued call runs on the manager's thread; the QPointer skips it when the manager is already
// gone.
void TPkDataPacketManagerList::ReleaseLater(TPkDataPacketManager& m)
{
    QPointer<TPkDataPacketManager> target(&m);
    QMetaObject::invokeMethod(
        &m,
        [this, target] {
            if (!target || !target->Empty())
                return; // a packet joined meanwhile
            std::erase_if(managers_, [&](const auto& p) { return p.get() == target.data(); });
        },
        Qt::QueuedConnection);
}

namespace {
// The holder is left undestroyed so static teardown does not run the list's destructor after the
// application object is gone.
std::unique_ptr<TPkDataPacketManagerList>& list_slot()
{
    // Never destroyed at exit: only the application's post routine ends what it holds, whenever that runs.
    static auto* slot = new std::unique_ptr<TPkDataPacketManagerList>;
    return *slot;
}
void release_list() { list_slot().reset(); }
} // namespace

// The first use creates the list and registers release_list, which runs when the application
// object is destroyed; a later use makes a new list and registers it again.
TPkDataPacketManagerList& PacketManagers()
{
    auto& slot = list_slot();
    if (!slot) {
        slot = std::make_unique<TPkDataPacketManagerList>();
        qAddPostRoutine(release_list);
    }
    return *slot;
}

} // namespace PkPacket
