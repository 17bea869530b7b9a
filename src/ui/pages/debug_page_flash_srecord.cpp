// S-record FLASH programming on the FLASH tab.

#include "ui/pages/debug_page.h"
#include "ui/pages/flash_srecord_panel.h"

namespace qdeck {

void DebugPage::build_flash_srecord()
{
    srecord_panel_ = new FlashSrecordPanel(ctx_, flash_tab_host(), tab_flash);
    add_flash_panel(srecord_panel_, FlashColumn::left);
}

} // namespace qdeck
