/*
 * Turns a site's stored medium text into a MediumChoice and applies that choice to a DeviceLink.
 * parse_medium is pure; apply_medium first resets every link flag and component it touches, then
 * sets only those the medium needs.
 */
#include "link/comm_medium.h"

#include "link/device_link.h"

namespace qdeck {

MediumChoice parse_medium(std::string_view text)
{
    MediumChoice m;
    // Checked first, so any text holding "Ethernet" is TCP even if it also starts with the serial
    // prefix.
    if (text.find("Ethernet") != std::string_view::npos) {
        m.kind = MediumKind::tcp;
        return m;
    }
    if (text.starts_with(kDirectToCom)) {
        m.kind = MediumKind::serial;
        // At most two digits name the port.
        const std::string_view rest = text.substr(std::string_view(kDirectToCom).size());
        int n = 0, digits = 0;
        // "Direct to COM12" gives 12; "Direct to COM40" reads 40, over 32, so port 1; "Direct to
        // COM 3" reads no digit, so port 1.
        while (digits < 2 && digits < int(rest.size()) && rest[size_t(digits)] >= '0' && rest[size_t(digits)] <= '9')
            n = n * 10 + (rest[size_t(digits++)] - '0');
        m.com_number = digits > 0 && n >= 1 && n <= kMaxComNumber ? n : 1;
        return m;
    }
    // An empty text stays MediumKind::none.
    if (!text.empty()) {
        m.kind = MediumKind::modem;
        m.device = std::string(text);
    }
    return m;
}

void apply_medium(DeviceLink& link, const MediumChoice& medium)
{
    // Resetting first keeps a previous medium's modem line or port from lingering.
    link.state.modem_link = false;
    link.state.tcp_link = false;
    link.state.binary_protocol = true;
    link.mdm.SetSelectedDevice({});
    link.com232.SetComNumber(1);
    link.com232.SetTapiMode(PkPort::tmOff);
    switch (medium.kind) {
    case MediumKind::tcp: link.state.tcp_link = true; break;
    case MediumKind::serial: link.com232.SetComNumber(uint16_t(medium.com_number)); break;
    case MediumKind::modem:
        link.mdm.SetSelectedDevice(medium.device);
        link.state.modem_link = true;
        link.com232.SetTapiMode(PkPort::tmOn);
        break;
    case MediumKind::none: break;
    }
}

} // namespace qdeck
