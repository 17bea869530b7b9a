// The link's components, their events, the idle close and the one-operation rule.
#include "link/device_link.h"

#include "link/terminal_text.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "ports/pk_except.h"
#include "util/quor_utils_ticks.h"

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>

namespace qdeck {

namespace {

// Bytes nobody waits for are kept only up to the largest reply.
constexpr size_t kIdleReceiveLimit = coms::frame_header_size + coms::max_binary_payload;

// Runs an event handler body; nothing it raises may leave into the event loop.
template <class F>
void guarded(const char* what, F&& f) noexcept
{
    // Any exception from the handler body is caught and logged with its description under the
    // given label.
    try {
        f();
    } catch (...) {
        qWarning("%s failed: %s", what, PkExcept::DescribeCurrentException().c_str());
    }
}

std::string own_program_file()
{
    // Uses the application's path when a Qt application object exists; otherwise it falls back to
    // the Linux link to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return "/proc/self/exe";
}

} // namespace

DeviceLink::DeviceLink(LinkWindow& window, OperationView& view)
    : filler_file(own_program_file()), window_(window), view_(view)
{
    // The serial port is set to 9600 baud, 8N1 and no flow control. It is opened only on request
    // and never prompts for a port.
    com232.SetComNumber(1);
    com232.SetBaud(9600);
    com232.SetParity(PkPort::pNone);
    com232.SetDataBits(8);
    com232.SetStopBits(1);
    com232.SetInSize(4096);
    com232.SetOutSize(4096);
    com232.SetHWFlowOptions(0);
    com232.SetSWFlowOptions(PkPort::swfNone);
    com232.SetAutoOpen(false);
    com232.SetPromptForPort(false);
    // Every serial event is handled on the GUI thread, and the exchanges wait
    // there for their replies: that thread takes the input itself as it comes.
    com232.SetDirectInput(true);
    // -1 marks the serial port closed, the same value com232PortClose sets; both open handlers set
    // it to 1.
    com232.Tag = -1;

    mdm.SetComPort(&com232);
    // The modem makes a single dial attempt per connect.
    mdm.MaxAttempts = 1;
    mdm.Tag = 0;

    com_tcp.SetDeviceLayer(PkPort::dlWinsock);
    com_tcp.SetWsTelnet(false);
    com_tcp.SetAutoOpen(false);
    com_tcp.SetInSize(8192);
    com_tcp.SetOutSize(8192);
    // The port itself would wait for its output with the event loop stopped: close_com_tcp waits instead.
    com_tcp.CloseFlushLimitMs = 0;
    // The port matches the default tcp_port in LinkSettings.
    com_tcp.SetWsPort("59911");
    com_tcp.Tag = 0;

    tmrGUI.setInterval(int(kIdleTimerMs));
    wire_components();
    wire_ftp();
    guard.on_refused = [] { platform::inform(link_text::kOperationBusyTitle, link_text::kOperationBusy); };
}

DeviceLink::~DeviceLink()
{
    // The components may still report their close; nothing of this link may run then.
    com232.OnPortOpen = nullptr;
    com232.OnPortClose = nullptr;
    com232.SetOnTriggerAvail(nullptr);
    mdm.OnTapiPortOpen = nullptr;
    mdm.OnTapiPortClose = nullptr;
    mdm.OnTapiConnect = nullptr;
    mdm.OnTapiFail = nullptr;
    com_tcp.OnWsConnect = nullptr;
    com_tcp.OnWsDisconnect = nullptr;
    com_tcp.OnWsError = nullptr;
    com_tcp.OnWsAccept = nullptr;
    com_tcp.SetOnTriggerAvail(nullptr);
    // Removes every connection whose sender and context object are both com_ftp.
    QObject::disconnect(&com_ftp, nullptr, &com_ftp, nullptr);
}

void DeviceLink::wire_components()
{
    // Each component event goes through guarded under its own label. A throwing handler is then
    // logged by name instead of escaping into the port's dispatcher or the Qt event loop.
    com232.OnPortOpen = [this](PkPort::TPkCustomComPort&) { guarded("serial port open", [&] { com232PortOpen(); }); };
    com232.OnPortClose = [this](PkPort::TPkCustomComPort&) {
        guarded("serial port close", [&] { com232PortClose(); });
    };
    com232.SetOnTriggerAvail([this](PkPort::TPkCustomComPort&, uint16_t count) {
        guarded("serial receive", [&] { com232TriggerAvail(count); });
    });
    mdm.OnTapiPortOpen = [this](PkTapi::TPkCustomTapiDevice&) { guarded("modem port open", [&] { mdmTapiPortOpen(); }); };
    mdm.OnTapiPortClose = [this](PkTapi::TPkCustomTapiDevice&) {
        guarded("modem port close", [&] { mdmTapiPortClose(); });
    };
    mdm.OnTapiConnect = [this](PkTapi::TPkCustomTapiDevice&) { guarded("modem connect", [&] { mdmTapiConnect(); }); };
    mdm.OnTapiFail = [this](PkTapi::TPkCustomTapiDevice&) { guarded("modem failure", [&] { mdmTapiFail(); }); };
    com_tcp.OnWsConnect = [this](PkWnPort::TPkCustomWinsockPort&) { guarded("TCP connect", [&] { com_tcpWsConnect(); }); };
    com_tcp.OnWsDisconnect = [this](PkWnPort::TPkCustomWinsockPort&) {
        guarded("TCP disconnect", [&] { com_tcpWsDisconnect(); });
    };
    com_tcp.OnWsError = [this](PkWnPort::TPkCustomWinsockPort&, int32_t code) {
        guarded("TCP error", [&] { com_tcpWsError(code); });
    };
    com_tcp.OnWsAccept = [this](PkWnPort::TPkCustomWinsockPort&, uint32_t, bool& accept) {
        guarded("TCP accept", [&] { com_tcpWsAccept(accept); });
    };
    com_tcp.SetOnTriggerAvail([this](PkPort::TPkCustomComPort&, uint16_t count) {
        guarded("TCP receive", [&] { com_tcpTriggerAvail(count); });
    });
    // tmrGUI is the context object, so this connection ends when the timer is destroyed.
    QObject::connect(&tmrGUI, &QTimer::timeout, &tmrGUI, [this] { guarded("idle close", [&] { tmrGUITimer(); }); });
}

Medium DeviceLink::medium() const
{
    // TCP wins over modem when both flags are set; serial is the fallback when neither is.
    return state.tcp_link ? Medium::tcp : state.modem_link ? Medium::modem : Medium::serial;
}

bool DeviceLink::serial_open() const { return com232.PortState() == PkPort::psOpen; }

bool DeviceLink::serial_lost() const
{
    const PkUser::TPkBaseDispatcher* d = com232.Dispatcher();
    // A closed port never counts as lost. An open one counts only when its dispatcher exists and
    // reports the device gone.
    return serial_open() && d && d->DeviceLost();
}

bool DeviceLink::tcp_open() const { return com_tcp.PortState() == PkPort::psOpen; }

void DeviceLink::turn_event_loop_once() { platform::program_clock().wait_for_events(0); }

void DeviceLink::stamp_idle()
{
    idle_stamp = QuorUtils::ticks_elapsed(0);
    // The timer is restarted only if stopped; tmrGUITimer stops it and clears the stamp when the
    // link is closed or not remote.
    if (!tmrGUI.isActive())
        tmrGUI.start();
}

// ---- terminal ----

void DeviceLink::receive_banner_line(const std::string& line)
{
    // With receive display off, nothing is written and terminal_tag stays as it was, so the banner
    // still comes with the next shown line.
    if (!window_.display_receive())
        return;
    // The RECEIVE banner is written only after a TRANSMIT banner, so a run of received lines
    // shares one banner.
    if (terminal_tag != 1) {
        window_.terminal_line(kReceiveBanner);
        terminal_tag = 1;
    }
    window_.terminal_line(line);
}

void DeviceLink::transmit_banner()
{
    // Mirrors the receive side: one TRANSMIT banner per switch of direction, and only while
    // transmit display is on.
    if (window_.display_transmit() && terminal_tag != 0) {
        window_.terminal_line(kTransmitBanner);
        terminal_tag = 0;
    }
}

// ---- events ----

void DeviceLink::clear_link_if_medium(Medium m)
{
    // The medium in use went away: so did the link and what was known of it.
    if (medium() != m)
        return;
    state.connected = false;
    // Clearing board_checked makes the next connect read the device information again.
    state.board_checked = false;
}

void DeviceLink::com232PortOpen()
{
    receive_banner_line("COM Port Open");
    com232.Tag = 1;
    window_.set_link_buttons_enabled(false);
}

void DeviceLink::com232PortClose()
{
    // Both tags are reset because the modem's call runs over com232, given to mdm in the
    // constructor.
    com232.Tag = -1;
    mdm.Tag = 0;
    receive_banner_line("COM Port Closed");
    window_.set_status("COM Port Not Connected");
    window_.set_link_buttons_enabled(true);
    // A call's data go through this port: without it the call carries no link either.
    clear_link_if_medium(Medium::serial);
    clear_link_if_medium(Medium::modem);
}

void DeviceLink::bound_receive_buffer(Bytes& buffer)
{
    // Trimming happens only while no exchange waits for a reply, and it keeps the newest bytes. A
    // buffer holding 30 bytes more than the limit loses its first 30.
    if (exchanges_waiting_ > 0 || buffer.size() <= kIdleReceiveLimit)
        return;
    buffer.erase(buffer.begin(), buffer.end() - std::ptrdiff_t(kIdleReceiveLimit));
}

void DeviceLink::com232TriggerAvail(uint16_t)
{
    Bytes got;
    // Reads everything ready regardless of count. Rechecking serial_open on each byte stops the
    // read if the port closes meanwhile.
    while (serial_open() && com232.CharReady())
        got.push_back(uint8_t(com232.GetChar()));
    serial_reply.insert(serial_reply.end(), got.begin(), got.end());
    bound_receive_buffer(serial_reply);
    window_.sync_terminal_enable();
    if (window_.display_receive()) {
        const std::string shown = terminal_text(got);
        // After a TRANSMIT banner the text always starts a new line under a fresh banner.
        // Otherwise non-empty text joins the last line when it follows the previous receipt within
        // kTerminalJoinMs, so a reply that arrives in pieces reads as one line.
        if (terminal_tag != 1) {
            window_.terminal_line(kReceiveBanner);
            window_.terminal_line(shown);
            terminal_tag = 1;
        } else if (!shown.empty()) {
            // A zero tick means nothing was received yet, so the first text never joins an older
            // line.
            if (last_rx_tick != 0 && QuorUtils::ticks_elapsed(last_rx_tick) < kTerminalJoinMs)
                window_.terminal_append(shown);
            else
                window_.terminal_line(shown);
        }
    }
    // Only a receipt that brought bytes moves the join window.
    if (!got.empty())
        last_rx_tick = QuorUtils::ticks_elapsed(0);
}

void DeviceLink::mdmTapiPortOpen()
{
    receive_banner_line("MODEM Port Open");
    // An open modem port holds com232 open. mdm.Tag stays 0 until mdmTapiConnect sets 1.
    com232.Tag = 1;
    mdm.Tag = 0;
    window_.set_status("MODEM Port Opened, Not Connected");
    window_.set_link_buttons_enabled(false);
}

void DeviceLink::mdmTapiPortClose()
{
    receive_banner_line("MODEM Port Closed");
    com232.Tag = -1;
    mdm.Tag = 0;
    window_.set_status("MODEM Not Connected");
    state.board_checked = false;
    dialling = 0;
    // A closed modem port ends any dial or hang-up still marked as pending.
    hangup_requested = 0;
    window_.set_link_buttons_enabled(true);
    clear_link_if_medium(Medium::modem);
}

void DeviceLink::mdmTapiFail()
{
    receive_banner_line(mdm.FailureCodeMsg(mdm.FailureCode()));
    mdm.Tag = 0;
    window_.set_status("MODEM Error, Not Connected");
    state.board_checked = false;
    // Unlike the close handlers, a failure clears connected whatever medium is selected.
    state.connected = false;
    hangup_requested = 0;
    dialling = 0; // the dial wait ends at once
    window_.set_link_buttons_enabled(true);
}

void DeviceLink::mdmTapiConnect()
{
    const std::string rate = std::to_string(mdm.BPSRate());
    receive_banner_line("MODEM Connected at " + rate);
    mdm.Tag = 1;
    window_.set_status("MODEM Connected at " + rate + " BAUD");
    dialling = 0;
    hangup_requested = 0;
    window_.set_link_buttons_enabled(false);
    // Ping is tried at most twice; the second try runs only if the first fails.
    state.connected = ping_device() || ping_device();
    if (state.connected) {
        read_board_info(true);
        state.board_checked = true;
    }
}

void DeviceLink::com_tcpWsConnect()
{
    // Tag 1 means connected. tmrGUITimer treats any Tag above 0 as up.
    com_tcp.Tag = 1;
    window_.set_link_buttons_enabled(false);
}

void DeviceLink::tcp_link_gone()
{
    window_.set_link_buttons_enabled(true);
    // Whoever ended it, the status must not go on saying connected.
    if (medium() == Medium::tcp)
        window_.set_status(link_text::kTcpNotConnected);
    clear_link_if_medium(Medium::tcp);
}

void DeviceLink::com_tcpWsDisconnect()
{
    com_tcp.Tag = 0;
    tcp_link_gone();
}

void DeviceLink::com_tcpWsError(int32_t)
{
    ++tcp_errors_;
    // -1 after an error and 0 after a disconnect both read as down in the idle check.
    com_tcp.Tag = -1;
    tcp_link_gone();
}

// An accepted connection gets 2, which still counts as up; a refused one gets -2.
void DeviceLink::com_tcpWsAccept(bool& accept) { com_tcp.Tag = accept ? 2 : -2; }

void DeviceLink::com_tcpTriggerAvail(uint16_t)
{
    // TCP input goes only into tcp_receive; it is never echoed to the terminal.
    while (tcp_open() && com_tcp.CharReady())
        tcp_receive.push_back(uint8_t(com_tcp.GetChar()));
    bound_receive_buffer(tcp_receive);
}

// ---- idle close ----

void DeviceLink::tmrGUITimer()
{
    // A zero stamp means no remote transaction is pending, so there is nothing to time.
    if (idle_stamp == 0)
        return;
    // A running operation or exchange is not idle, whatever the stamp says.
    if (guard.busy() || exchanges_waiting_ > 0 || connecting_)
        return;
    const bool remote = state.tcp_link || state.modem_link;
    // TCP is up when the port is open and its Tag is above 0; the modem is up only when
    // mdmTapiConnect set Tag 1.
    const bool up = state.tcp_link ? tcp_open() && com_tcp.Tag > 0 : state.modem_link && mdm.Tag == 1;
    // A remote link that is up is kept until kIdleCloseMs pass since the last stamp. A remote link
    // already down is disconnected at once. A serial link is never disconnected here, but its
    // stamp is cleared and the timer stopped.
    if (remote && up && QuorUtils::ticks_elapsed(idle_stamp) < kIdleCloseMs)
        return;
    if (remote)
        click_disconnect();
    idle_stamp = 0;
    tmrGUI.stop();
}

// ---- cancel and operations ----

DeviceLink::WaitMark DeviceLink::wait_mark()
{
    const bool aborted = view_.abort_flag() != 0;
    // A clear ABORT flag means a new operation began, so the shared post-abort time starts over.
    if (!aborted) {
        abort_cut_ = false;
        after_abort_start_ = 0;
    }
    return {cancel_serial_, aborted};
}

void DeviceLink::note_abort(const WaitMark& mark, bool answered)
{
    // The silence is noted only when ABORT was pressed during this wait, not before it began, and
    // no answer came.
    if (!answered && !mark.aborted && view_.abort_flag() != 0)
        abort_cut_ = true;
}

uint32_t DeviceLink::reply_limit(uint32_t limit, int& retries)
{
    // Until ABORT has met a silent device, the caller's limit and retries pass through unchanged.
    if (!abort_met_silence())
        return limit;
    // The first wait after that starts a window that every later wait draws from, and each loses
    // its retries. With 1500 ms already spent, a wait gets min(limit, kAfterAbortMs - 1500). Once
    // kAfterAbortMs is reached it gets 0.
    if (after_abort_start_ == 0)
        after_abort_start_ = QuorUtils::ticks_elapsed(0);
    retries = 0;
    const uint32_t spent = QuorUtils::ticks_elapsed(after_abort_start_);
    // The subtraction is reached only while spent is below kAfterAbortMs, so it cannot wrap.
    return spent >= kAfterAbortMs ? 0 : std::min(limit, kAfterAbortMs - spent);
}

void DeviceLink::cancel_wait()
{
    // Raising the count makes cancelled_since true for every wait marked before now. Off a modem,
    // user_cancel is what connect_stopped reads.
    ++cancel_serial_;
    // On a modem link CANCEL hangs up.
    if (state.modem_link)
        click_disconnect();
    else
        state.user_cancel = true;
}

} // namespace qdeck
