#include "ports/pk_tutil.h"

#include "platform/telephony_null.h"

#include <QCoreApplication>

namespace PkTUtil {

namespace {
// The GUI thread's only: every telephony call is made there.
std::unique_ptr<platform::tapi::Telephony> bound;

// The layer's timers and notifiers must go while the application still exists.
void release_at_exit()
{
    static bool registered = false;
    if (!registered && QCoreApplication::instance()) {
        qAddPostRoutine(UnloadTapi);
        registered = true;
    }
}

} // namespace

platform::tapi::Telephony& Tapi()
{
    if (!bound) {
        bound = platform::tapi::make_telephony();
        release_at_exit();
    }
    return *bound;
}

bool LoadTapi() { return dynamic_cast<platform::tapi::NullTelephony*>(&Tapi()) == nullptr; }

void UnloadTapi() { bound.reset(); }

void BindTapi(std::unique_ptr<platform::tapi::Telephony> layer)
{
    bound = std::move(layer);
    release_at_exit();
}

} // namespace PkTUtil
