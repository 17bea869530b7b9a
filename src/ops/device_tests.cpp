/*
 * Builds the payloads of the device test and debug commands and runs each one as a single device
 * operation. Pure builders turn panel settings and list choices into bytes: big-endian numbers,
 * text cut to limits, and zero-filled stop payloads sized from the kPanels table. DeviceCommands
 * then wraps each run in a DeviceOperation whose plan chooses the logon and failure texts, and
 * sends a frame built with coms::build_frame. For query items, the reply is turned into terminal
 * lines. transmit skips the operation and only takes the link's guard.
 */
#include "ops/device_tests.h"

#include "link/device_operation.h"
#include "link/terminal_text.h"

#include <algorithm>
#include <array>

namespace device_tests {

using qdeck::DeviceOperation;
using qdeck::Logon;
using qdeck::OperationPlan;

namespace {

constexpr size_t kMaskBits = 32;
constexpr size_t kCaptionLength = 26;
constexpr size_t kCrawlLength = 1023;
constexpr int32_t kCommandTimeoutMs = 2000;
constexpr int32_t kAudioFlashTimeoutMs = 120000;
constexpr int32_t kAbortTimeoutMs = 500;
constexpr int32_t kAsciiResetTimeoutMs = 200;
constexpr int32_t kTerminalTimeoutMs = 5000;

// Appends the low `width` bytes of value, most significant first: put_be(b, 0x1234, 2) adds 0x12,
// 0x34.
void put_be(Bytes& b, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        b.push_back(uint8_t(value >> (8 * i)));
}

void put_text(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

struct PanelRow {
    TestPanel panel;
    uint32_t command;
    size_t stop_length;
    const char* failure_title;
    const char* failure_text;
};
// One row for each of the four TestPanel values, so row_of always finds its panel. stop_length is
// the number of zero bytes in that panel's stop payload.
constexpr std::array<PanelRow, 4> kPanels{{
    {TestPanel::audio, coms::CMD_AUDIO_TEST, 4, "Test Audio Failed", text::kTestFailed},
    {TestPanel::cg, coms::CMD_CG_TEST, 8, "Test CG Failed", text::kTestFailed},
    {TestPanel::gpo, coms::CMD_GPO_TEST, 6, "Test Outputs Failed", text::kTestFailed},
    {TestPanel::hub_calibration, coms::CMD_HUB_CALIBRATION, 1, "Hub Site Calibration Failed",
     text::kCalibrationFailed},
}};

const PanelRow& row_of(TestPanel panel)
{
    // The search result is dereferenced directly, because each of the four TestPanel values has a
    // row in kPanels.
    return *std::find_if(kPanels.begin(), kPanels.end(), [&](const PanelRow& r) { return r.panel == panel; });
}

// A reply shown as text: up to its first zero byte, other control bytes as numbers.
std::string reply_text(const Bytes& reply)
{
    // Bytes from the first zero onward are dropped. A reply with no zero is shown whole.
    const auto end = std::find(reply.begin(), reply.end(), uint8_t(0));
    return qdeck::terminal_text(std::span<const uint8_t>(reply.data(), size_t(end - reply.begin())));
}

// The plan of a command whose failures stay silent.
OperationPlan silent_plan(bool wait_dialog)
{
    OperationPlan plan;
    // With no wait dialog the plan's wait text is emptied. Otherwise the default plan is used as
    // it stands.
    if (!wait_dialog)
        plan.wait_text.clear();
    return plan;
}

} // namespace

uint32_t checklist_mask(const std::vector<bool>& checked)
{
    // More than 32 items give 0 rather than a partial mask. For example, {true, false, true} gives
    // 0b101 = 5.
    if (checked.size() > kMaskBits)
        return 0;
    uint32_t mask = 0;
    for (size_t i = 0; i < checked.size(); ++i)
        if (checked[i])
            mask |= 1u << i;
    return mask;
}

Bytes audio_test_start(int item, uint32_t outputs)
{
    // The item goes as item + 1, then the outputs' low 16 bits big-endian, then a closing 0: item
    // 2 with outputs 0x12345 gives 3, 0x23, 0x45, 0.
    Bytes b{uint8_t(item + 1)};
    put_be(b, outputs & 0xFFFF, 2);
    b.push_back(0);
    return b;
}

Bytes cg_test_start(const CgTest& t)
{
    // Items 0 and 1 go as 1 and 2. Any other item goes as 3 and takes the crawl's text limit.
    Bytes b{uint8_t(t.item == 0 || t.item == 1 ? t.item + 1 : 3), uint8_t(t.all_cgs), uint8_t(t.attention_tone),
            uint8_t(t.hub_sites)};
    put_be(b, t.outputs & 0xFFFF, 2);
    // The alignment page carries two zero bytes in place of text. Caption text is cut to 26 bytes,
    // other text to 1023.
    if (t.item == 0)
        b.insert(b.end(), {0, 0});
    else
        put_text(b, std::string_view(t.text).substr(0, t.item == 1 ? kCaptionLength : kCrawlLength));
    b.push_back(0);
    return b;
}

Bytes gpo_test_start(uint32_t outputs, bool hub_sites, uint32_t expansion_outputs)
{
    const uint32_t m1 = outputs | (hub_sites ? 0x80u : 0u), m2 = expansion_outputs;
    // The first mask goes low byte first, with 0x80 added for hub sites. The expansion mask's
    // bytes go in the order bits 8-15, 0-7, 24-31, 16-23, so 0x11223344 gives 0x33, 0x44, 0x11,
    // 0x22.
    return {uint8_t(m1), uint8_t(m1 >> 8), uint8_t(m2 >> 8), uint8_t(m2), uint8_t(m2 >> 24), uint8_t(m2 >> 16)};
}

Bytes hub_calibration(bool start) { return {uint8_t(start ? 1 : 0)}; }

// A stop payload is all zeros: 4, 8, 6 or 1 bytes, as set per panel in kPanels.
Bytes test_stop(TestPanel panel) { return Bytes(row_of(panel).stop_length, 0); }

std::optional<ListCommand> query_command(int item, const DebugInputs& in)
{
    static constexpr uint32_t kCommands[] = {coms::CMD_QUERY_VERSION,     coms::CMD_QUERY_CG_VERSION,
                                             coms::CMD_AFLASH_BAD_BLOCKS, coms::CMD_AFLASH_READ_MAP,
                                             coms::CMD_AUDIO_FILE_INFO,   coms::CMD_QUERY_GPI_BOARD};
    // An item outside the six-entry list gives nothing.
    if (item < 0 || item >= int(std::size(kCommands)))
        return std::nullopt;
    ListCommand c{kCommands[item], false, {}};
    // Audio File Info sends a 2-byte number from 0 to 3. Any other value is sent as 0.
    if (item == 4)
        put_be(c.payload, in.test_value >= 0 && in.test_value <= 3 ? uint32_t(in.test_value) : 0, 2);
    // Query GPI Board sends a number from 60 to 64 as text followed by two spaces, with any other
    // value sent as 60: 62 gives "62  ".
    if (item == 5)
        put_text(c.payload, std::to_string(in.test_value >= 60 && in.test_value <= 64 ? in.test_value : 60) + "  ");
    return c;
}

std::optional<ListCommand> test_command(int item, const DebugInputs& in)
{
    static constexpr uint32_t kCommands[] = {coms::CMD_FORCE_BAD_BLOCKS,       coms::CMD_RESTORE_BAD_BLOCKS,
                                             coms::CMD_SYNC,                   coms::CMD_FORCE_CLOCK_CORRECTION,
                                             coms::CMD_FORCE_AUTO_RWT,         coms::CMD_EXP_GPI_AES,
                                             coms::CMD_AES_BOOTLOADER,         coms::CMD_TEST_FILE_WRAP};
    if (item < 0 || item >= int(std::size(kCommands)))
        return std::nullopt;
    // Items 5, 6 and 7 log on first. Items 0, 1 and 4 carry no payload.
    ListCommand c{kCommands[item], item >= 5, {}};
    const uint32_t value = uint32_t(in.test_value);
    switch (item) {
    case 2: put_text(c.payload, "sYnC"); break;
    case 3: put_be(c.payload, value, 4); break;
    case 5: put_text(c.payload, in.text); break;
    case 6:
        c.payload = {0, uint8_t(value)};
        // The text follows the value byte only when the value is 8.
        if (in.test_value == 8)
            put_text(c.payload, in.text);
        break;
    case 7:
        c.payload = {uint8_t(in.start_code), uint8_t(in.end_code)};
        // The 2-byte value goes between the codes and the text only when the start code is 1.
        if (in.start_code == 1)
            put_be(c.payload, value, 2);
        put_text(c.payload, in.text);
        break;
    default: break;
    }
    return c;
}

std::vector<std::string> query_output(int item, const Bytes& reply)
{
    if (item == 4)
        return {"Audio File --> " + reply_text(reply)};
    if (item == 5) {
        // A 46-dash rule is placed above and below the status line.
        const std::string rule(46, '-');
        return {rule, "GPI Board Status: " + reply_text(reply), rule};
    }
    return {};
}

std::string terminal_line(int start_code, const std::string& text, int end_code)
{
    std::string line;
    // Codes of 0 or less are left out: (1, "AB", 4) gives 0x01 'A' 'B' 0x04, while (0, "AB", 0)
    // gives "AB".
    if (start_code > 0)
        line += char(start_code);
    line += text;
    if (end_code > 0)
        line += char(end_code);
    return line;
}

void DeviceCommands::abort_or_reset(bool reset)
{
    // This plan never logs on and carries the abort-failure title and text.
    DeviceOperation op(link_, view_, {text::kAbortFailedTitle, text::kAbortFailed, Logon::never});
    if (!op.start())
        return;
    // The frame kind follows the link's protocol, 0 for binary and -1 otherwise, and the session
    // is 0.
    const int kind = link_.state.binary_protocol ? 0 : -1;
    const Bytes frame = coms::build_frame(reset ? coms::CMD_RESET : coms::CMD_ABORT, {}, 0, kind);
    // Any reply within kAbortTimeoutMs counts as answered. Only an unanswered abort fails the
    // operation; a reset's reply is not judged.
    const bool answered = !link_.transact(frame, 0, 1, kAbortTimeoutMs).empty();
    if (!reset && !answered)
        op.fail();
    // On a serial link a reset is also sent as the ASCII reset line.
    if (reset && !link_.state.tcp_link)
        link_.send_ascii_command(text::kAsciiReset, 1, kAsciiResetTimeoutMs);
}

void DeviceCommands::service(ServiceButton button, bool first_init)
{
    DeviceOperation op(link_, view_, silent_plan(true));
    if (!op.start())
        return;
    // CMD_RESET stays the command for the reset button; the other buttons replace it.
    uint32_t command = coms::CMD_RESET;
    int32_t timeout = kCommandTimeoutMs;
    switch (button) {
    case ServiceButton::reset:
        if (!link_.state.tcp_link)
            link_.send_ascii_command(text::kAsciiReset, 1, kAsciiResetTimeoutMs);
        break;
    case ServiceButton::boot_loader: command = coms::CMD_BTLDR; break;
    case ServiceButton::audio_flash:
        command = first_init ? coms::CMD_AFLASH_FIRST_INIT : coms::CMD_AFLASH_INIT;
        // Audio-flash initialisation gets 120 s instead of the 2 s default.
        timeout = kAudioFlashTimeoutMs;
        break;
    }
    // The reply is not examined, so service reports nothing either way.
    link_.transact(coms::build_frame(command, {}, 0, 0), 0, 1, timeout);
}

std::vector<std::string> DeviceCommands::run_list_command(const ListCommand& c, int query_item)
{
    DeviceOperation op(link_, view_, silent_plan(false));
    if (!op.start())
        return {};
    // Only test items 5 and later log on. The others go with session 0.
    if (c.logs_on && !op.log_on())
        return {};
    const Bytes frame = coms::build_frame(c.command, c.payload, c.logs_on ? op.session() : 0, 0);
    // An empty frame is taken as a payload too long for one command, and only the notice is
    // returned.
    if (frame.empty())
        return {text::kTooLong};
    const Bytes reply = link_.transact(frame, 0, 1, 0);
    // A test (query_item -1) shows no lines. A query's reply goes through query_output.
    return query_item >= 0 ? query_output(query_item, reply) : std::vector<std::string>{};
}

std::vector<std::string> DeviceCommands::query(int item, const DebugInputs& in)
{
    const auto c = query_command(item, in);
    return c ? run_list_command(*c, item) : std::vector<std::string>{};
}

std::vector<std::string> DeviceCommands::test(int item, const DebugInputs& in)
{
    const auto c = test_command(item, in);
    return c ? run_list_command(*c, -1) : std::vector<std::string>{};
}

TestSent DeviceCommands::send_test(TestPanel panel, const Bytes& payload)
{
    const PanelRow& row = row_of(panel);
    // Every panel test logs on, and its failures carry the row's own title and text.
    OperationPlan plan{row.failure_title, row.failure_text, Logon::always};
    plan.wait_text.clear();
    DeviceOperation op(link_, view_, plan);
    if (!op.start())
        return TestSent::not_sent;
    const Bytes frame = coms::build_frame(row.command, payload, op.session(), 0);
    if (!link_.transact(frame, 1, 1, 0).empty())
        return TestSent::done;
    // The last result is read before op.fail(). Only coms::kNoReply maps to no_reply; any other
    // failure maps to refused.
    const int32_t result = link_.state.last_result;
    op.fail();
    return result == coms::kNoReply ? TestSent::no_reply : TestSent::refused;
}

bool DeviceCommands::transmit(const std::string& line)
{
    const auto scope = link_.guard.begin();
    // A busy guard or an empty line sends nothing.
    if (!scope || line.empty())
        return false;
    link_.send_ascii_command(line, 0, kTerminalTimeoutMs);
    return true;
}

} // namespace device_tests
