#include "support/simdevice_runner/runner_device.h"

#include "support/simdevice/device_model.h"

#include <algorithm>
#include <iterator>

namespace simdevice {

namespace {

constexpr uint32_t kAudioUploadFirmware = 0x70000; // 7.00

constexpr uint32_t kSetCounties = 0x4000d, kSetNetwork = 0xd0009;

void licence_county(Bytes& counties)
{
    counties[1] = 1;                  // one county
    counties[3] = 0;                  // the licence is the first
    put_be(counties, 4, 4, 51059);    // Fairfax County
    put_be(counties, 8, 2, 51);       // Virginia
    put_be(counties, 10, 2, 0x1FF);   // every part
}

void board_address(Bytes& network)
{
    const uint8_t address[] = {192, 168, 1, 20};
    std::copy(std::begin(address), std::end(address), network.begin());
}

struct Entry {
    uint16_t type;
    uint32_t hours_ago;
    const char* text;
};

// One of each kind the download filters tell apart.
constexpr Entry kLog[] = {
    {51, 50, "System Power Up"},
    {53, 49, "Configuration Changed from the Front Panel"},
    {64, 30, "EAS Alert Received on Radio 1: Required Weekly Test from NWS"},
    {60, 30, "Alert Playback Started: Required Weekly Test"},
    {61, 30, "Alert Playback Complete: Required Weekly Test"},
    {66, 6, "EAS Alert Transmitted: Required Weekly Test"},
};

} // namespace

void make_runner_device(DeviceState& s)
{
    licence_county(s.blocks.at(kSetCounties));
    board_address(s.blocks.at(kSetNetwork));
    if (s.profile != Profile::current)
        return; // older firmware keeps its version and sends its log as coded lines
    s.board.main_version = kAudioUploadFirmware;
    s.board.fips_version = kAudioUploadFirmware;
    const uint32_t now = DeviceClock::host_seconds();
    for (const Entry& e : kLog)
        s.event_log.records.push_back({e.type, now - e.hours_ago * 3600, e.text, {}});
}

} // namespace simdevice
