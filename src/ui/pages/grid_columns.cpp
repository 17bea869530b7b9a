/*
 * Sizes a grid's columns to their texts: each column from 1 on fits its contents plus padding,
 * capped at a maximum, the last stretches to fill, and column 0 is squeezed to a sliver.
 */
#include "ui/pages/grid_columns.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace qdeck {

namespace {
constexpr int kKeyWidth = 2;
constexpr int kWidest = 420;
constexpr int kPadding = 12;
} // namespace

void fit_grid_columns(QTableWidget& grid)
{
    QHeaderView& header = *grid.horizontalHeader();
    header.setMinimumSectionSize(kKeyWidth);
    header.setStretchLastSection(true);
    grid.setWordWrap(false);
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 8);
    for (int c = 1; c < grid.columnCount(); ++c) {
        grid.resizeColumnToContents(c);
        // Example: a column that fits at 500 pixels gets min(500 + 12, 420) = 420; one that fits
        // at 80 gets 92.
        grid.setColumnWidth(c, std::min(grid.columnWidth(c) + kPadding, kWidest));
    }
    if (grid.columnCount() > 0)
        grid.setColumnWidth(0, kKeyWidth);
}

} // namespace qdeck
