#include "ports/pk_tutil.h"

#include "platform/telephony_null.h"

namespace PkTUtil {

namespace {
// The GUI thread's only: every telephony call is made there.
std::unique_ptr<platform::tapi::Telephony> bound;
} // namespace

platform::tapi::Telephony& Tapi()
{
    if (!bound)
        bound = platform::tapi::make_telephony();
    return *bound;
}

bool LoadTapi() { return dynamic_cast<platform::tapi::NullTelephony*>(&Tapi()) == nullptr; }

void UnloadTapi() { bound.reset(); }

void BindTapi(std::unique_ptr<platform::tapi::Telephony> layer) { bound = std::move(layer); }

} // namespace PkTUtil
