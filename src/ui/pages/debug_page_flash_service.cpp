// The service buttons of the FLASH tab: the audio FLASH's initialisation, a
// firmware file put on the network board by FTP, the boot loader's buttons,
// memory dumps and the FIPS sources.

#include "ui/pages/debug_page.h"

#include "ops/board_ftp.h"
#include "platform/data_folder.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/flash_service_panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

// What the FLASH tab's panels reach of this page.
FlashTabHost DebugPage::flash_tab_host()
{
    FlashTabHost host;
    host.terminal_line = [this](const std::string& text) { terminal_line(text); };
    host.keep_terminal_lines = [this] { keep_terminal_lines(); };
    host.terminal_lines = [this] { return take_terminal_lines(); };
    host.show_utilities = [this](bool shown) {
        if (auto* utilities = findChild<QWidget*>(QStringLiteral("pnlFutils")))
            utilities->setVisible(shown);
    };
    return host;
}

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

    auto* tools = new FlashServicePanel(ctx_, flash_tab_host(), tab_flash);
    tools->terminal_input = [this] {
        auto* input = findChild<QLineEdit*>(QStringLiteral("edTerm"));
        return input ? binding::to_latin1(input->text()) : std::string();
    };
    add_flash_panel(tools, FlashColumn::right);
}

void DebugPage::Button5Click() { board_ftp::click_put_file(ctx_.link, platform::configs_folder()); }

} // namespace qdeck
