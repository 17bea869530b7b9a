#pragma once
// The network board's test of one listed device: an overlay device, a server,
// an SCTE-18 recipient or an IP switch. The board is asked, in a session, to
// reach the device; only a failure is reported.

#include "config/county_config.h"
#include "config/dvs168_config.h"
#include "config/ipdev_config.h"
#include "config/lumen_config.h"
#include "config/scte18_config.h"
#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ops {

enum class TestedList { overlay, servers, scte18, ip_switch };

struct DeviceTestTexts {
    const char* no_entry; // nothing valid selected (a plain message)
    const char* failure;  // the report when the link has no text of its own
    const char* title;    // the failure report's title
};
const DeviceTestTexts& device_test_texts(TestedList list);

// The location the board tests with: the entry's first code when it names a
// county, else the first county of the county table, else 0.
uint32_t test_location(uint32_t count, std::span<const uint32_t> codes, const tCountyTable& counties);
// The device kind of a server's test: middleware, splicer or EAC server.
uint32_t server_test_kind(uint32_t flags);

std::vector<uint8_t> overlay_test_request(const tLumenDevice& device, const tCountyTable& counties);
std::vector<uint8_t> server_test_request(const tDvs168Entry& entry, const tCountyTable& counties);
std::vector<uint8_t> scte18_test_request(const tScte18Entry& entry, const tCountyTable& counties);
std::vector<uint8_t> ip_switch_test_request(const tIpDevEntry& entry, bool outputs_on);

// The request of the selected entry; none when no valid entry is selected.
using TestRequest = std::function<std::optional<std::vector<uint8_t>>()>;

inline constexpr int32_t kDeviceTestTimeoutMs = 5000;

// Connects (ending quietly when that fails), logs on, takes the request (for
// an IP switch before the logon) and sends it once. Every way out logs off
// and lets a TCP link go.
void run_device_test(qdeck::DeviceLink& link, qdeck::OperationView& view, TestedList list,
                     const TestRequest& request);

} // namespace ops
