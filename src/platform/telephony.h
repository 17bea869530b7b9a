#pragma once
// The telephony layer: the few line operations the modem device and the device
// selection use, with the numbers of the Windows telephony interface (result
// codes, call states, disconnect modes, line messages), so that the texts and
// exception classes of the port library apply unchanged. Every reply and call
// event travels through the event loop to the callback given at initialisation,
// never from inside the request that caused it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::tapi {

// ---- results: 0 success, a positive request identifier, or a negative error ----
constexpr int32_t err(uint32_t code) { return int32_t(0x80000000u | code); }
constexpr int32_t LINEERR_BADDEVICEID = err(0x02);
constexpr int32_t LINEERR_CALLUNAVAIL = err(0x05);
constexpr int32_t LINEERR_DIALFAILED = err(0x08); // the table's "Dial failed"
constexpr int32_t LINEERR_INCOMPATIBLEAPIVERSION = err(0x0C);
constexpr int32_t LINEERR_INUSE = err(0x0F);
constexpr int32_t LINEERR_INVALCALLHANDLE = err(0x18);
constexpr int32_t LINEERR_INVALCALLSTATE = err(0x1C);
constexpr int32_t LINEERR_INVALDEVICECLASS = err(0x22);
constexpr int32_t LINEERR_INVALLINEHANDLE = err(0x2B);
constexpr int32_t LINEERR_INVALAPPHANDLE = err(0x14);
constexpr int32_t LINEERR_NODEVICE = err(0x42);
constexpr int32_t LINEERR_OPERATIONFAILED = err(0x48);
constexpr int32_t LINEERR_OPERATIONUNAVAIL = err(0x49);
constexpr int32_t LINEERR_RESOURCEUNAVAIL = err(0x4B);
constexpr int32_t LINEERR_REINIT = err(0x52);
// The layer is not there at all (the port library's load-failure code).
constexpr int32_t kLoadFailed = -13931;

// A TAPI error (as opposed to a port library code or a disconnect mode).
constexpr bool is_line_error(int32_t code) { return code < 0 && (uint32_t(code) & 0x7FFF0000u) == 0; }

// ---- call states ----
constexpr uint32_t LINECALLSTATE_IDLE = 0x1, LINECALLSTATE_OFFERING = 0x2, LINECALLSTATE_ACCEPTED = 0x4,
                   LINECALLSTATE_DIALTONE = 0x8, LINECALLSTATE_DIALING = 0x10, LINECALLSTATE_RINGBACK = 0x20,
                   LINECALLSTATE_BUSY = 0x40, LINECALLSTATE_SPECIALINFO = 0x80, LINECALLSTATE_CONNECTED = 0x100,
                   LINECALLSTATE_PROCEEDING = 0x200, LINECALLSTATE_ONHOLD = 0x400,
                   LINECALLSTATE_DISCONNECTED = 0x4000, LINECALLSTATE_UNKNOWN = 0x8000;

// ---- disconnect modes (the detail of a DISCONNECTED state) ----
constexpr uint32_t LINEDISCONNECTMODE_NORMAL = 0x1, LINEDISCONNECTMODE_UNKNOWN = 0x2,
                   LINEDISCONNECTMODE_REJECT = 0x4, LINEDISCONNECTMODE_BUSY = 0x20,
                   LINEDISCONNECTMODE_NOANSWER = 0x40, LINEDISCONNECTMODE_BADADDRESS = 0x80,
                   LINEDISCONNECTMODE_UNAVAIL = 0x800, LINEDISCONNECTMODE_NODIALTONE = 0x1000;
constexpr uint32_t LINEBUSYMODE_STATION = 0x1;

// ---- line messages ----
constexpr uint32_t LINE_ADDRESSSTATE = 0, LINE_CALLINFO = 1, LINE_CALLSTATE = 2, LINE_CLOSE = 3,
                   LINE_DEVSPECIFIC = 4, LINE_GENERATE = 7, LINE_LINEDEVSTATE = 8, LINE_MONITORDIGITS = 9,
                   LINE_MONITORMEDIA = 10, LINE_MONITORTONE = 11, LINE_REPLY = 12, LINE_REQUEST = 13,
                   LINE_CREATE = 19;

// ---- capabilities ----
constexpr uint32_t LINEMEDIAMODE_AUTOMATEDVOICE = 0x08, LINEMEDIAMODE_DATAMODEM = 0x10;
constexpr uint32_t LINEFEATURE_MAKECALL = 0x08;
constexpr uint32_t LINECALLPRIVILEGE_NONE = 0x1;
constexpr uint32_t kApiVersion = 0x00010004;

struct LineMessage {
    uint32_t device = 0; // the call or line the message is about
    uint32_t message = 0;
    uintptr_t instance = 0; // given when the line was opened
    uintptr_t param1 = 0, param2 = 0, param3 = 0;
};
using LineCallback = std::function<void(const LineMessage&)>;

struct LineDevCaps {
    std::string line_name;
    uint32_t media_modes = 0;
    uint32_t line_features = 0;
};

struct CallInfo {
    uint32_t rate = 0; // bits per second of the connection; 0 until it is known
    uint32_t media_mode = 0;
    uint32_t call_state = 0;
};

class Telephony {
public:
    virtual ~Telephony() = default;

    // Registers the application; `app` and the number of line devices come back.
    virtual int32_t initialize(LineCallback callback, uint32_t& app, uint32_t& device_count) = 0;
    virtual int32_t shutdown(uint32_t app) = 0;
    virtual int32_t negotiate_api_version(uint32_t app, uint32_t device, uint32_t low, uint32_t high,
                                          uint32_t& version) = 0;
    virtual int32_t get_dev_caps(uint32_t app, uint32_t device, uint32_t version, LineDevCaps& caps) = 0;
    virtual int32_t open(uint32_t app, uint32_t device, uint32_t& line, uint32_t version, uintptr_t instance,
                         uint32_t privileges, uint32_t media_modes) = 0;
    // A request identifier (LINE_REPLY follows) or an error; `call` is valid at once.
    virtual int32_t make_call(uint32_t line, uint32_t& call, const std::string& number, uint32_t media_mode) = 0;
    virtual int32_t drop(uint32_t call) = 0; // request identifier or error
    // Frees the call; a live call is hung up first.
    virtual int32_t deallocate_call(uint32_t call) = 0;
    // Closes the line; a live call on it is hung up first.
    virtual int32_t close(uint32_t line) = 0;
    // The connected call's serial device ("comm/datamodem"): a duplicate
    // descriptor that the caller owns and closes. The layer stops reading it.
    virtual int32_t get_comm_handle(uint32_t call, int& fd) = 0;
    virtual int32_t get_call_info(uint32_t call, CallInfo& info) = 0;
    virtual int32_t get_call_status(uint32_t call, uint32_t& call_state) = 0;
};

// The layer for this system: Hayes modems on serial devices when the data
// folder's "modems" file lists any, else the null layer.
std::unique_ptr<Telephony> make_telephony();

} // namespace platform::tapi
