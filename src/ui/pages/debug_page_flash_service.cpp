// The service buttons of the FLASH tab: the audio FLASH's initialisation and
// a firmware file put on the network board by FTP.

#include "ui/pages/debug_page.h"

#include "ops/board_ftp.h"
#include "platform/data_folder.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

void DebugPage::build_flash_service()
{
    auto* panel = make<QGroupBox>(tab_flash, "pnlFlashService");
    auto* column = new QVBoxLayout(panel);
    btnEraseAmap = make<QPushButton>(panel, "btnEraseAmap", QStringLiteral("INIT AFLASH"));
    cbAFLASHraw = make<QCheckBox>(panel, "cbAFLASHraw", QStringLiteral("FIRST AFLASH INIT"));
    Button5 = make<QPushButton>(panel, "Button5", QStringLiteral("Button5"));
    column->addWidget(btnEraseAmap);
    column->addWidget(cbAFLASHraw);
    column->addWidget(Button5);
    add_flash_panel(panel, FlashColumn::right);
    connect(btnEraseAmap, &QPushButton::clicked, this,
            [this] { guarded_call("service command", [&] { click_debug_command(btnEraseAmap); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded_call("board file", [&] { Button5Click(); }); });
}

void DebugPage::Button5Click() { board_ftp::click_put_file(ctx_.link, platform::configs_folder()); }

} // namespace qdeck
