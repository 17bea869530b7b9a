#pragma once
// The controller of a list page: a grid that shows the used slots of a list
// record, one row per slot, and its add, edit and delete buttons. Each grid
// row carries its slot (or the entry's key) as item data, so a sorted grid or
// holes in the slots never confuse a row with another entry. Add and edit run
// the entry dialog through the entry exchange, with the list's own check and
// messages; Delete deletes the selected entry and Enter or a double click
// edits it (a double click on empty space adds). Unless the list's context
// says otherwise, nothing happens while the window starts up or a query runs.

#include "link/operation_guard.h"
#include "platform/prompts.h"
#include "ui/entry_exchange.h"
#include "ui/qdeck_state.h"

#include <QObject>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class QDialog;
class QTableWidget;
class QWidget;

namespace binding {

// A message with an empty text is not shown.
struct ListMessages {
    platform::MessageRequest limit;              // an add with the list full
    platform::MessageRequest no_entry;           // an edit without a used entry selected
    platform::MessageRequest check_failed_add;   // the editor stays open after it
    platform::MessageRequest check_failed_edit;
    platform::MessageRequest store_failed_add;
    platform::MessageRequest store_failed_edit;
};

// What the list needs of the window.
struct ListContext {
    qdeck::WindowState& state;
    qdeck::OperationGuard& guard;
    std::function<void(bool)> set_pages_enabled; // may be empty
    bool heeds_edit_block = true; // false: works during start-up and queries too
};

struct ListNames {
    const char* grid;          // a QTableWidget under the page
    const char* add_button;    // nullptr: adds by double click only, when it can add
    const char* edit_button;   // nullptr: edits by Enter and double click only
    const char* delete_button; // nullptr: deleted by the Delete key only, when it can delete
};

struct ListHead {
    const char* header;
    int width;
};

// The grid, the buttons, the keys and the messages; the entries are the
// typed ListPage's.
class ListPageBase : public QObject {
public:
    ListPageBase(QWidget& page, ListContext context, ListNames names, std::vector<ListHead> columns, int limit,
                 ListMessages messages, bool* modified);
    ~ListPageBase() override;

    // Shows the used slots; the current row stays when it is still there, else the first.
    void refill();
    // The slot of the current row; -1 when none or when it holds no used entry.
    int selected_slot() const;

    void add();
    void edit();
    void remove();
    // Enter and double click: the selected entry is edited, else one is added.
    void activate();

    QTableWidget& grid() const { return *grid_; }
    // The record's changed flag, the window's flag and the changed indicator.
    void mark_changed();

protected:
    virtual int slot_count() const = 0;
    virtual bool used(int slot) const = 0;
    virtual int64_t key(int slot) const = 0;
    virtual std::vector<std::string> texts(int slot) const = 0;
    virtual std::string sort_text(int slot) const = 0; // empty for all: slot order
    virtual bool can_add() const = 0;
    virtual bool can_remove() const = 0;
    // slot -1: an add.
    virtual void edit_slot(int slot) = 0;
    // False when the list's own rule kept the entry.
    virtual bool remove_slot(int slot) = 0;
    // Before every refill: the record's validation, where the list asks for it.
    virtual void validate_for_fill() {}
    // After every refill: what the page shows beside the grid.
    virtual void refilled() {}

    const ListMessages& messages() const { return messages_; }
    ListContext& context() { return context_; }
    static void tell(const platform::MessageRequest& message);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int used_count() const;
    // A list whose grid is gone does nothing.
    bool blocked() const { return !grid_ || (context_.heeds_edit_block && context_.state.edits_blocked()); }
    void grid_gone();
    void connect_button(QWidget& page, const char* name, void (ListPageBase::*action)());

    ListContext context_;
    int limit_;
    ListMessages messages_;
    bool* modified_;
    QTableWidget* grid_ = nullptr;
    QObject* viewport_ = nullptr; // compared only: it may be half destroyed
};

template <class Entry>
struct ListColumn {
    const char* header;
    int width;
    std::string (*text)(const Entry&);
};

template <class Entry>
struct ListDefinition {
    ListNames names;
    std::span<Entry> entries; // the record's slots
    int limit; // adds are refused with this many used slots
    bool (*used)(const Entry&);
    std::vector<ListColumn<Entry>> columns;
    ListMessages messages;
    bool* modified; // the record's changed flag
    std::function<Entry()> fresh; // the entry an add starts from; empty: the list takes no additions
    // The record unit's put: the slot it wrote, outside the slots on failure.
    std::function<int(const Entry&, int slot)> store;
    std::function<void(int slot)> remove; // empty: the list deletes nothing
    // Another used slot already holds this entry (a failed check); may be empty.
    std::function<bool(const Entry&, int slot)> duplicate = {};
    std::function<void(Entry&, int slot)> validate = {}; // before the compare and the put; may be empty
    // The record's validation, run before every refill (the record may change
    // without being marked); may be empty.
    std::function<void()> validate_record = {};
    int64_t (*key)(const Entry&) = nullptr;              // rows carry the slot when empty
    std::string (*sort_text)(const Entry&) = nullptr;    // slot order when empty
    // An add that is not one entry through the editor (a dialog that adds
    // several): true when it changed the record. Replaces `fresh` when set.
    std::function<bool()> add_action = {};
    // Rules of a list that stop an add or edit with their own message (an
    // account that only its owner may change, a limit per kind of entry):
    // before the editor opens, and after it closes before the put. May be empty.
    std::function<bool(int slot)> may_edit = {};
    std::function<bool(const Entry&, int slot)> may_store = {};
    std::function<bool(int slot)> may_remove = {}; // may be empty
    std::function<void()> refilled = {}; // after every refill; may be empty
};

// One panel of the entry dialog.
template <class Entry>
struct ListEditor {
    QDialog* dialog;
    std::function<void(const Entry&, int slot)> show; // slot -1: an add
    std::function<bool(int slot)> check;              // what was entered can be taken; may be empty
    std::function<Entry()> take;
    std::function<void()> hide = {}; // may be empty
};

template <class Entry>
class ListPage final : public ListPageBase {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are compared byte for byte");

public:
    ListPage(QWidget& page, ListContext context, ListDefinition<Entry> definition, ListEditor<Entry> editor)
        : ListPageBase(page, std::move(context), definition.names, heads(definition.columns), definition.limit,
                       definition.messages, definition.modified),
          definition_(std::move(definition)), editor_(std::move(editor))
    {
        refill();
    }

    // The editor's exchange from `working`: the entry taken, or none when cancelled.
    std::optional<Entry> run_editor(const Entry& working, int slot)
    {
        editor_.show(working, slot);
        std::optional<Entry> taken;
        const auto result = qdeck::run_entry_exchange(
            *editor_.dialog, context().guard, [&]() -> std::optional<platform::MessageRequest> {
                const platform::MessageRequest& failed =
                    slot < 0 ? messages().check_failed_add : messages().check_failed_edit;
                if (editor_.check && !editor_.check(slot))
                    return failed;
                Entry entry = editor_.take();
                if (definition_.duplicate && definition_.duplicate(entry, slot))
                    return failed;
                taken = entry;
                return std::nullopt;
            });
        if (editor_.hide)
            editor_.hide();
        if (result != qdeck::ExchangeResult::accepted)
            return std::nullopt;
        return taken;
    }

    // Validates and stores an entry (slot -1: a new one), marks the record
    // when it was an add or the bytes differ, and refills the grid.
    void put(Entry entry, int slot)
    {
        if (definition_.validate)
            definition_.validate(entry, slot);
        const bool differs = slot < 0 || std::memcmp(&definition_.entries[size_t(slot)], &entry, sizeof(Entry)) != 0;
        const int at = definition_.store(entry, slot);
        if (at < 0 || at >= slot_count())
            tell(slot < 0 ? messages().store_failed_add : messages().store_failed_edit);
        else if (differs)
            mark_changed();
        refill();
    }

protected:
    int slot_count() const override { return int(definition_.entries.size()); }
    bool used(int slot) const override { return definition_.used(definition_.entries[size_t(slot)]); }
    int64_t key(int slot) const override
    {
        return definition_.key ? definition_.key(definition_.entries[size_t(slot)]) : slot;
    }
    std::vector<std::string> texts(int slot) const override
    {
        std::vector<std::string> out;
        for (const ListColumn<Entry>& c : definition_.columns)
            out.push_back(c.text(definition_.entries[size_t(slot)]));
        return out;
    }
    std::string sort_text(int slot) const override
    {
        return definition_.sort_text ? definition_.sort_text(definition_.entries[size_t(slot)]) : std::string();
    }
    bool can_add() const override { return definition_.fresh || definition_.add_action; }
    bool can_remove() const override { return bool(definition_.remove); }
    void edit_slot(int slot) override
    {
        if (slot < 0 && definition_.add_action) {
            if (definition_.add_action())
                mark_changed();
            refill();
            return;
        }
        if (definition_.may_edit && !definition_.may_edit(slot))
            return;
        const Entry working = slot < 0 ? definition_.fresh() : definition_.entries[size_t(slot)];
        std::optional<Entry> taken = run_editor(working, slot);
        if (taken && (!definition_.may_store || definition_.may_store(*taken, slot)))
            put(*taken, slot);
    }
    bool remove_slot(int slot) override
    {
        if (definition_.may_remove && !definition_.may_remove(slot))
            return false;
        definition_.remove(slot);
        return true;
    }
    void validate_for_fill() override
    {
        if (definition_.validate_record)
            definition_.validate_record();
    }
    void refilled() override
    {
        if (definition_.refilled)
            definition_.refilled();
    }

private:
    static std::vector<ListHead> heads(const std::vector<ListColumn<Entry>>& columns)
    {
        std::vector<ListHead> out;
        for (const ListColumn<Entry>& c : columns)
            out.push_back({c.header, c.width});
        return out;
    }

    ListDefinition<Entry> definition_;
    ListEditor<Entry> editor_;
};

} // namespace binding
