#pragma once
// The configuration upload and download against the simulated device: a rich
// configuration, its canonical form, the device's command log, and a recorder
// of the fixed pauses.

#include "link/config_transfer.h"
#include "link/device_clock.h"
#include "link_fixture.h"
#include "support/uploadable_config.h"

#include <memory>
#include <string>
#include <vector>

namespace linktest {

// Fills every record with values other than its defaults; the lists are full
// but for a few holes between used entries.
void fill_rich_config(config::WorkingConfig& cfg);

// The form in which a configuration comes back from the device: validated,
// lists packed, servers in the order and caps of the download.
std::unique_ptr<config::WorkingConfig> canonical(const config::WorkingConfig& cfg);

// Records named by `records` (transfer::Record bits) compared byte for byte;
// a difference names the record and its first differing offset.
void expect_same_records(uint32_t records, const config::WorkingConfig& expected,
                         const config::WorkingConfig& actual);

// The records (transfer::Record bits) in which the two differ.
uint32_t differing_records(const config::WorkingConfig& a, const config::WorkingConfig& b);

// The records whose changed flag is set.
uint32_t modified_records(const config::WorkingConfig& cfg);

inline constexpr uint32_t kMainRecords = transfer::rec_system | transfer::rec_audio | transfer::rec_device |
                                         transfer::rec_events | transfer::rec_counties | transfer::rec_users;
inline constexpr uint32_t kNetworkRecords = transfer::rec_nic | transfer::rec_lumen | transfer::rec_servers |
                                            transfer::rec_scte18 | transfer::rec_snmp | transfer::rec_ipdevs;

// IPv4 address as the records hold it: the first number in the lowest byte.
inline uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

class TransferTest : public LinkTest {
public:
    explicit TransferTest(simdevice::Profile profile = simdevice::Profile::current) : LinkTest(profile)
    {
        transfer.pause = [this](uint32_t ms) { pauses.push_back(ms); };
        link.settings.rate_choice = qdeck::kRate9600;
    }

    // The device's board: main and network firmware, expansion board.
    void board(uint32_t main_version, uint32_t nic_version, uint8_t expansion, uint8_t model = 1)
    {
        device.model().with_state([&](simdevice::DeviceState& s) {
            s.board.main_version = main_version;
            s.board.nic_version = nic_version;
            s.board.expansion_board = expansion;
            s.board.model_type = model;
        });
    }

    // The command words the device received since the last clear, in order.
    std::vector<uint32_t> commands()
    {
        std::vector<uint32_t> out;
        for (const auto& r : device.model().requests())
            out.push_back(r.command);
        return out;
    }

    std::vector<uint32_t> pauses;
    // The consent to a download, then the download; `boxes` are the message
    // boxes it is to show.
    void query_config(const std::vector<std::string>& boxes = {})
    {
        prompts.expect_message(platform::PromptAnswer::ok, qdeck::transfer_text::kQueryTitle);
        expect_boxes(boxes);
        transfer.click_query_config();
    }

    qdeck::ConfigTransfer transfer{link, window, window};
};

std::string hex_words(const std::vector<uint32_t>& words);

} // namespace linktest
