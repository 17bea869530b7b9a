#pragma once
// The device link of the main window: the serial and socket port components
// and their events, opening and closing each medium, the ASCII and binary
// exchanges, the transaction and the user session on top of them, connecting,
// pinging and reading the device information, and the idle close. The window
// owns one and is reached only through LinkWindow and OperationView.

#include "link/coms.h"
#include "link/link_timeouts.h"
#include "link/link_window.h"
#include "link/operation_guard.h"
#include "link/operation_view.h"
#include "platform/ftp_client.h"
#include "ports/pk_port.h"
#include "ports/pk_tapi.h"
#include "ports/pk_wn_port.h"

#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qdeck {

using coms::Bytes;

// The main page's communication settings that a connect reads.
struct LinkSettings {
    std::string ip_text;      // edit_comm_ip
    uint16_t tcp_port = 59911; // spin_comm_tcp_port
    std::string phone;        // edit_comm_tel_num
    int rate_choice = 0;      // cbxCOM1: 0 "Auto", 1 "9600", 2 "19200", 3 "38400"
    uint16_t ftp_port = 21;   // the network board's FTP server
};

// The lowest session number a logon returns; below it a logon was refused.
inline constexpr int32_t kFirstSession = 1000;

// The network board's FTP session.
inline constexpr uint32_t kFtpReadTimeoutMs = 10000;
inline constexpr uint32_t kFtpSendBuffer = 8192;
// Where the last file sent over FTP stands.
enum class FtpPut { none, running, confirmed, failed };

// The rate choices of cbxCOM1.
enum RateChoice : int { kRateAuto = 0, kRate9600 = 1, kRate19200 = 2, kRate38400 = 3 };

struct FrameReply {
    int32_t result = coms::kNoReply;
    Bytes payload; // unscrambled; empty when the reply had none
};

class DeviceLink {
public:
    DeviceLink(LinkWindow& window, OperationView& view);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    coms::LinkState state;
    LinkSettings settings;
    std::string filler_file; // where the logon block's filler comes from: the program's own file

    PkPort::TPkComPort com232;
    PkTapi::TPkTapiDevice mdm; // dials out and hands its call to com232
    PkWnPort::TPkWinsockPort com_tcp;
    platform::FtpClient com_ftp;
    int ftp_tag = 0; // -1 connecting, 1 connected, 2 logged in, 0 ended
    FtpPut ftp_put = FtpPut::none;
    QTimer tmrGUI; // the idle close

    // ---- transaction and session ----
    // The reply payload (the single ACK for a reply without data, the whole
    // frame for a negative minimum), empty on failure; the outcome in
    // state.last_result.
    Bytes transact(std::span<const uint8_t> command, int retries, int32_t min_result, int32_t timeout_ms);
    // The reply's result (kNoReply when none came) and payload; state.last_result stays.
    FrameReply transact_frame(std::span<const uint8_t> frame, int retries, int32_t timeout_ms);
    // The session number (kFirstSession or more), or a lower code after a message.
    int32_t user_logon(const std::string& password);
    // The same with the password the window holds.
    int32_t user_logon() { return user_logon(window_.comm_password()); }
    void user_logoff(int32_t session);

    // ---- raw streams ----
    // Writes `data` unframed to the open TCP link, waiting for output room at
    // most `limit_ms` and no longer than `stop()` stays false; the idle close
    // is held off meanwhile. False when not all of it was handed to the port.
    bool write_tcp_raw(std::span<const uint8_t> data, uint32_t limit_ms, const std::function<bool()>& stop);
    // Ends a raw stream: waits at most `drain_ms` for what write_tcp_raw handed
    // over to leave the port, ends the sending side in order, and waits at
    // most `answer_ms`, and no longer than `stop()` stays false, for the
    // device's close. False when the connection failed or closed before the
    // end, or the device reset it after: a sign that it did not take all of
    // it. A device that neither closes nor resets in time gives no sign.
    bool end_tcp_raw(uint32_t drain_ms, uint32_t answer_ms, const std::function<bool()>& stop);
    // Whether the TCP port is open and its connection made.
    bool tcp_connected() const { return tcp_link_up(); }
    // The window's terminal, for operations that report there.
    LinkWindow& window() { return window_; }

    // ---- media ----
    bool open_com_tcp(const std::string& address, uint16_t port, int32_t timeout_ms);
    void close_com_tcp(int32_t timeout_ms);
    bool open_com232();
    // Why the last open_com232 failed when only the operator can mend it (a
    // refused permission); empty otherwise.
    std::string open_refusal;
    void close_com232();
    // True when the session is logged in; `address` in the form ip_from_text gives.
    bool open_com_ftp(uint32_t address, const std::string& user, const std::string& password, int32_t timeout_ms);
    void close_com_ftp(int32_t timeout_ms);
    // Waits up to `limit_ms` for a started put to end; true when the server took the whole file.
    bool ftp_put_confirmed(uint32_t limit_ms);
    // True when the put was started on a logged-in session; ftp_put tells how it ends.
    bool send_ftp_file(const std::string& local_file, const std::string& remote_name,
                       const std::string& remote_folder);

    // ---- exchanges ----
    std::string send_ascii_command(const std::string& text, int retries, int32_t timeout_ms);
    std::optional<coms::ReplyFrame> send_frame_com232(std::span<const uint8_t> frame, int retries, int32_t timeout_ms);
    std::optional<coms::ReplyFrame> send_frame_tcp(std::span<const uint8_t> frame, int retries, int32_t timeout_ms);

    // ---- connect ----
    void ConnectClick();
    void click_disconnect();
    bool open_serial_link(bool show_errors);
    bool connect_ip(uint32_t address, uint16_t port, int32_t timeout_ms);
    bool ping_device();
    // True when the device information was read; a failed read keeps the last record.
    bool read_board_info(bool show_messages);

    // ---- events of the port components and the timer ----
    void com232PortOpen();
    void com232PortClose();
    void com232TriggerAvail(uint16_t count);
    void mdmTapiPortOpen();
    void mdmTapiPortClose();
    void mdmTapiConnect();
    void mdmTapiFail();
    void com_tcpWsConnect();
    void com_tcpWsDisconnect();
    void com_tcpWsError(int32_t code);
    void com_tcpWsAccept(bool& accept);
    void com_tcpTriggerAvail(uint16_t count);
    void com_ftpConnected();
    void com_ftpAfterClientLogin();
    void com_ftpDisconnected();
    void com_ftpWork(bool confirmed); // the end of a put
    void tmrGUITimer();

    // The wait dialog's CANCEL: connect and open waits stop, and so does the
    // exchange waiting now.
    void cancel_wait();
    // CANCEL, or ABORT of the operation that connects: the connect stops.
    bool connect_stopped() const { return state.user_cancel || view_.abort_flag() != 0; }
    // ABORT, still standing, ended a wait of this operation that the device
    // never answered: it has stopped answering.
    bool abort_met_silence() const { return abort_cut_ && view_.abort_flag() != 0; }

    // ---- device operations and dialog exchanges: one at a time ----
    // A refused start tells the operator.
    OperationGuard guard;
    bool operation_running() const { return guard.busy(); }

    // ---- receive buffers and the small state the components' tags do not hold ----
    Bytes serial_reply;
    Bytes tcp_receive;
    uint32_t last_rx_tick = 0;
    int terminal_tag = 0;    // 1 after the RECEIVE banner, 0 after the TRANSMIT banner
    uint32_t idle_stamp = 0; // tick of the last transaction over TCP or modem; 0 when none is pending
    int dialling = 0;        // btn_connect's tag: 1 while a modem call is being dialled
    int hangup_requested = 0; // btn_disconnect's tag: 1 when the operator asked to hang up

private:
    friend class ExchangeScope;
    Medium medium() const;
    bool serial_open() const;
    bool serial_lost() const;
    bool tcp_open() const;
    // Where a wait began: the CANCEL count, and whether ABORT was already pressed.
    struct WaitMark {
        uint64_t serial = 0;
        bool aborted = false;
    };
    // The mark of a wait that begins now. A cleared ABORT flag forgets that
    // ABORT met a silent device: a new operation or stream has begun.
    WaitMark wait_mark();
    // CANCEL since the wait began (during a connect, CANCEL or ABORT at any
    // time before), or ABORT pressed during it: the wait in progress ends at once.
    bool cancelled_since(const WaitMark& mark) const
    {
        return cancel_serial_ != mark.serial || (connecting_ && connect_stopped()) ||
               (!mark.aborted && view_.abort_flag() != 0);
    }
    // Notes a wait that ABORT ended before the device answered.
    void note_abort(const WaitMark& mark, bool answered);
    // The wait for the reply (or the connection) of an exchange or open that
    // begins now, and its retries: after ABORT met a silent device, what is
    // left of the short time all later waits share, and no retry.
    uint32_t reply_limit(uint32_t limit, int& retries);
    void stamp_idle();
    void turn_event_loop_once();
    void receive_banner_line(const std::string& line);
    void transmit_banner();
    void clear_link_if_medium(Medium m);
    void tcp_link_gone(); // the TCP port's connection ended or failed
    void bound_receive_buffer(Bytes& buffer);
    void wire_components();
    void wire_ftp();

    // Serial writes: in pieces that fit the output buffer, and the handling of a failed write.
    bool put_bytes(PkPort::TPkCustomComPort& port, std::span<const uint8_t> data, uint32_t limit_ms);
    bool write_serial(std::span<const uint8_t> data, uint32_t limit_ms);
    void wait_output_drained(PkPort::TPkCustomComPort& port, uint32_t limit_ms);
    void arm_output_room(PkPort::TPkCustomComPort& port, uint32_t bytes);

    struct AsciiOutcome {
        int32_t result = coms::kNoReply;
        Bytes reply;
    };
    AsciiOutcome ascii_transaction(std::span<const uint8_t> command, int retries, uint32_t timeout_ms);
    std::optional<coms::ReplyFrame> binary_exchange(std::span<const uint8_t> frame, int retries, uint32_t timeout_ms);

    void connect_tcp_medium(bool show_dialog);
    void connect_serial_medium(bool show_dialog);
    void connect_modem_medium(bool show_dialog);
    void attempt_hang_up();
    bool reopen_serial_at(uint32_t baud, bool show_errors);
    void end_connect_dialog(bool shown);
    bool tcp_link_up() const;

    LinkWindow& window_;
    OperationView& view_;
    bool connecting_ = false;
    bool abort_cut_ = false;          // see abort_met_silence
    uint32_t after_abort_start_ = 0;  // when the waits after it began sharing their time; 0: not yet
    int exchanges_waiting_ = 0;
    uint64_t cancel_serial_ = 0;
    uint64_t tcp_errors_ = 0; // errors the TCP port has reported
    struct OutputTrigger {
        const void* dispatcher = nullptr;
        int32_t handle = 0;
    };
    OutputTrigger serial_room_, tcp_room_;
};

// Texts of the link shown to the operator.
namespace link_text {
inline constexpr const char* kCommErrorTitle = "Encoder/Decoder Communications Error";
inline constexpr const char* kTcpNotConnected = "Ethernet TCP Port Not Connected";
inline constexpr const char* kOperationBusyTitle = "Encoder/Decoder Busy";
inline constexpr const char* kOperationBusy =
    "Another Encoder/Decoder operation is in progress.\nWait for it to finish and try again.";
} // namespace link_text

} // namespace qdeck
