// S-record FLASH programming on the FLASH tab.

#include "ui/pages/debug_page.h"
#include "ui/pages/flash_srecord_panel.h"

namespace qdeck {

void DebugPage::build_flash_srecord()
{
    add_flash_panel(new FlashSrecordPanel(ctx_, flash_tab_host(), tab_flash), FlashColumn::left);
}

} // namespace qdeck
