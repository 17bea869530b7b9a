// S-record FLASH programming on the FLASH tab.

#include "ui/pages/debug_page.h"

namespace qdeck {

void DebugPage::build_flash_srecord() {}

} // namespace qdeck
