#pragma once
// The end of a put's data connection, where the client learns whether the
// server took the whole file: a final reply alone proves nothing, since the
// file may still sit in the connection's buffers when it comes.

#include <cstdint>

namespace platform {

// Call once the last byte of the file went into the connection `fd`. Our side
// is shut for writing; a server that read to that end closes its side in order,
// having acknowledged every byte. One that closes with bytes unread resets the
// connection, one that closed before they came leaves them unacknowledged, and
// one that never reads stays silent past `limit_ms`: all false.
bool server_took_everything(int fd, uint32_t limit_ms);

} // namespace platform
