/*
 * Builds the "Boot Loader" group box, named pnlFutils so DebugPage's show_utilities can find it by
 * name. Service buttons are made from a table in a three-column grid, and each passes its number
 * to service_click. service_click reads the hexadecimal address and size fields and the terminal
 * input callback, runs run_service_button, and sends any returned line to the host terminal.
 * Memory Dump asks for a file path, then dumps the range over the chosen route. The two FIPS
 * buttons share one handler that picks the file by sender, writes it into the data folder, and
 * tells the operator when saving fails.
 */
#include "ui/pages/flash_service_panel.h"

#include "firmware/boot_service.h"
#include "firmware/fips_source.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "util/quor_utils_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qdeck {

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

// The number, not the row's position, becomes the ServiceButton value, so the gaps between 1 and 8
// are kept as they are.
struct ButtonRow {
    int number;
    const char* name;
    const char* caption;
};
constexpr ButtonRow kButtons[] = {
    {1, "Button1", "Ping BtLdr"},  {3, "Button3", "BtLdr Ver"},  {4, "Button4", "Reset BtLdr"},
    {6, "Button6", "BtLdr Dump"},  {7, "Button7", "BtLdr Erase"}, {8, "Button8", "BtLdr Program"},
};
constexpr const char* kDumpRoutes[] = {"QuorVIEW Application", "QuorLAN Application", "Boot-loader - Ethernet",
                                       "Boot-loader - RS232"};

} // namespace

FlashServicePanel::FlashServicePanel(const PageContext& context, FlashTabHost host, QWidget* parent)
    : QGroupBox(QStringLiteral("Boot Loader"), parent), ctx_(context), host_(std::move(host))
{
    setObjectName(QStringLiteral("pnlFutils"));
    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int at = 0;
    for (const ButtonRow& row : kButtons) {
        auto* button = make<QPushButton>(this, row.name, QString::fromLatin1(row.caption));
        // Three buttons per row. The fifth button (at = 4) lands in row 1, column 1.
        grid->addWidget(button, at / 3, at % 3);
        ++at;
        connect(button, &QPushButton::clicked, this,
                [this, n = row.number] { guarded_call("service button", [this, n] { service_click(n); }); });
    }
    column->addLayout(grid);
    // The validator accepts zero to eight hex digits. One instance, owned by the panel, serves
    // both edits.
    const auto* hex = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,8}")), this);
    // Both defaults are hexadecimal text: address 30000 and size 10000.
    editMemDumpAddress = make<QLineEdit>(this, "editMemDumpAddress", QStringLiteral("30000"));
    editMemDumpSize = make<QLineEdit>(this, "editMemDumpSize", QStringLiteral("10000"));
    for (QLineEdit* edit : {editMemDumpAddress, editMemDumpSize})
        edit->setValidator(hex);
    auto* range = new QFormLayout;
    range->addRow(QStringLiteral("Address"), editMemDumpAddress);
    range->addRow(QStringLiteral("Size"), editMemDumpSize);
    column->addLayout(range);
    combo_mem_dump_interface = make<QComboBox>(this, "combo_mem_dump_interface");
    for (const char* route : kDumpRoutes)
        combo_mem_dump_interface->addItem(QString::fromLatin1(route));
    btnMemDump = make<QPushButton>(this, "btnMemDump", QStringLiteral("Memory Dump"));
    auto* dump = new QHBoxLayout;
    dump->addWidget(combo_mem_dump_interface, 1);
    dump->addWidget(btnMemDump);
    column->addLayout(dump);
    btnMakeFIPS = make<QPushButton>(this, "btnMakeFIPS", QStringLiteral("Make FIPS File"));
    btnMakeStates = make<QPushButton>(this, "btnMakeStates", QStringLiteral("Make States File"));
    auto* fips = new QHBoxLayout;
    fips->addWidget(btnMakeFIPS);
    fips->addWidget(btnMakeStates);
    fips->addStretch(1);
    column->addLayout(fips);
    connect(btnMemDump, &QPushButton::clicked, this, [this] { guarded_call("btnMemDump", [this] { btnMemDumpClick(); }); });
    for (QPushButton* b : {btnMakeFIPS, btnMakeStates})
        connect(b, &QPushButton::clicked, this, [this, b] { guarded_call("btnMakeFIPS", [this, b] { btnMakeFIPSClick(b); }); });
}

void FlashServicePanel::service_click(int button)
{
    const std::string address_text = to_latin1(editMemDumpAddress->text());
    // The address goes in both as a number and as the text the operator typed.
    const std::string line = run_service_button(
        ctx_.link, ctx_.view, ServiceButton(button), QuorUtils::hex_to_int(address_text),
        QuorUtils::hex_to_int(to_latin1(editMemDumpSize->text())), address_text,
        terminal_input ? terminal_input() : std::string());
    // An empty result, or a host without a terminal_line callback, leaves the terminal untouched.
    if (!line.empty() && host_.terminal_line)
        host_.terminal_line(line);
}

void FlashServicePanel::btnMemDumpClick()
{
    const uint32_t address = QuorUtils::hex_to_int(to_latin1(editMemDumpAddress->text()));
    const uint32_t size = QuorUtils::hex_to_int(to_latin1(editMemDumpSize->text()));
    const std::string path = platform::prompts().save_file(
        {"Open Binary Memory Dump File", "Binary Files|*.bin", platform::data_folder()});
    // An empty path means the prompt was cancelled, so nothing is dumped.
    if (path.empty())
        return;
    // An index of -1, when nothing is selected, becomes 0. The order of kDumpRoutes is what maps
    // onto DumpRoute.
    memory_dump(ctx_.link, ctx_.view, DumpRoute(std::max(0, combo_mem_dump_interface->currentIndex())), address,
                size, path);
}

void FlashServicePanel::btnMakeFIPSClick(QObject* sender)
{
    const std::string folder = platform::data_folder();
    // Any sender other than btnMakeFIPS writes the states source.
    const QuorUtils::SaveResult saved = sender == btnMakeFIPS ? fips_source::write_fips_source(folder)
                                                              : fips_source::write_fips_states_source(folder);
    // On failure, the result's error text is shown under the fixed title.
    if (!saved)
        platform::inform(fips_source::kSaveFailedTitle, saved.error);
}

} // namespace qdeck
