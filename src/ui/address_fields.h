#pragma once
// The address edits that an upload or a connect would send: while one of them
// shows something that is no address, nothing goes out and the operator is
// told which field on which page to correct.

#include <span>

class QWidget;

namespace qdeck {

inline constexpr char kInvalidAddressTitle[] = "Invalid IP Address";

// The address edits of each use, by name.
inline constexpr const char* kConnectAddressFields[] = {"edit_comm_ip"};
inline constexpr const char* kNetworkAddressFields[] = {"edit_endec_ip", "edit_endec_ip_mask", "edit_endec_gateway",
                                                        "edit_endec_dns1", "edit_endec_dns2"};
inline constexpr const char* kSntpAddressFields[] = {"edit_ntp_ip1", "edit_ntp_ip2"};

// Reports the first of the named edits under `window` that shows an invalid
// address, naming its field and page; false then, true when all are sound.
bool addresses_sendable(const QWidget& window, std::span<const char* const> names);

} // namespace qdeck
