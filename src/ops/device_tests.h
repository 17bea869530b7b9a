#pragma once
// One-shot device commands of the Utilities and Debug pages: abort and reset,
// the output tests' start and stop, the status queries and test commands
// chosen from lists, the service buttons and the raw terminal line. The
// payloads come from pure builders; the runs go over one device operation.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device_tests {

using Bytes = std::vector<uint8_t>;

// Bit i set when item i is checked; more than 32 items give 0.
uint32_t checklist_mask(const std::vector<bool>& checked);

// ---- test panels ----
enum class TestPanel { audio, cg, gpo, hub_calibration };

// `item`: the audio choice (0..3).
Bytes audio_test_start(int item, uint32_t outputs);
struct CgTest {
    int item = 0;          // 0 alignment page, 1 caption, 2 crawl
    bool all_cgs = false;
    bool attention_tone = false;
    bool hub_sites = false;
    uint32_t outputs = 0;
    std::string text;
};
Bytes cg_test_start(const CgTest& t);
Bytes gpo_test_start(uint32_t outputs, bool hub_sites, uint32_t expansion_outputs);
Bytes hub_calibration(bool start);
Bytes test_stop(TestPanel panel);

// ---- the Debug page's lists ----
struct DebugInputs {
    int test_value = 0;  // spnTest
    std::string text;    // edTerm
    int start_code = 1;  // spnStartCode
    int end_code = 4;    // spnEndCode
};

inline constexpr const char* kQueryItems[] = {"QuorDECK Version", "CG Version", "AFLASH Bad Blocks",
                                              "AFLASH Read Map", "Audio File Info", "Query GPI Board"};
inline constexpr const char* kTestItems[] = {"Force Bad Blocks", "Restore Bad Blocks", "INIT CFG FILE",
                                             "Force Clock Correction", "Force Auto-RWT", "Exp GPI AES Command",
                                             "AES Bootloader Command", "Test File Wrap"};

// The command of an item, and whether it logs on first (test items 5 and later).
struct ListCommand {
    uint32_t command = 0;
    bool logs_on = false;
    Bytes payload;
};
// Nothing for an item outside the list.
std::optional<ListCommand> query_command(int item, const DebugInputs& in);
std::optional<ListCommand> test_command(int item, const DebugInputs& in);
// The terminal lines a query's reply gives (queries 4 and 5 only).
std::vector<std::string> query_output(int item, const Bytes& reply);

// The raw terminal's line: start code, text, end code (a code of 0 is left out).
std::string terminal_line(int start_code, const std::string& text, int end_code);

enum class ServiceButton { reset, boot_loader, audio_flash };

// How a test panel's command went.
enum class TestSent {
    not_sent, // busy, not connected or the log-on failed
    refused,  // the device answered with an error code
    no_reply,
    done,
};

class DeviceCommands {
public:
    DeviceCommands(qdeck::DeviceLink& link, qdeck::OperationView& view) : link_(link), view_(view) {}

    // btnAbort / btnReset.
    void abort_or_reset(bool reset);
    // btnEPreset, btnBLdr, btnEraseAmap; `first_init` is cbAFLASHraw.
    void service(ServiceButton button, bool first_init);
    // btnQRY and btnTesting: the lines for the terminal memo.
    std::vector<std::string> query(int item, const DebugInputs& in);
    std::vector<std::string> test(int item, const DebugInputs& in);
    TestSent send_test(TestPanel panel, const Bytes& payload);
    // btnTerm: sends the line over the open serial port; false when nothing was sent.
    bool transmit(const std::string& line);

private:
    std::vector<std::string> run_list_command(const ListCommand& c, int query_item);

    qdeck::DeviceLink& link_;
    qdeck::OperationView& view_;
};

namespace text {
inline constexpr const char* kAbortFailedTitle = "Abort Alert Failed";
inline constexpr const char* kAbortFailed = "An error occurred while aborting the alert";
inline constexpr const char* kTestFailed = "An error occurred while trying to run the test";
inline constexpr const char* kCalibrationFailed = "An error occurred while trying to calibrate";
inline constexpr const char* kTooLong = "The text is too long to send in one command: nothing was sent";
inline constexpr const char* kAsciiReset = "\x01QDK+|RESET|\x04";
} // namespace text

} // namespace device_tests
