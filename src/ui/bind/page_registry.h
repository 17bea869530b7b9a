#pragma once
// The pages of the main window: each registers its fill, its read-back and its
// binding tables here, and start-up, site switches and downloads fill through
// the registry. A fill never asks the operator anything.

#include "ui/bind/field_binding.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace binding {

// One binding table of a page over the record bytes it covers.
struct BoundTable {
    QWidget* page;
    std::span<const Row> rows;
    std::function<std::span<uint8_t>()> record;
};

struct PageEntry {
    std::string name;
    std::function<void()> fill;
    std::function<void()> read_back;  // may be empty
    std::vector<BoundTable> tables;   // for the self-check of every page
};

class PageRegistry {
public:
    // Pages fill in the order they register.
    void add(PageEntry entry);
    const std::vector<PageEntry>& pages() const { return pages_; }
    const PageEntry* find(const std::string& name) const;

    // Fills every page. A page that tries to ask the operator during a fill gets
    // the safe answer at once; returns how many times that happened (0).
    int fill_all() const;
    // Runs a page's read-back (the save of changed sections needs some first).
    bool read_back(const std::string& name) const;

private:
    std::vector<PageEntry> pages_;
};

} // namespace binding
