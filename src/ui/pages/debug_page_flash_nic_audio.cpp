// The network board's audio test on the FLASH tab.

#include "ui/pages/debug_page.h"

namespace qdeck {

void DebugPage::build_flash_nic_audio() {}

} // namespace qdeck
