#pragma once
// The firmware and board gates of the configuration upload and download, each
// by its own name, read from the device information of the link.

#include "config/main_config.h"

#include <cstdint>

namespace transfer_gates {

inline constexpr uint32_t kLastLegacyMain = 0x6005F;
inline constexpr uint32_t kFirstCurrentNetworkForm = 0x10043;
inline constexpr uint32_t kFirstSessionEacQuery = 0x20000;
inline constexpr uint32_t kFirstNicListFirmware = 0x20000;
inline constexpr uint8_t kNetworkBoard = 2, kNetworkBoardNoModem = 3;

// The main firmware is read with the older per-part commands and without a logon.
inline bool legacy_main_firmware(const tBoardInfo& i) { return i.main_version <= kLastLegacyMain; }
// The network settings come in the older single reply; the board's other records are not read.
inline bool older_network_form(const tBoardInfo& i) { return i.main_version < kFirstCurrentNetworkForm; }
// The EAC servers are asked without a session.
inline bool eac_query_without_session(const tBoardInfo& i) { return i.main_version < kFirstSessionEacQuery; }
// The network board keeps no SNMP or IP switch records: they go back to their defaults.
inline bool older_network_board(const tBoardInfo& i) { return i.nic_version < kFirstNicListFirmware; }
// The board saves its files after a new IP address.
inline bool saves_files_after_ip(const tBoardInfo& i) { return i.main_version >= kLastLegacyMain; }
// A decoder only: it cannot encode a weekly test.
inline bool decoder_only(const tBoardInfo& i) { return i.model_type == 0 || i.model_type == 5; }
inline bool has_network_board(const tBoardInfo& i)
{
    return i.expansion == kNetworkBoard || i.expansion == kNetworkBoardNoModem;
}
// The network board's blocks are exchanged: over TCP always, else with a board.
inline bool network_blocks(const tBoardInfo& i, bool tcp_link) { return tcp_link || has_network_board(i); }

} // namespace transfer_gates
