// The service buttons of the FLASH tab.

#include "ui/pages/debug_page.h"

namespace qdeck {

void DebugPage::build_flash_service() {}

} // namespace qdeck
