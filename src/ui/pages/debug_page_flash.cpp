// The FLASH tab of the Debug page: a frame of two columns that the service,
// S-record and network-board audio sections fill with their panels.

#include "ui/pages/debug_page.h"

#include "ui/bind/widget_helpers.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

namespace {

constexpr int kFlashColumns = 2;

// A column's panels stack from the top; the last row of the grid stretches.
int next_free_row(QGridLayout& grid, int column)
{
    int row = 0;
    while (row < grid.rowCount() && grid.itemAtPosition(row, column) != nullptr)
        ++row;
    return row;
}

} // namespace

void DebugPage::build_flash_tab()
{
    tab_flash = make<QWidget>(tab_ctl_debug, "tab_flash");
    auto* outer = new QVBoxLayout(tab_flash);
    flash_grid = new QGridLayout;
    flash_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (int column = 0; column < kFlashColumns; ++column)
        flash_grid->setColumnStretch(column, 1);
    outer->addLayout(flash_grid);
    outer->addStretch(1);
    tab_ctl_debug->addTab(tab_flash, QStringLiteral("FLASH"));

    build_flash_service();
    build_flash_srecord();
    build_flash_nic_audio();
}

void DebugPage::add_flash_panel(QWidget* panel, FlashColumn column)
{
    const int index = column == FlashColumn::left ? 0 : 1;
    flash_grid->addWidget(panel, next_free_row(*flash_grid, index), index, Qt::AlignTop);
}

} // namespace qdeck
