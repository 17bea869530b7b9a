#pragma once
// The Counties tab: the county table in `grid_fips` sorted by name, the county
// of licence, and `cblist_encode_fips`, the sorted county list that the
// encoder section and the user editor read.

#include "config/county_config.h"
#include "ui/pages/page.h"

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace binding {
template <class Entry>
class ListPage;
}

namespace qdeck {

class CountiesPage final : public Page {
    Q_OBJECT

public:
    CountiesPage(const PageContext& context, QWidget* parent);
    ~CountiesPage() override;

    void show_fips_grid();
    void add_county();
    void delete_county();
    void click_edit_county();
    void click_set_county_license();

private:
    // The licence label and the county list, from the table.
    void show_county_lists();
    void show_licensed_county();

    QLabel* label_licensed_county = nullptr;
    QTableWidget* grid_fips = nullptr;
    QPushButton* btn_add_county = nullptr;
    QPushButton* btn_edit_county = nullptr;
    QPushButton* btn_delete_county = nullptr;
    QPushButton* btn_licensed_county = nullptr;
    QListWidget* cblist_encode_fips = nullptr;
    tCountyEntry editing_{}; // the entry the zone editor started from
    std::unique_ptr<binding::ListPage<tCountyEntry>> list_;
};

} // namespace qdeck
