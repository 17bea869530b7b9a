/*
 * Binds the socket calls of PK_WINSOCK_ENTRIES into a TWinsockEntries table by name, and
 * translates errno values into socket codes and back. Each row of kEntryRows pairs a name with the
 * system's own function and a setter for its field. LoadEntries asks the resolver for every row in
 * list order, and SystemEntry can serve as that resolver.
 */
#include "ports/pk_wutil.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace PkWUtil {

namespace {

struct EntryRow {
    const char* name;
    void* system;
    void (*assign)(TWinsockEntries&, void*);
};

template <typename F>
void* as_pointer(F f)
{
    return reinterpret_cast<void*>(f);
}

// Each row comes from the entry list: the static_cast picks the declared signature and fails to
// compile if the system function has another. The capture-free lambda casts the resolved pointer
// back to that type and stores it in the named field.
const EntryRow kEntryRows[] = {
#define PK_WINSOCK_ROW(name, type)                                                                                 \
    {#name, as_pointer(static_cast<type>(&::name)),                                                               \
     [](TWinsockEntries& t, void* p) { t.name = reinterpret_cast<type>(p); }},
    PK_WINSOCK_ENTRIES(PK_WINSOCK_ROW)
#undef PK_WINSOCK_ROW
};

struct ErrnoCode {
    int err;
    int32_t code;
};

// One table both ways; the first row of a code is its errno.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004}, {EBADF, 10009}, {EACCES, 10013}, {EFAULT, 10014}, {EINVAL, 10022}, {EMFILE, 10024},
    {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EALREADY, 10037}, {ENOTSOCK, 10038}, {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040}, {EPROTOTYPE, 10041}, {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048}, {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050}, {ENETUNREACH, 10051}, {ENETRESET, 10052},
    {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {ENOBUFS, 10055}, {EISCONN, 10056}, {ENOTCONN, 10057},
    {ESHUTDOWN, 10058}, {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}, {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064}, {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066}, {EUSERS, 10068},
    {EDQUOT, 10069}, {ESTALE, 10070}, {EREMOTE, 10071},
    // A send on a connection the peer has closed: the peer reset it.
    {EPIPE, 10054},
};

// Errors without a socket code of their own, kept apart from the listed ones.
constexpr int32_t kUnlistedBase = 20000;

} // namespace

void* SystemEntry(const char* name)
{
    for (const EntryRow& r : kEntryRows)
        if (std::strcmp(r.name, name) == 0)
            return r.system;
    return nullptr;
}

int32_t LoadEntries(TWinsockEntries& table, const EntryResolver& resolve)
{
    // The table is cleared first and again on failure, so it never keeps part of the entries. An
    // empty resolver fails at the first row.
    table = {};
    for (const EntryRow& r : kEntryRows) {
        void* p = resolve ? resolve(r.name) : nullptr;
        if (!p) {
            table = {};
            return kLoadError;
        }
        r.assign(table, p);
    }
    return 0;
}

int32_t SocketCodeFromErrno(int err)
{
    // EAGAIN is checked first because it need not equal EWOULDBLOCK; both give kWouldBlock.
    if (err == EAGAIN)
        return kWouldBlock;
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.err == err)
            return e.code;
    // An unlisted errno e becomes 20000 + e, and ErrnoFromSocketCode turns that back into e while
    // e is below 4096.
    return kUnlistedBase + err;
}

int ErrnoFromSocketCode(int32_t code)
{
    // The first matching row wins: 10054 gives ECONNRESET, not EPIPE, and kWouldBlock gives
    // EWOULDBLOCK.
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.code == code)
            return e.err;
    if (code > kUnlistedBase && code < kUnlistedBase + 4096)
        return code - kUnlistedBase;
    return 0;
}

} // namespace PkWUtil
