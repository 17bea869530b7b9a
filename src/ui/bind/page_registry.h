#pragma once
// The bound sections of the window's pages, each under the group of records
// whose download refills it. Start-up, site switches and downloads fill
// through here, so a fill never asks the operator anything; the save of
// changed records reads back through here.

#include "link/config_page.h"
#include "ui/bind/field_row.h"

#include <functional>
#include <span>
#include <vector>

class QWidget;

namespace binding {

// One binding table of a page over the record bytes it covers.
struct BoundTable {
    QWidget* page;
    std::span<const Row> rows;
    std::function<std::span<uint8_t>()> record;
};

struct PageSection {
    qdeck::ConfigPage group;
    const char* title; // names the section in messages and test traces; unique
    std::function<void()> fill;
    std::function<void()> read_back; // may be empty: only the page's own handlers read it back
    std::vector<BoundTable> tables;  // for the checks of every bound table
};

class PageRegistry {
public:
    // Sections fill group by group in the order of the page fills (the
    // communication settings first, then the groups in their declared order),
    // each group's sections in the order they register. A second registration of a
    // title throws std::logic_error.
    void add(PageSection section);
    const std::vector<PageSection>& sections() const { return sections_; }

    // Fills every section, or those of one group. A fill that tries to ask
    // the operator gets the safe answer at once; returns how often that
    // happened (0 when all is well).
    int fill_all() const;
    int fill(qdeck::ConfigPage group) const;
    // Runs the read-backs of a group; false when it has none.
    bool read_back(qdeck::ConfigPage group) const;

private:
    int fill_where(const std::function<bool(const PageSection&)>& wanted) const;

    std::vector<PageSection> sections_;
};

} // namespace binding
