// Connecting by the site's medium, pinging, reading the device information,
// and disconnecting.
#include "link/device_link.h"

#include "config/working_config.h"
#include "platform/event_wait.h"
#include "platform/prompts.h"
#include "util/quor_utils_text.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace qdeck {

namespace {

// open_serial_link sends the switch-to-38400 commands at each of these rates in turn, so a device
// listening at either rate ends up at 38400, and the last rate tried leaves the port itself at
// 38400 for the ping.
constexpr uint32_t kAutoBaudRates[] = {9600, 38400};
constexpr uint32_t kFastBaud = 38400;
constexpr uint32_t kSlowBaud = 9600;
constexpr int32_t kPingTimeoutMs = 2000;
constexpr int32_t kBootPingTimeoutMs = 5000;
constexpr int32_t kInfoTimeoutMs = 2000;
constexpr int32_t kSetBaudTimeoutMs = 500;
// The reply to the ASCII baud command is never used, so its wait is kept short.
constexpr int32_t kBaudTextTimeoutMs = 20;
constexpr uint8_t kBaudCode38400 = 7;

constexpr uint32_t kFirstInfoVersion = 0x6005B;  // firmware that has the device information command
constexpr uint32_t kFirstFitVersion = 0x6005D;   // the range of firmware this program fits
constexpr uint32_t kLastFitVersion = 0x90000;
constexpr uint32_t kFirstFitNicVersion = 0x30008;
// A board of type kNetworkBoard gets the NIC queries on older firmware, and both types get the NIC
// version check.
constexpr uint8_t kNetworkBoard = 2, kNetworkBoardNoModem = 3;

// Shown only when a connect fails on that medium; an operator's cancel shows nothing.
const char* const kCannotCommunicateTcp =
    "Cannot Communicate with the Encoder/Decoder\nVerify the PC and Encoder/Decoder are connected to the "
    "network\nMake sure the Encoder/Decoder IP Address & TCP Port are correct";
const char* const kCannotCommunicateSerial =
    "Cannot Communicate with the Encoder/Decoder.\nVerify that the Encoder/Decoder has Power\nand that the Serial "
    "Cable is Connected.";
const char* const kCannotOpenPort = "Unable to Open the Communications Port.  Check COM Port Settings and Insure no "
                                    "other Programs are using the Port.";
const char* const kMainVersionTitle = "QuorDECK Version Error";
const char* const kMainVersionText =
    "The QuorDECK Firmware Version is Incorrect.\n\nUpgrade the QuorDECK to the Current Firmware Version "
    "by\nSelecting the \"Upgrade Firmware\" Button on the \"Utilities\" Tab\n-OR- Use the Correct Configuration "
    "Software for the QuorDECK.";
const char* const kNicVersionTitle = "QuorLAN Version Error";
const char* const kNicVersionText =
    "The QuorLAN Firmware Version is Incorrect.\n\nUpgrade the QuorLAN to the Current Firmware Version by\nSelecting "
    "the \"Upgrade Firmware\" Button on the \"Utilities\" Tab\nand then selecting the \"QuorLAN\" tab from the "
    "FLASH Utility.";

// Notes that a connect runs, for the exchanges it starts.
class ConnectScope {
public:
    // The flag is raised on construction and dropped on destruction, so connecting_ falls back to
    // false on every return path of ConnectClick.
    explicit ConnectScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ConnectScope() { flag_ = false; }
    ConnectScope(const ConnectScope&) = delete;
    ConnectScope& operator=(const ConnectScope&) = delete;

private:
    // A reference: the flag must outlive the scope.
    bool& flag_;
};

} // namespace

// Resets the per-connect state, then hands off to the TCP, modem or serial connect according to
// the state flags. last_result is preset to failure so that any early return leaves a failure
// behind.
void DeviceLink::ConnectClick()
{
    if (connecting_)
        return; // re-entered from a wait of the connect itself
    // Outside an operation the connect is one of its own: a close waits for its end.
    std::optional<OperationGuard::Scope> own_turn;
    // An operation that already holds the guard keeps it; otherwise the optional holds this
    // connect's own scope until the function returns.
    if (!guard.busy())
        own_turn.emplace(guard.begin());
    // send_frame_com232 and send_frame_tcp read connecting_ so that a link lost during a connect
    // fails at once instead of calling ConnectClick again.
    ConnectScope connecting(connecting_);
    // Read before any medium shows its own dialog: if a dialog is already showing, the medium
    // shows none.
    const bool dialog_was_showing = view_.wait_dialog_showing();
    // A modem link whose mdm.Tag is 1 is left as it is, without a new dial.
    if (state.modem_link && mdm.Tag == 1)
        return;
    // Never to the address stored before while the field shows another.
    if (state.tcp_link && !window_.connect_address_valid()) {
        // Drops an existing link so that the connected state cannot stand for the address stored
        // before.
        if (state.connected)
            click_disconnect();
        state.last_result = coms::kConnectFailed;
        return;
    }
    serial_reply.clear();
    // Every connect starts out binary; only ping_device may switch a serial link to the ASCII
    // protocol.
    state.binary_protocol = true;
    state.last_result = coms::kConnectFailed;
    state.user_cancel = false;
    if (state.tcp_link)
        connect_tcp_medium(!dialog_was_showing);
    else if (state.modem_link)
        connect_modem_medium(!dialog_was_showing);
    else
        connect_serial_medium(!dialog_was_showing);
    // Whatever the medium did, a link that is not up ends as a failed connect.
    if (!state.connected)
        state.last_result = coms::kConnectFailed;
    // Cleared so that a cancel during this connect does not carry over into the next exchange.
    state.user_cancel = false;
}

// Matches the success test in open_com_tcp: the port is open and its Tag has turned positive.
bool DeviceLink::tcp_link_up() const { return tcp_open() && com_tcp.Tag > 0; }

// Undoes what a medium did when it showed its dialog; the cancel flag is cleared either way.
void DeviceLink::end_connect_dialog(bool shown)
{
    if (shown) {
        view_.hide_wait();
        view_.set_pages_enabled(true);
    }
    state.user_cancel = false;
}

void DeviceLink::connect_tcp_medium(bool show_dialog)
{
    const std::string port = std::to_string(settings.tcp_port);
    window_.set_status("Connecting to QuorLAN TCP Port");
    if (show_dialog) {
        view_.set_pages_enabled(false);
        view_.show_wait("... Wait a Moment ...\nConnecting to IP " + settings.ip_text + "\nTCP Port " + port);
        state.user_cancel = false;
    }
    // The ping is sent only when the port opened, because && short-circuits.
    state.connected = open_com_tcp(settings.ip_text, settings.tcp_port, int32_t(kTcpConnectMs)) && ping_device();
    if (state.connected)
        state.board_checked = read_board_info(!state.board_checked);
    // A device may let go right after its answer, and the operator may cancel
    // at any moment: connected means a link that is still up.
    const bool cancelled = connect_stopped();
    state.connected = state.connected && !cancelled && tcp_link_up();
    if (state.connected) {
        window_.set_status("Connected to Ethernet TCP Port " + port);
    } else {
        state.board_checked = false;
        // Closed on every failure, including a cancel, so no half-open port is left.
        close_com_tcp(kTcpCloseMs);
        if (cancelled) {
            window_.set_status(link_text::kTcpNotConnected); // the operator's choice, not a failure
        } else {
            window_.set_status("Unable to Connect to the TCP Port");
            platform::inform(link_text::kCommErrorTitle, kCannotCommunicateTcp);
        }
    }
    end_connect_dialog(show_dialog);
}

void DeviceLink::connect_serial_medium(bool show_dialog)
{
    const int com = com232.ComNumber();
    // COM numbers outside 1..32 are refused; during start-up this happens silently.
    if (com < 1 || com > 32) {
        if (!window_.starting_up())
            platform::inform("", "Select a Valid COM Port or MODEM");
        return;
    }
    const std::string name = "COM " + std::to_string(com);
    window_.set_status("Connecting to COM Port");
    if (show_dialog) {
        view_.set_pages_enabled(false);
        view_.show_wait("... Wait a Moment ...\nConnecting to COM Port");
        state.user_cancel = false;
    }
    // A rate choice out of range falls back to automatic detection.
    if (settings.rate_choice < kRateAuto || settings.rate_choice > kRate38400)
        settings.rate_choice = kRateAuto;
    if (settings.rate_choice == kRateAuto) {
        state.connected = open_serial_link(true);
    } else {
        // "19200" has always opened at 9600.
        close_com232();
        // The port is closed first so that the new baud takes effect when it reopens.
        com232.SetBaud(int32_t(settings.rate_choice == kRate38400 ? kFastBaud : kSlowBaud));
        // open_com232 fills open_refusal only on a denied permission, so other open failures show
        // no message here.
        if (!connect_stopped() && open_com232())
            state.connected = ping_device();
        else if (!open_refusal.empty() && !window_.starting_up())
            platform::inform("", open_refusal);
    }
    if (state.connected && !connect_stopped())
        state.board_checked = read_board_info(!state.board_checked);
    // Read after the connect, because the automatic path may have moved the port to 38400.
    const std::string rate = std::to_string(com232.Baud());
    if (connect_stopped()) {
        // The operator's CANCEL: the port is left closed and nothing is reported.
        close_com232();
        state.connected = false;
        window_.set_status(name + " Not Connected");
    } else if (state.connected) {
        window_.set_status(name + " Connected at " + rate + " BAUD");
    } else {
        // Tells a port that opened but got no answer apart from a port that never opened.
        window_.set_status(serial_open() ? name + " Opened at " + rate + " BAUD, No Response"
                                         : name + " Not Connected");
    }
    end_connect_dialog(show_dialog);
}

void DeviceLink::connect_modem_medium(bool show_dialog)
{
    const std::string number = settings.phone;
    // A number shorter than seven characters is refused before any dial.
    if (number.size() < 7) {
        platform::inform("", "No valid phone number configured");
        return;
    }
    window_.set_status("Dialing: " + number);
    // An operation's own dialog stays: its ABORT ends the dialling.
    if (show_dialog) {
        view_.set_pages_enabled(false);
        view_.show_wait("... Wait a Moment ...\nMODEM Dialing ... " + number);
    }
    state.user_cancel = false;
    state.connected = false;
    // The wait below ends when mdm.Tag, hangup_requested or dialling leaves the value set here,
    // when the link connects, or when the operator cancels; click_disconnect sets dialling to 0
    // for that reason.
    mdm.Tag = 0;
    hangup_requested = 0;
    dialling = 1;
    com232.SetBaud(57600);
    bool dialled = true;
    try {
        // Dial may throw; a failed dial skips the wait entirely.
        mdm.Dial(number);
    } catch (...) {
        dialled = false;
        dialling = 0;
    }
    if (dialled)
        platform::wait_until(
            [&] { return state.connected || connect_stopped() || mdm.Tag != 0 || dialling != 1; }, kDialMs);
    // A call still being set up when the wait ends is not left behind.
    if (!state.connected && mdm.CallActive() && mdm.Tag != 1)
        attempt_hang_up();
    dialling = 0;
    if (show_dialog) {
        view_.hide_wait();
        view_.set_pages_enabled(true);
    }
}

// Exceptions are swallowed, so a hang-up with no call under way raises nothing to the caller.
void DeviceLink::attempt_hang_up()
{
    try {
        mdm.CancelCall();
    } catch (...) {
    }
}

// Closes the port, sets the baud and reopens it. It returns false with the port closed on an open
// failure or on a cancel. Open errors are shown only when show_errors is set and the program is
// not starting up, using the refusal text if there is one.
bool DeviceLink::reopen_serial_at(uint32_t baud, bool show_errors)
{
    close_com232();
    com232.SetBaud(int32_t(baud));
    if (!open_com232()) {
        if (show_errors && !window_.starting_up())
            platform::inform("", open_refusal.empty() ? std::string(kCannotOpenPort) : open_refusal);
        close_com232();
        return false;
    }
    if (connect_stopped()) {
        close_com232();
        return false;
    }
    return true;
}

bool DeviceLink::open_serial_link(bool show_errors)
{
    // A port already open at 38400 whose device answers needs no rate probe.
    if (serial_open() && uint32_t(com232.Baud()) == kFastBaud && ping_device())
        return true;
    state.last_result = coms::kConnectFailed;
    serial_reply.clear();
    for (const uint32_t baud : kAutoBaudRates) {
        if (!reopen_serial_at(baud, show_errors))
            return false;
        // Both forms of "go to 38400": whichever protocol the device speaks.
        send_ascii_command(std::string{char(coms::SOH)} + "SCFG|BAUD|7" + char(coms::EOT), 0, kBaudTextTimeoutMs);
        transact(coms::build_int_command(coms::CMD_SET_BAUD, 1, kBaudCode38400, 0, 0), 1, 1, kSetBaudTimeoutMs);
        // Let the device settle at its new rate.
        platform::pause_with_events(std::max<uint32_t>(1, uint32_t(std::lround(500.0 / baud))));
        if (connect_stopped()) {
            close_com232();
            return false;
        }
    }
    bool answered = ping_device();
    if (!answered && connect_stopped()) {
        close_com232();
        return false;
    }
    // A second chance: the port is reopened fresh at 38400, without error messages, and pinged
    // once more.
    if (!answered) {
        state.binary_protocol = true;
        if (!reopen_serial_at(kFastBaud, false))
            return false;
        answered = ping_device();
    }
    // No message is shown after a cancel: the failure was the operator's choice.
    if (!answered && show_errors && !window_.starting_up() && !connect_stopped())
        platform::inform(link_text::kCommErrorTitle, kCannotCommunicateSerial);
    return answered;
}

// Tries a binary ping first. On a serial link it then tries an ASCII ping and, on success, leaves
// binary_protocol false, so later frames are built in ASCII. On TCP a boot link gets a
// boot-control ping with a longer wait and one retry. Any failure leaves the protocol binary.
bool DeviceLink::ping_device()
{
    state.binary_protocol = true;
    if (!transact(coms::build_frame(coms::CMD_PING, {}, 0, 0), 0, 0, kPingTimeoutMs).empty())
        return true;
    if (!state.tcp_link) {
        state.binary_protocol = false;
        if (!transact(coms::build_frame(coms::CMD_PING, {}, 0, -1), 0, 0, kPingTimeoutMs).empty())
            return true; // old firmware: the link stays in the ASCII protocol
        state.binary_protocol = true;
        return false;
    }
    if (state.boot_link) {
        static constexpr uint8_t boot_ping[] = {0, 0, 'P', 'I'};
        return !transact(coms::build_frame(coms::CMD_BOOT_CONTROL, boot_ping, 0, 0), 0, 1, kBootPingTimeoutMs)
                    .empty();
    }
    return false;
}

// Asks for the device information and falls back to the version query when the firmware is older
// than kFirstInfoVersion. It stores the record and refreshes the window, then warns about firmware
// versions outside the supported range. It returns false, with the stored record untouched, when
// neither query yields data.
bool DeviceLink::read_board_info(bool show_messages)
{
    auto& stored = config::working_config().board_info;
    const tBoardInfo before = stored.rec;
    tBoardInfo info{};
    info.model_type = 1;
    // 0 builds a binary frame and -1 an ASCII one, matching the protocol that ping_device settled
    // on.
    const int kind = state.binary_protocol ? 0 : -1;
    bool read = false;

    const Bytes reply = transact(coms::build_frame(coms::CMD_QUERY_BOARD_INFO, {}, 0, kind), 1, 1, kInfoTimeoutMs);
    // A short reply is no device information, though the device accepted the command.
    if (reply.size() >= sizeof(tBoardInfo)) {
        main_config::board_info_from_device(reply, info);
        read = true;
    }
    // This also runs when the information query failed: info{} leaves main_version at 0, which is
    // below kFirstInfoVersion.
    if (info.main_version < kFirstInfoVersion) {
        const Bytes v = transact(coms::build_frame(coms::CMD_QUERY_VERSION, {}, 0, kind), 1, 1, kInfoTimeoutMs);
        if (!v.empty()) {
            tVersionInfo version{};
            main_config::version_from_device(v, version);
            // A firmware value of 0 counts as no answer.
            if (version.firmware != 0) {
                main_config::board_info_from_version(version, info);
                read = true;
            }
        }
        if (read && info.expansion == kNetworkBoard) {
            // Binary-only queries: on an ASCII link the transaction refuses them.
            const Bytes nic = transact(coms::build_frame(coms::CMD_NIC_VERSION, {}, 0, 0), 1, 1, kInfoTimeoutMs);
            if (nic.size() >= 4)
                info.nic_version = uint32_t(nic[1]) * 65536u + nic[3];
            const Bytes mac = transact(coms::build_frame(coms::CMD_NIC_MAC, {}, 0, 0), 1, 1, kInfoTimeoutMs);
            // The MAC is copied only from a reply long enough to fill it.
            if (mac.size() >= sizeof info.mac)
                std::memcpy(info.mac, mac.data(), sizeof info.mac);
        }
    }
    if (!read)
        return false; // the last known record stays
    main_config::validate_board_info(info);
    stored.rec = info;
    // Marked modified only for firmware that has the information command and only when the record
    // differs byte for byte from the one before.
    if (info.main_version >= kFirstInfoVersion && std::memcmp(&info, &before, sizeof info) != 0) {
        stored.modified = true;
        window_.device_info_changed();
    } else {
        window_.show_device_info();
    }
    // A firmware operation connects to change the firmware: its version is no reason for a warning.
    if (show_messages && !window_.starting_up() && !state.boot_link) {
        if (info.main_version < kFirstFitVersion || info.main_version > kLastFitVersion)
            platform::inform(kMainVersionTitle, kMainVersionText);
        if ((info.expansion == kNetworkBoard || info.expansion == kNetworkBoardNoModem) &&
            info.nic_version < kFirstFitNicVersion)
            platform::inform(kNicVersionTitle, kNicVersionText);
    }
    // The caller stores this result in board_checked.
    return true;
}

// Opens a bare TCP link to a numeric address without a ping or a board read. A zero address or
// port is refused, and any port that is not closed is closed first.
bool DeviceLink::connect_ip(uint32_t address, uint16_t port, int32_t timeout_ms)
{
    if (address == 0 || port == 0)
        return false;
    state.binary_protocol = true;
    const std::string text = QuorUtils::ip_to_text(address);
    window_.set_status("Connecting to IP " + text);
    state.user_cancel = false;
    if (com_tcp.PortState() != PkPort::psClosed)
        close_com_tcp(kTcpCloseMs);
    state.connected = false;
    const bool open = open_com_tcp(text, port, timeout_ms);
    state.connected = open;
    window_.set_status(open ? "Connected to IP " + text : std::string("Unable to Connect to the Encoder/Decoder"));
    return open;
}

void DeviceLink::click_disconnect()
{
    // Reset so that the next connect reads the board and shows the version warnings again.
    state.board_checked = false;
    if (state.tcp_link) {
        close_com_tcp(kTcpCloseMs);
        window_.set_status(link_text::kTcpNotConnected);
    } else if (state.modem_link) {
        // Setting dialling to 0 ends the dial wait in connect_modem_medium.
        hangup_requested = 1;
        dialling = 0;
        attempt_hang_up();
        if (view_.wait_dialog_showing())
            view_.hide_wait();
    } else {
        close_com232();
        window_.set_status("COM Not Connected");
    }
    // Every branch ends disconnected, whatever the close itself did.
    state.connected = false;
}

} // namespace qdeck
