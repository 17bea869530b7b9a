#pragma once
// The binding of the telephony layer: chosen once, on first use, from what the
// data folder's "modems" file lists. Without modems the null layer answers every
// call with the load-failure code (-13931), and nothing else fails.

#include "platform/telephony.h"

#include <memory>

namespace PkTUtil {

// True when a layer with modems is bound (binding it on the first call).
bool LoadTapi();
// The bound layer (bound on first use).
platform::tapi::Telephony& Tapi();
// Releases the layer; the next use binds afresh (program exit, tests).
void UnloadTapi();
// Binds `layer` instead of the one the data folder describes (tests).
void BindTapi(std::unique_ptr<platform::tapi::Telephony> layer);

} // namespace PkTUtil
