// The socket port: opening a connection, its socket events and the posted close.
#include "ports/pk_wn_port.h"

#include "ports/pk_ws_socks.h"

#include <QObject>
#include <QtDebug>

namespace PkWnPort {

using namespace PkPort;
using namespace PkSocket;
using namespace PkWnsock;

namespace {

// Set when an open's failure went to OnWsError instead of being raised.
struct OpenReported {};

// Strips leading and trailing bytes below 33, that is spaces and control characters; bytes are
// compared unsigned, so bytes of 128 and up are kept. Example: "\t host \n" gives "host", and an
// all-blank string gives "".
std::string trimmed(const std::string& v)
{
    size_t b = 0, e = v.size();
    while (b < e && uint8_t(v[b]) < 33)
        ++b;
    while (e > b && uint8_t(v[e - 1]) < 33)
        --e;
    return v.substr(b, e - b);
}

// These codes count as ending the connection in DoWsError even when the message's ends bit is
// clear.
bool ends_connection(int32_t code) { return code == 10052 || code == 10053 || code == 10054 || code == 10061; }

} // namespace

TPkCustomWinsockPort::TPkCustomWinsockPort(QObject* owner) : TPkCustomComPort(owner)
{
    // A parentless object that only receives posted closes; deleting it in the destructor means a
    // close still queued for it is not run.
    receiver_ = new QObject;
}

TPkCustomWinsockPort::~TPkCustomWinsockPort()
{
    try {
        // ClosePort is this class's override, so queued output is drained before the base close;
        // errors are caught since a destructor must not throw.
        if (PortState() == psOpen)
            ClosePort(); // ours: the base destructor would not send what is queued
    } catch (...) {
        qWarning("closing the socket port failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
    socks_.reset();
    delete receiver_;
}

TPkWinsockDispatcher* TPkCustomWinsockPort::WsDispatcher() const
{
    // Null on the serial layer, or when the dispatcher is not a TPkWinsockDispatcher, as with one
    // made by DispatcherFactory.
    return Winsock() ? dynamic_cast<TPkWinsockDispatcher*>(Dispatcher()) : nullptr;
}

// ---- properties ----

void TPkCustomWinsockPort::CheckUnchanged(bool changed) const
{
    // Only a real change is refused while the port is not closed, so setting the same value again
    // on an open port passes.
    if (changed && PortState() != psClosed)
        RaiseSocketError(kParameterLocked);
}

void TPkCustomWinsockPort::SetWsAddress(const std::string& v)
{
    // Compared after trimming: setting " host" on an open port whose address is "host" is no
    // change and passes.
    const std::string t = trimmed(v);
    CheckUnchanged(t != address_);
    address_ = t;
}

void TPkCustomWinsockPort::SetWsPort(const std::string& v)
{
    const std::string t = trimmed(v);
    CheckUnchanged(t != port_);
    port_ = t;
}

void TPkCustomWinsockPort::SetWsMode(TWsMode v)
{
    CheckUnchanged(v != mode_);
    mode_ = v;
}

const std::vector<std::string>& TPkCustomWinsockPort::WsLocalAddresses()
{
    // The list is refilled from the device socket on every call, so a list given through
    // SetWsLocalAddresses is overwritten on the next read.
    local_addresses_ = DeviceSocket().LocalAddresses();
    return local_addresses_;
}

// On the socket layer the MSR shadow stays off, whatever is asked.
void TPkCustomWinsockPort::SetUseMSRShadow(bool v) { TPkCustomComPort::SetUseMSRShadow(Winsock() ? false : v); }

// ---- device layer ----

bool TPkCustomWinsockPort::SupportsDeviceLayer(TDeviceLayer v) const { return v == dlWin32 || v == dlWinsock; }

void TPkCustomWinsockPort::DeviceLayerChanged()
{
    // Switching layers sets the TAPI mode and the MSR shadow again: both off for sockets, TAPI
    // back to automatic for serial.
    if (Winsock()) {
        SetTapiMode(tmOff);
        SetUseMSRShadow(false);
    } else {
        SetTapiMode(tmAuto);
    }
}

std::unique_ptr<PkUser::TPkBaseDispatcher> TPkCustomWinsockPort::CreateDispatcher()
{
    // A set DispatcherFactory wins even on the socket layer; WsDispatcher then gives null unless
    // the factory makes a TPkWinsockDispatcher.
    if (!Winsock() || DispatcherFactory)
        return TPkCustomComPort::CreateDispatcher();
    return std::make_unique<TPkWinsockDispatcher>(this);
}

void TPkCustomWinsockPort::EnsureComNumber()
{
    // A socket port has no COM number, so the base check runs only on the serial layer.
    if (!Winsock())
        TPkCustomComPort::EnsureComNumber();
}

// ---- open and close ----

void TPkCustomWinsockPort::InitPort()
{
    if (!Winsock()) {
        TPkCustomComPort::InitPort();
        return;
    }
    // Bumping the serial makes closes posted for the previous connection do nothing (see
    // PostClose).
    ++open_serial_;
    connected_ = false;
    socks_done_ = false;
    RetireSocks();
    try {
        // OpenReported is thrown only by OpenDevice after OnWsError received the error; catching
        // it here ends the open quietly.
        TPkCustomComPort::InitPort();
    } catch (const OpenReported&) {
        // told through OnWsError; the port stays closed and can be opened again
    }
}

int32_t TPkCustomWinsockPort::OpenDevice()
{
    if (!Winsock())
        return TPkCustomComPort::OpenDevice();
    try {
        return OpenSocket();
    } catch (const EPkSocketException& e) {
        // Without a handler the socket error goes on to the caller of the open.
        if (!OnWsError)
            throw;
        OnWsError(*this, e.ErrorCode);
        throw OpenReported{};
    }
}

uint32_t TPkCustomWinsockPort::ResolveAddress(const std::string& text)
{
    TPkDeviceSocket& ds = DeviceSocket();
    uint32_t a = ds.String2NetAddr(text);
    // A dotted address is parsed first, and only other text goes to a name lookup; callers treat 0
    // as unresolved.
    if (a == kNoAddress)
        a = ds.LookupName(text);
    return a;
}

uint16_t TPkCustomWinsockPort::ResolvePort(const std::string& text)
{
    // All-digit text is a port number: more than five digits, or above 65535, gives 0, which
    // callers reject, and the length check keeps stoul from overflowing. Example: "8080" gives
    // 8080, "70000" gives 0, and "telnet" goes to a service lookup.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > 5)
            return 0;
        const unsigned long v = std::stoul(text);
        return v > 65535 ? 0 : uint16_t(v);
    }
    return text.empty() ? 0 : DeviceSocket().LookupPort(text);
}

int32_t TPkCustomWinsockPort::OpenSocket()
{
    TPkWinsockDispatcher* d = WsDispatcher();
    // A server needs only a port and leaves the address 0; a client takes the target's address and
    // port, or the proxy's when SOCKS is set.
    const bool client = mode_ == wsClient;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!client) {
        d->DeviceName = "Winsock server on port " + port_;
        port = ResolvePort(port_);
        if (port == 0)
            RaiseSocketError(kBadPort);
    } else {
        d->DeviceName = "Winsock client, connect to " + address_ + " on port " + port_;
        if (address_.empty())
            RaiseSocketError(kAddressRequired);
        if (socks_info_.SocksVersion() != svNone) {
            // The target is checked now; the connection goes to the proxy.
            socks_target_ = socks_info_.SocksVersion() == svSocks4a ? 0 : ResolveAddress(address_);
            if (socks_info_.SocksVersion() != svSocks4a && socks_target_ == 0)
                RaiseSocketError(kCannotResolve);
            socks_target_port_ = ResolvePort(port_);
            if (socks_target_port_ == 0)
                RaiseSocketError(kBadPort);
            if (socks_info_.Address().empty())
                RaiseSocketError(kAddressRequired);
            address = ResolveAddress(socks_info_.Address());
            if (address == 0)
                RaiseSocketError(kCannotResolve);
            // The TCP connection goes to the proxy's port; the target's port waits in
            // socks_target_port_ for the negotiation.
            port = socks_info_.Port();
        } else {
            address = ResolveAddress(address_);
            if (address == 0)
                RaiseSocketError(kCannotResolve);
            port = ResolvePort(port_);
        }
        if (port == 0)
            RaiseSocketError(kBadPort);
    }
    d->SetWsParams(local_index_, address, telnet_, client, DeviceSocket().NetPort(port));
    // Every socket event reaches the port through this callback and is sorted out in
    // SocketMessage.
    d->SocketMessage = [this](uint32_t wparam, uint32_t lparam) { return SocketMessage(wparam, lparam); };
    const int32_t r = d->InitSocketPort(InSize(), OutSize());
    // A negative result is a negated error code, turned back for the raise.
    if (r < 0)
        RaiseSocketError(-r);
    return 0;
}

void TPkCustomWinsockPort::ClosePort()
{
    // The drain waits at most CloseFlushLimitMs, so a stalled peer delays the close by no more
    // than that.
    if (Winsock() && PortState() == psOpen)
        if (TPkWinsockDispatcher* d = WsDispatcher())
            d->DrainOutput(CloseFlushLimitMs); // what the program wrote goes before the close
    TPkCustomComPort::ClosePort();
}

bool TPkCustomWinsockPort::WsEndOutput()
{
    if (!Winsock() || PortState() != psOpen)
        return false;
    TPkWinsockDispatcher* d = WsDispatcher();
    return d != nullptr && d->EndOutput();
}

void TPkCustomWinsockPort::PostClose()
{
    const uint64_t serial = open_serial_;
    // Queued, so the close runs later from the event loop rather than inside the socket event that
    // asked for it.
    QMetaObject::invokeMethod(
        receiver_,
        [this, serial] {
            // Meant for the connection it was posted for, not for a reopened one.
            if (serial != open_serial_ || PortState() != psOpen)
                return;
            try {
                SetOpen(false);
            } catch (...) {
                qWarning("closing the socket port failed: %s", PkExcept::DescribeCurrentException().c_str());
            }
        },
        Qt::QueuedConnection);
}

void TPkCustomWinsockPort::NotifyPortClose()
{
    // After the base close, a running negotiation is retired and the disconnect event raised,
    // which DoWsDisconnect gives only when due.
    TPkCustomComPort::NotifyPortClose();
    if (Winsock()) {
        RetireSocks();
        DoWsDisconnect();
    }
}

// ---- socket events ----

int32_t TPkCustomWinsockPort::SocketMessage(uint32_t wparam, uint32_t lparam)
{
    switch (wparam) {
    // The reply goes back to the device socket: 1 keeps the caller, 0 makes it close the accepted
    // socket.
    case wsAccept: return DoWsAccept(lparam) ? 1 : 0;
    case wsConnect:
        // With a proxy the TCP connect is to the proxy, so the program's connect event waits for
        // the negotiation to succeed (SocksSucceeded).
        if (mode_ == wsClient && socks_info_.SocksVersion() != svNone && !socks_done_) {
            socks_ = std::make_unique<SocksNegotiation>(*this);
            socks_->Start();
        } else {
            DoWsConnect();
        }
        return 0;
    case wsClose: PostClose(); return 0;
    case wsDisconnect: DoWsDisconnect(); return 0;
    // Any other value is an error code, with the wsEndsConnection bit telling whether it ended the
    // connection.
    default: DoWsError(int32_t(wparam), (lparam & wsEndsConnection) != 0); return 0;
    }
}

bool TPkCustomWinsockPort::DoWsAccept(uint32_t addr)
{
    bool accept = true;
    if (OnWsAccept)
        OnWsAccept(*this, addr, accept);
    return accept;
}

void TPkCustomWinsockPort::DoWsConnect()
{
    connected_ = true;
    if (OnWsConnect)
        OnWsConnect(*this);
}

void TPkCustomWinsockPort::DoWsDisconnect()
{
    // A server tells every disconnect; a client tells only after its connect event, so a failed
    // connect raises no disconnect event.
    const bool tell = connected_ || mode_ == wsServer;
    connected_ = false;
    if (tell && OnWsDisconnect)
        OnWsDisconnect(*this);
}

void TPkCustomWinsockPort::DoWsError(int32_t code, bool ends)
{
    // A server keeps listening and loses only its caller; a client closes the whole port, posted.
    // The error event follows either way.
    if (ends || ends_connection(code)) {
        if (mode_ == wsServer)
            DoWsDisconnect();
        else
            PostClose();
    }
    if (OnWsError)
        OnWsError(*this, code);
}

// While the negotiation runs, incoming data is the proxy's reply, so the data-available trigger is
// held back.
void TPkCustomWinsockPort::DoTriggerAvail(uint16_t count)
{
    // The proxy's answers are the negotiation's, not the program's.
    if (socks_ && !socks_done_)
        return;
    TPkCustomComPort::DoTriggerAvail(count);
}

// socks_ is null afterwards, so DoTriggerAvail passes incoming data through again.
void TPkCustomWinsockPort::RetireSocks()
{
    // It may be inside one of its own packet events: it goes from the event loop.
    if (socks_)
        socks_.release()->deleteLater();
}

void TPkCustomWinsockPort::SocksSucceeded()
{
    // Set before the connect event, so from then on incoming data counts as the program's.
    socks_done_ = true;
    DoWsConnect();
}

void TPkCustomWinsockPort::SocksFailed(int32_t code)
{
    // Marked done so data is no longer held back; the close is posted, and the error goes to
    // OnWsError or, without a handler, to the log.
    socks_done_ = true;
    PostClose();
    if (OnWsError)
        OnWsError(*this, code);
    else
        qWarning("SOCKS negotiation failed: %s", SocketErrorText(code).c_str());
}

} // namespace PkWnPort
