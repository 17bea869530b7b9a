/*
 * Runs the boot-loader service buttons and memory dumps, each inside a DeviceOperation that
 * connects according to its OperationPlan. The caller issues commands only between op.start() and
 * op.end(). MediumKept snapshots the link state first, so it is destroyed after the operation and
 * puts back the main page's medium flags. Command payloads come from boot_commands, and command()
 * sends nothing when a builder returns an empty payload. A dump streams fixed-size chunks from the
 * device into a whole-file save, so the chosen file is replaced only when the save succeeds.
 */
#include "firmware/boot_service.h"

#include "firmware/boot_commands.h"
#include "firmware/flash_upload.h"
#include "link/device_operation.h"
#include "platform/prompts.h"
#include "util/quor_utils_save.h"
#include "util/quor_utils_text.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace qdeck {
namespace {

constexpr int32_t kServiceConnectMs = 5000;
constexpr int32_t kDumpConnectMs = 10000;
constexpr int32_t kDumpMs = 5000;
constexpr int32_t kSerialDumpMs = 4000;
constexpr int32_t kRestartMs = 500;
// Largest chunk per request on the frame routes (application, network board, boot Ethernet);
// kSerialChunk is used on the serial boot route. For example, 10000 bytes go as 4064, 4064, 1872
// here and as four 2048 chunks plus 1808 over serial.
constexpr uint32_t kEthernetChunk = 4064;
constexpr uint32_t kSerialChunk = 2048;

// The medium flags are the main page's choice; a tool that goes its own way puts them back.
class MediumKept {
public:
    // kept_ is a copy of the whole state, but only the three medium flags are restored; connected
    // and the other fields keep whatever the tool left.
    explicit MediumKept(coms::LinkState& s) : state_(s), kept_(s) {}
    ~MediumKept()
    {
        state_.tcp_link = kept_.tcp_link;
        state_.modem_link = kept_.modem_link;
        state_.binary_protocol = kept_.binary_protocol;
    }
    MediumKept(const MediumKept&) = delete;
    MediumKept& operator=(const MediumKept&) = delete;

private:
    coms::LinkState& state_;
    const coms::LinkState kept_;
};

// A failed open lets the link go at once: the operation only closes what it opened.
bool open_tcp(DeviceLink& link, int32_t timeout_ms)
{
    // The flags are set before opening, so the TCP session is opened as a binary, non-modem link.
    link.state.tcp_link = true;
    link.state.modem_link = false;
    link.state.binary_protocol = true;
    if (link.open_com_tcp(link.settings.ip_text, link.settings.tcp_port, timeout_ms))
        return true;
    link.click_disconnect();
    return false;
}

// retries and timeout go straight to transact, with a minimum result of 1. An empty reply means
// nothing came back or nothing was sent.
Bytes command(DeviceLink& link, uint32_t word, const Bytes& payload, int retries, int32_t timeout_ms)
{
    if (payload.empty())
        return {}; // refused by its range check: nothing is sent
    return link.transact(coms::build_frame(word, payload, 0, 0), retries, 1, timeout_ms);
}

std::string text_of(const Bytes& reply)
{
    std::string text(reply.begin(), reply.end());
    // Cuts at the first zero byte. When there is none, find returns npos and substr keeps the
    // whole reply.
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string run_service_button(DeviceLink& link, OperationView& view, ServiceButton button, uint32_t address,
                               uint32_t size, const std::string& address_text, const std::string& data)
{
    MediumKept kept(link.state); // outlives the operation, which lets the TCP link go
    OperationPlan plan;
    // An empty wait_text, with connect set to a TCP open of the main page's address and port.
    plan.wait_text.clear();
    plan.connect = [&link] { return open_tcp(link, kServiceConnectMs); };
    DeviceOperation op(link, view, std::move(plan));
    // A refused operation returns before anything is sent, so no terminal line is added.
    if (!op)
        return {};
    // reply stays empty when start() fails, so erase and program still return their Failed lines
    // while the other buttons return "".
    Bytes reply;
    if (op.start()) {
        switch (button) {
        case ServiceButton::ping:
            reply = command(link, coms::CMD_BOOT_CONTROL, boot_commands::build_ping(), 1, 0);
            break;
        case ServiceButton::version:
            reply = command(link, coms::CMD_BOOT_READ, boot_commands::build_version_read(), 1, 0);
            break;
        case ServiceButton::hold:
            reply = command(link, coms::CMD_BOOT_CONTROL, boot_commands::build_hold(), 1, 0);
            break;
        case ServiceButton::dump:
            // size is cast to int for the builder, whose range check can refuse the request with
            // an empty payload.
            reply = command(link, coms::CMD_BOOT_READ, boot_commands::build_memory_read(address, int(size)), 1, 0);
            break;
        case ServiceButton::erase:
            reply = command(link, coms::CMD_BOOT_ERASE, boot_commands::build_flash_erase(address, size), 1, 0);
            break;
        case ServiceButton::program: {
            // The terminal's input line is sent byte for byte as the data to program, and its
            // length is the count.
            const std::vector<uint8_t> bytes(data.begin(), data.end());
            reply = command(link, coms::CMD_BOOT_PROGRAM,
                            boot_commands::build_flash_program(address, int(bytes.size()), bytes), 1, 0);
            break;
        }
        }
    }
    op.end();
    const bool answered = !reply.empty();
    switch (button) {
    case ServiceButton::ping:
        return answered ? "PING RESULT = " + std::to_string(boot_commands::word_from_text(2, reply)) : "";
    case ServiceButton::version: return answered ? "Boot Version = " + text_of(reply) : "";
    // Hold adds no terminal line, whether or not it was answered.
    case ServiceButton::hold: return "";
    case ServiceButton::dump: return answered ? "MEM DUMP = " + std::string(reply.begin(), reply.end()) : "";
    case ServiceButton::erase: return answered ? "Erase FLASH address " + address_text : "Erase FLASH Failed";
    case ServiceButton::program: return answered ? "Program FLASH address " + address_text : "Program FLASH Failed";
    }
    return {};
}

bool serial_dump_bytes(std::string_view reply, uint32_t chunk, std::vector<uint8_t>& out)
{
    // Two hex digits per byte. For example, a chunk of 4 needs 8 digits; the early check rejects
    // shorter replies before any trimming.
    const size_t digits = size_t(chunk) * 2;
    if (reply.size() < digits || boot_commands::dump_reply_failed(reply))
        return false;
    // Everything up to and including the first SOH is dropped.
    if (const size_t soh = reply.find(char(coms::SOH)); soh != std::string_view::npos)
        reply.remove_prefix(soh + 1);
    // Trailing characters outside '0'..'f' (ASCII 0x30 to 0x66), such as CR, LF or a final ACK,
    // are stripped from the end.
    while (!reply.empty() && (reply.back() < 0x30 || reply.back() > 0x66))
        reply.remove_suffix(1);
    // An ACK that is still inside the text ends the data there.
    if (const size_t ack = reply.find(char(coms::ACK)); ack != std::string_view::npos)
        reply = reply.substr(0, ack);
    // Traced: "\x01" "0A1B2C3D" "\x06\r\n" with chunk 4 trims to "0A1B2C3D", and 8 digits give
    // four bytes.
    if (reply.size() < digits)
        return false;
    auto bytes = QuorUtils::hex_bytes(reply.substr(0, digits)); // what follows the chunk is not read
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

int64_t memory_dump(DeviceLink& link, OperationView& view, DumpRoute route, uint32_t address, uint32_t size,
                    const std::string& path)
{
    // The sum is taken in 64 bits so it cannot wrap. For example, address 0xFFF000 with size
    // 0x2000 reaches 0x1001000, past kDumpReach, and is refused.
    if (route != DumpRoute::network_board && uint64_t(address) + size > kDumpReach)
        return -1;
    MediumKept kept(link.state); // outlives the operation, which lets a TCP link go
    const bool serial = route == DumpRoute::boot_serial;
    OperationPlan plan;
    plan.wait_text.clear();
    // Only the two boot routes set their own connect; the application and network-board routes
    // leave plan.connect unset.
    if (route == DumpRoute::boot_ethernet) {
        plan.connect = [&link] { return open_tcp(link, kDumpConnectMs); };
    } else if (serial) {
        plan.connect = [&link] {
            // The serial boot route is refused while the main page is on TCP or modem, because the
            // flags checked are still the main page's.
            if (link.state.tcp_link || link.state.modem_link)
                return false;
            link.close_com232();
            return link.open_serial_link(false) && restart_to_serial_boot_loader(link, kRestartMs);
        };
    }
    DeviceOperation op(link, view, std::move(plan));
    if (!op)
        return -1;
    view.show_debug_page();
    view.clear_terminal();
    if (!op.start())
        return -1;
    // The progress maximum is clamped because size is unsigned 32-bit and the view takes an int.
    op.show_progress(kDefaultWaitText, int(std::min<uint32_t>(size, INT32_MAX)));
    // Told once the operation has given the window back.
    const auto tell = [&op](const std::string& failure) {
        op.end();
        platform::inform(kDumpFailedTitle, failure, platform::PromptIcon::error);
    };
    int64_t written = 0;
    uint32_t position = 0;
    const uint32_t most = serial ? kSerialChunk : kEthernetChunk;
    // The next chunk of the device's memory; false once it stops answering.
    const auto fetch = [&](uint32_t chunk, std::vector<uint8_t>& bytes) {
        if (serial)
            return serial_dump_bytes(
                link.send_ascii_command(boot_commands::line_dump(address, chunk), 0, kSerialDumpMs), chunk, bytes);
        const Bytes payload = route == DumpRoute::application ? boot_commands::build_dump_request(address, chunk)
                              : route == DumpRoute::network_board
                                  ? boot_commands::build_memory_read32(address, int(chunk))
                                  : boot_commands::build_memory_read(address, int(chunk));
        const uint32_t word = route == DumpRoute::application     ? coms::CMD_MEM_DUMP
                              : route == DumpRoute::network_board ? coms::CMD_BOOT_READ32
                                                                  : coms::CMD_BOOT_READ;
        const Bytes reply = command(link, word, payload, 0, kDumpMs);
        // Only the first chunk bytes of a long enough reply are kept.
        if (reply.size() < chunk)
            return false; // a lone ACK or a short answer
        bytes.assign(reply.begin(), reply.begin() + chunk);
        return true;
    };
    // Runs until the size is used up or ABORT is pressed. A fetch failure only ends the loop, so
    // the chunks already written are kept and the save still succeeds. A write failure makes the
    // save fail.
    const auto dump = [&](QuorUtils::FileHandle out) {
        while (size > 0 && !op.aborted()) {
            const uint32_t chunk = std::min(size, most);
            std::vector<uint8_t> bytes;
            if (!fetch(chunk, bytes))
                break;
            if (!QuorUtils::file_write(out, bytes, 0, QuorUtils::from_end))
                return false;
            written += chunk;
            address += chunk;
            size -= chunk;
            position += chunk;
            view.set_progress(int(std::min<uint32_t>(position, INT32_MAX)));
        }
        return true;
    };
    // The dump is built beside the chosen file and takes its place when it ends.
    const QuorUtils::SaveResult saved = QuorUtils::save_file(path, QuorUtils::Named::by_operator, dump);
    if (!saved) {
        tell(saved.error);
        return -1;
    }
    // Counts only whole chunks written, so it can be less than the size asked for.
    return written;
}

} // namespace qdeck
