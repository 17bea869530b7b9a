#pragma once
// What the port and device selection dialogs list, and what a choice means for
// the serial port: the modem lines of the telephony layer and the COM ports
// whose device exists.

#include "platform/prompts.h"
#include "platform/telephony.h"
#include "ports/pk_port.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PkTSel {

// Whether line `device` of application `app` can dial out: its capabilities in
// `caps`. With `filter_unsupported` a line that is no data modem or cannot make
// calls is left out (this program places data calls only).
bool UsableLine(uint32_t app, uint32_t device, bool filter_unsupported, platform::tapi::LineDevCaps& caps);

// The names of the usable modem lines; none when the layer offers no modems.
std::vector<std::string> ModemLineNames(bool filter_unsupported);

// The device selection's entries: modem lines, then "Direct to COM<n>" with
// the device path beside each.
platform::DeviceSelectRequest DeviceRequest(bool show_tapi_devices, bool show_ports, bool filter_unsupported,
                                            const std::string& current);

// The port's telephony mode for a kind of choice.
PkPort::TTapiMode TapiModeForKind(int kind);

} // namespace PkTSel

namespace PkSelCom {

// The serial port selection: the chosen COM number, 0 when cancelled.
uint16_t PromptForComNumber();

} // namespace PkSelCom
