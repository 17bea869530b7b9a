#pragma once
// The time-outs of the device link: the defaults and floors a transaction
// applies to what its caller asked for, and the fixed waits of the media.

#include <cstdint>
#include <optional>

namespace qdeck {

enum class Medium { serial, modem, tcp };

// Which entry asks: the transaction, or the frame entry with its own TCP floor.
enum class TimeoutEntry { transact, transact_frame };

inline constexpr int32_t kMaxTimeoutMs = 900000;
// An exchange accepts time-outs within these bounds and 0..5 retries.
inline constexpr int32_t kMinExchangeTimeoutMs = 10;
inline constexpr int kMaxRetries = 5;

// The time-out a transaction waits per attempt, or nothing when the request
// is refused (above 900000 ms).
std::optional<uint32_t> transaction_timeout(int32_t requested_ms, Medium medium, TimeoutEntry entry);

inline constexpr uint32_t kTcpConnectMs = 30000;     // a connect of the link's own
inline constexpr uint32_t kTcpCloseMs = 10;
// How long a close lets what was written leave first, the event loop turning meanwhile.
inline constexpr uint32_t kTcpCloseDrainMs = 2000;
inline constexpr uint32_t kDialMs = 120000;
inline constexpr uint32_t kPortStateWaitMs = 1000;   // a serial port's open or closed state
inline constexpr uint32_t kWritePauseMs = 50;        // before a serial port is opened again after a failed write
inline constexpr uint32_t kIdleTimerMs = 60000;
inline constexpr uint32_t kIdleCloseMs = 3600000;
inline constexpr uint32_t kTerminalJoinMs = 250;     // receive events closer than this share a terminal line
// Once ABORT has ended a wait the device never answered, what the operation
// still sends (its log-off, its closing blocks) shares this much waiting, as
// the end block of a failed start does.
inline constexpr uint32_t kAfterAbortMs = 500;

} // namespace qdeck
