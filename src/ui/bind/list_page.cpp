/*
 * Drives a list page over numbered slots shown in a table grid. refill shows each used slot as a
 * row sorted by sort_text, and selection maps back to a slot through the key stored in column 0.
 * Add, edit and delete reach edit_slot and remove_slot from buttons, the Delete and Enter keys and
 * double clicks. Each action runs with the other pages disabled through PagesOff. A destroyed grid
 * clears grid_ and viewport_.
 */
#include "ui/bind/list_page.h"

#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace binding {

namespace {

// The pages stay off while an entry is edited or deleted.
class PagesOff {
public:
    // Holds a reference to the caller's function, which must outlive it. Pages are disabled here
    // and enabled again on scope exit, also when the edit throws.
    explicit PagesOff(const std::function<void(bool)>& set) : set_(set)
    {
        if (set_)
            set_(false);
    }
    ~PagesOff()
    {
        if (set_)
            set_(true);
    }
    PagesOff(const PagesOff&) = delete;
    PagesOff& operator=(const PagesOff&) = delete;

private:
    const std::function<void(bool)>& set_;
};

template <class W>
W* child(QWidget& page, const char* name)
{
    // A null name means the page has no such widget and gives nullptr; a named widget that is
    // missing throws.
    if (!name)
        return nullptr;
    W* w = page.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::logic_error(std::string("list page: no widget ") + name);
    return w;
}

} // namespace

ListPageBase::ListPageBase(QWidget& page, ListContext context, ListNames names, std::vector<ListHead> columns,
                           int limit, ListMessages messages, bool* modified)
    : context_(std::move(context)), limit_(limit), messages_(std::move(messages)), modified_(modified),
      grid_(child<QTableWidget>(page, names.grid))
{
    grid_->setColumnCount(int(columns.size()));
    for (int c = 0; c < int(columns.size()); ++c) {
        grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(columns[size_t(c)].header)));
        grid_->setColumnWidth(c, columns[size_t(c)].width);
    }
    grid_->verticalHeader()->hide();
    // One whole row is selected at a time, and there is no in-place editing, so changes go through
    // the edit action.
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->installEventFilter(this);
    // Mouse events arrive at the viewport, not the grid, so double clicks are filtered there.
    viewport_ = grid_->viewport();
    viewport_->installEventFilter(this);
    // The grid may go first: its destruction still sends events here.
    QObject::connect(grid_, &QObject::destroyed, this, [this] { grid_gone(); });

    connect_button(page, names.add_button, &ListPageBase::add);
    connect_button(page, names.edit_button, &ListPageBase::edit);
    connect_button(page, names.delete_button, &ListPageBase::remove);
}

ListPageBase::~ListPageBase() = default;

void ListPageBase::grid_gone()
{
    grid_ = nullptr;
    viewport_ = nullptr;
}

void ListPageBase::connect_button(QWidget& page, const char* name, void (ListPageBase::*action)())
{
    if (auto* button = child<QAbstractButton>(page, name))
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, action, name] { qdeck::guarded_call(name, [&] { (this->*action)(); }); });
}

void ListPageBase::refill()
{
    if (!grid_)
        return;
    validate_for_fill();
    // The selection is restored by position, not by entry: with 3 rows after the refill, a
    // previous row of 4 selects row 0.
    const int previous = grid_->currentRow();
    std::vector<int> shown;
    for (int slot = 0; slot < slot_count(); ++slot)
        if (used(slot))
            shown.push_back(slot);
    // Sort texts are computed once per used slot and indexed by slot; stable_sort keeps slot order
    // among equal texts.
    std::vector<std::string> order(static_cast<size_t>(slot_count()));
    for (int slot : shown)
        order[size_t(slot)] = sort_text(slot);
    std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) { return order[size_t(a)] < order[size_t(b)]; });

    grid_->clearContents();
    grid_->setRowCount(int(shown.size()));
    for (int row = 0; row < int(shown.size()); ++row) {
        const std::vector<std::string> cells = texts(shown[size_t(row)]);
        for (int c = 0; c < grid_->columnCount() && c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(latin1(cells[size_t(c)]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 0)
                item->setData(Qt::UserRole, qlonglong(key(shown[size_t(row)])));
            grid_->setItem(row, c, item);
        }
    }
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(previous >= 0 && previous < grid_->rowCount() ? previous : 0, 0);
    refilled();
}

int ListPageBase::selected_slot() const
{
    const int row = grid_ ? grid_->currentRow() : -1;
    const QTableWidgetItem* item = row >= 0 ? grid_->item(row, 0) : nullptr;
    if (!item)
        return -1;
    // Scans the used slots for the stored key. The result is -1 when the grid is gone, nothing is
    // current, or no used slot has that key.
    const int64_t wanted = item->data(Qt::UserRole).toLongLong();
    for (int slot = 0; slot < slot_count(); ++slot)
        if (used(slot) && key(slot) == wanted)
            return slot;
    return -1;
}

int ListPageBase::used_count() const
{
    int n = 0;
    for (int slot = 0; slot < slot_count(); ++slot)
        n += used(slot);
    return n;
}

void ListPageBase::tell(const platform::MessageRequest& message)
{
    // An empty message text shows nothing.
    if (!message.text.empty())
        platform::prompts().message_box(message);
}

void ListPageBase::mark_changed()
{
    if (modified_)
        *modified_ = true;
    context_.state.config_changed = true;
    context_.state.show_changed_indicator(true);
}

void ListPageBase::add()
{
    if (blocked() || !can_add())
        return;
    if (used_count() >= limit_) {
        tell(messages_.limit);
        return;
    }
    const PagesOff off(context_.set_pages_enabled);
    // Slot -1 asks edit_slot for a new entry; the limit is checked against the used slots before
    // that.
    edit_slot(-1);
}

void ListPageBase::edit()
{
    if (blocked())
        return;
    const int slot = selected_slot();
    if (slot < 0) {
        tell(messages_.no_entry);
        return;
    }
    const PagesOff off(context_.set_pages_enabled);
    edit_slot(slot);
}

void ListPageBase::remove()
{
    if (blocked() || !can_remove())
        return;
    const int slot = selected_slot();
    // With no selection this does nothing and shows no message, unlike edit.
    if (slot < 0)
        return;
    const PagesOff off(context_.set_pages_enabled);
    if (remove_slot(slot))
        mark_changed();
    // The grid is refilled even when remove_slot reports no change.
    refill();
}

void ListPageBase::activate()
{
    // With a selected entry, Enter and double click edit it; otherwise they add.
    if (selected_slot() >= 0)
        edit();
    else
        add();
}

bool ListPageBase::eventFilter(QObject* watched, QEvent* event)
{
    // No call on the grid before the event is known to be ours: a grid being
    // destroyed still sends events here and is no longer a whole grid.
    if (event->type() == QEvent::KeyPress && grid_ && watched == grid_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            qdeck::guarded_call("list delete key", [&] { remove(); });
            // Returning true consumes the key, so the grid does not also act on it.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            qdeck::guarded_call("list enter key", [&] { activate(); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && viewport_ && watched == viewport_) {
        const QModelIndex at = grid_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Empty space leaves nothing selected, so it adds.
        grid_->setCurrentCell(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1);
        qdeck::guarded_call("list double click", [&] { activate(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace binding
