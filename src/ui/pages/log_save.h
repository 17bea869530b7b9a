#pragma once
// What the Logs page and the Debug terminal tell the operator when a log
// they save could not be written.

#include "platform/prompts.h"
#include "util/quor_utils_save.h"

namespace qdeck {

inline constexpr const char* kLogNotSavedTitle = "Log File Not Saved";

// A save that failed is said; the old file stays as it was.
inline void tell_if_log_not_saved(const QuorUtils::SaveResult& saved)
{
    if (!saved)
        platform::inform(kLogNotSavedTitle, saved.error);
}

} // namespace qdeck
