// The service buttons of the FLASH tab.

#include "ui/pages/debug_page.h"
#include "ui/pages/flash_service_panel.h"

#include "ui/bind/widget_helpers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace qdeck {

// What the FLASH tab's panels reach of this page.
FlashTabHost DebugPage::flash_tab_host()
{
    FlashTabHost host;
    host.terminal_line = [this](const std::string& text) { terminal_line(text); };
    host.terminal_lines = [this] {
        std::vector<std::string> lines;
        for (const QString& line : mmoRXtx->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(binding::to_latin1(line));
        return lines;
    };
    host.show_utilities = [this](bool shown) {
        if (auto* utilities = findChild<QWidget*>(QStringLiteral("pnlFutils")))
            utilities->setVisible(shown);
    };
    return host;
}

void DebugPage::build_flash_service()
{
    auto* panel = new FlashServicePanel(ctx_, flash_tab_host(), tab_flash);
    panel->terminal_input = [this] {
        auto* input = findChild<QLineEdit*>(QStringLiteral("edTerm"));
        return input ? binding::to_latin1(input->text()) : std::string();
    };
    add_flash_panel(panel, FlashColumn::right);
}

} // namespace qdeck
