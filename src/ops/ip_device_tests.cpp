/*
 * Builds the network board's test request for each kind of listed device and runs one test in a
 * session. Each device's location comes from the entry's own first code, or else from the county
 * table. The request builders reach run_device_test through a TestRequest callback, so the
 * selection is read only after the connect. run_device_test connects and logs on, and for an IP
 * switch the logon comes only after the request is taken. It then frames the payload under the
 * session and sends it once, reporting nothing unless that send fails.
 */
#include "ops/ip_device_tests.h"

#include "link/device_operation.h"
#include "platform/prompts.h"

#include <array>
#include <cstring>

namespace ops {

namespace {

// Indexed by TestedList's value, so the rows must stay in the enum's order (overlay, servers,
// scte18, ip_switch), each in DeviceTestTexts's field order: no-entry message, failure text,
// title.
constexpr DeviceTestTexts kTexts[] = {
    {"Error, a valid Lumenpane must be selected.\nSelect a valid Lumenpane from the list above and try again",
     "An error occurred while testing the Lumenpane", "Test Lumenpane Failed "},
    {"Error, a valid DNCS/Evertz/Middleware server must be selected.\nSelect a valid DNCS/Evertz/Middleware Server "
     "from the list above and try again",
     "An error occurred while testing the DNCS/Evertz/Middleware Server", "Test DNCS/Evertz/Middleware Server Failed "},
    {"Error, a valid SCTE-18 device must be selected.\nSelect a valid SCTE-18 device from the list above and try "
     "again.",
     "An error occurred while testing the SCTE-18 Device", "Test SCTE-18 Device Failed "},
    {"Error, a valid IP Switch device must be selected.\nSelect a valid IP Switch device from the list above and try "
     "again.",
     "An error occurred while testing the IP Switch", "Test IP Swich Failed "},
};

// The codes of a record's location array, which may sit unaligned in a packed record.
template <size_t N>
std::array<uint32_t, N> codes_of(const uint32_t (&codes)[N])
{
    std::array<uint32_t, N> out{};
    // Copying by bytes instead of binding a reference keeps every read aligned; sizeof codes is
    // the whole array, N times four bytes.
    std::memcpy(out.data(), codes, sizeof codes);
    return out;
}

} // namespace

// There is no range check: `list` must be one of the four enumerators.
const DeviceTestTexts& device_test_texts(TestedList list) { return kTexts[size_t(list)]; }

// A count of 0 or an empty span skips the entry's code even when one is stored; if codes[0] fails
// valid_fips, the first table entry that passes wins, e.g. table fips {0, 51013} gives 51013.
uint32_t test_location(uint32_t count, std::span<const uint32_t> codes, const tCountyTable& counties)
{
    if (count >= 1 && !codes.empty() && county_config::valid_fips(codes[0]))
        return codes[0];
    for (const tCountyEntry& e : counties.entries)
        if (county_config::valid_fips(e.fips))
            return e.fips;
    return 0;
}

// Middleware is tested first, so an entry with both flags is tested as middleware; with neither
// flag it is an EAC server.
uint32_t server_test_kind(uint32_t flags)
{
    if (flags & dvs168_config::kFlagMiddleware)
        return ipdev_config::kind_middleware_server;
    if (flags & dvs168_config::kFlagDcmSplicer)
        return ipdev_config::kind_dcm_splicer;
    return ipdev_config::kind_eac_server;
}

std::vector<uint8_t> overlay_test_request(const tLumenDevice& device, const tCountyTable& counties)
{
    const auto codes = codes_of(device.locations);
    return ipdev_config::build_test_request(ipdev_config::kind_video_overlay, device.address, device.port,
                                            test_location(device.location_count, codes, counties));
}

std::vector<uint8_t> server_test_request(const tDvs168Entry& entry, const tCountyTable& counties)
{
    const auto codes = codes_of(entry.locations);
    return ipdev_config::build_test_request(server_test_kind(entry.flags), entry.address, entry.port,
                                            test_location(entry.location_count, codes, counties));
}

std::vector<uint8_t> scte18_test_request(const tScte18Entry& entry, const tCountyTable& counties)
{
    const auto codes = codes_of(entry.locations);
    return ipdev_config::build_test_request(ipdev_config::kind_scte18, entry.address, entry.port,
                                            test_location(entry.location_count, codes, counties));
}

// The switch test carries no location, only the outputs state and the address.
std::vector<uint8_t> ip_switch_test_request(const tIpDevEntry& entry, bool outputs_on)
{
    return ipdev_config::build_test_request_ipgpo(outputs_on, entry.address);
}

void run_device_test(qdeck::DeviceLink& link, qdeck::OperationView& view, TestedList list,
                     const TestRequest& request)
{
    const DeviceTestTexts& texts = device_test_texts(list);
    // Logon::never leaves the logon to this function, so its place can differ by list.
    qdeck::DeviceOperation op(link, view, {texts.title, texts.failure, qdeck::Logon::never});
    // A failed construction or connect ends here with no report from this function.
    if (!op || !op.start())
        return;
    const bool switch_test = list == TestedList::ip_switch;
    if (!switch_test && !op.log_on())
        return;
    // Taken after the connect (and, except for a switch, after the logon); none means no valid
    // selection, so a plain message is shown and no frame is sent.
    const std::optional<std::vector<uint8_t>> payload = request();
    if (!payload) {
        platform::show_message(texts.no_entry);
        return;
    }
    if (switch_test && !op.log_on())
        return;
    const uint32_t command = switch_test ? coms::CMD_IPGPO_TEST : coms::CMD_NIC_TEST;
    const coms::Bytes frame = coms::build_frame(command, *payload, op.session(), 0);
    // Only an empty frame or no reply within 5000 ms marks the operation failed; a reply of any
    // content ends the test silently.
    if (frame.empty() || link.transact(frame, 0, 0, kDeviceTestTimeoutMs).empty())
        op.fail();
}

} // namespace ops
