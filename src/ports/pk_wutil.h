#pragma once
// The table of socket calls the socket layer uses, bound by name when the
// layer starts, and the one translation of a socket errno into a socket code.

#include <cstdint>
#include <functional>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <type_traits>

namespace PkWUtil {

// Every entry the layer calls, in the order they are bound.
#define PK_WINSOCK_ENTRIES(X)                                                                                      \
    X(socket, int (*)(int, int, int))                                                                              \
    X(bind, int (*)(int, const sockaddr*, socklen_t))                                                              \
    X(connect, int (*)(int, const sockaddr*, socklen_t))                                                           \
    X(listen, int (*)(int, int))                                                                                   \
    X(accept4, int (*)(int, sockaddr*, socklen_t*, int))                                                           \
    X(close, int (*)(int))                                                                                         \
    X(recv, ssize_t (*)(int, void*, size_t, int))                                                                  \
    X(send, ssize_t (*)(int, const void*, size_t, int))                                                            \
    X(setsockopt, int (*)(int, int, int, const void*, socklen_t))                                                  \
    X(getsockopt, int (*)(int, int, int, void*, socklen_t*))                                                       \
    X(getpeername, int (*)(int, sockaddr*, socklen_t*))                                                            \
    X(shutdown, int (*)(int, int))                                                                                 \
    X(getaddrinfo, int (*)(const char*, const char*, const addrinfo*, addrinfo**))                                 \
    X(freeaddrinfo, void (*)(addrinfo*))                                                                           \
    X(getservbyname, servent* (*)(const char*, const char*))                                                       \
    X(getifaddrs, int (*)(ifaddrs**))                                                                              \
    X(freeifaddrs, void (*)(ifaddrs*))

struct TWinsockEntries {
#define PK_WINSOCK_FIELD(name, type) std::type_identity_t<type> name = nullptr;
    PK_WINSOCK_ENTRIES(PK_WINSOCK_FIELD)
#undef PK_WINSOCK_FIELD
};

constexpr int32_t kLoadError = 9002;

// Finds an entry by name; nullptr when it is missing.
using EntryResolver = std::function<void*(const char* name)>;

// The system's own entries.
void* SystemEntry(const char* name);

// Binds every entry in order, stopping at the first missing one: 0, or
// kLoadError with the table cleared.
int32_t LoadEntries(TWinsockEntries& table, const EntryResolver& resolve);

// The socket code of a system error (EAGAIN is 10035, EPIPE counts as a reset).
int32_t SocketCodeFromErrno(int err);
// The system error behind a socket code, 0 when none.
int ErrnoFromSocketCode(int32_t code);

constexpr int32_t kWouldBlock = 10035;

} // namespace PkWUtil
