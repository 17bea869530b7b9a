#pragma once
// The Events tab: the event table in `grid_events`, each event edited through
// the encoder/decoder entry dialog.

#include "config/eas_config.h"
#include "ui/pages/page.h"

#include <memory>

class QPushButton;
class QTableWidget;

namespace binding {
template <class Entry>
class ListPage;
}

namespace qdeck {

class EventsPage final : public Page {
    Q_OBJECT

public:
    EventsPage(const PageContext& context, QWidget* parent);
    ~EventsPage() override;

    void show_events_grid();
    void click_event_cfg_gui();

private:
    QTableWidget* grid_events = nullptr;
    QPushButton* btn_edit_event = nullptr;
    tEventEntry editing_{}; // the entry the editor started from
    std::unique_ptr<binding::ListPage<tEventEntry>> list_;
};

} // namespace qdeck
