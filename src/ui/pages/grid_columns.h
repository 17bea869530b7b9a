#pragma once
// The list pages' grids: each column as wide as its texts and header, up to a
// readable limit, the last one filling the grid; column 0, which carries the
// row's key, stays 2 pixels wide.

class QTableWidget;

namespace qdeck {

void fit_grid_columns(QTableWidget& grid);

} // namespace qdeck
