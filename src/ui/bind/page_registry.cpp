/*
 * Keeps the window's bound page sections and runs their fills and read-backs. `add` checks a
 * section's title, hooks its plain text and address edits so that leaving one shows what the
 * record now holds, and stores the section. `fill_where` walks the groups in the fixed fill order
 * and, for each group, the sections in the order they were added. It runs every wanted fill with
 * refusing prompts installed, so any box a fill asks for is logged and answered at once.
 * `read_back` runs a group's read-backs in the order they were added.
 */
#include "ui/bind/page_registry.h"

#include "platform/prompts.h"
#include "ui/bind/field_binding.h"
#include "ui/guarded_call.h"

#include <QLineEdit>

#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace binding {

namespace {

// Stands in for the prompts while pages fill: a fill runs inside start-up, a
// site switch or a download, where a modal box would stop everything.
class RefusingPrompts final : public platform::Prompts {
public:
    // Counts every refused prompt of one fill pass; `fill_where` returns it.
    int refused = 0;

    platform::PromptAnswer message_box(const platform::MessageRequest& r) override
    {
        refuse(r.title);
        // The box is not shown, but the caller still gets the answer that `safe_answer` picks from
        // the offered buttons.
        return platform::safe_answer(r.buttons);
    }
    std::string open_file(const platform::FileRequest& r) override
    {
        refuse(r.title);
        return {};
    }
    std::string save_file(const platform::FileRequest& r) override
    {
        refuse(r.title);
        return {};
    }
    std::string select_com_port(const platform::ComSelectRequest&) override
    {
        refuse("Select Port");
        return {};
    }
    std::string select_device(const platform::DeviceSelectRequest&) override
    {
        refuse("Device Selection");
        return {};
    }

private:
    void refuse(const std::string& title)
    {
        ++refused;
        std::fprintf(stderr, "quordeck: a page fill asked \"%s\"; not shown\n", title.c_str());
    }
};

using qdeck::ConfigPage;
// The communication settings come first; every other group in its declared order.
constexpr ConfigPage kFillOrder[] = {
    ConfigPage::main_comm, ConfigPage::system,      ConfigPage::audio,  ConfigPage::devices,
    ConfigPage::events,    ConfigPage::counties,    ConfigPage::users,  ConfigPage::nic_comm,
    ConfigPage::nic_network, ConfigPage::sntp,      ConfigPage::digital_audio, ConfigPage::video_overlay,
    ConfigPage::servers,   ConfigPage::scte18,      ConfigPage::snmp,   ConfigPage::ip_switches,
};
// The array must hold main_comm's value plus one groups, so a change to ConfigPage that moves that
// value stops the build until the list is updated. Duplicates in the list are not checked.
static_assert(std::size(kFillOrder) == size_t(ConfigPage::main_comm) + 1);

} // namespace

void PageRegistry::add(PageSection section)
{
    // Checked first, because the duplicate test below compares titles as text and needs a non-null
    // pointer.
    if (!section.title)
        throw std::logic_error("page section without a title");
    // Both checks throw before any edit is connected, so a rejected section leaves no handlers
    // behind.
    for (const PageSection& s : sections_)
        if (std::string_view(s.title) == section.title)
            throw std::logic_error(std::string("page section registered twice: ") + section.title);
    // An edit the operator leaves shows what its read-back stored.
    for (const BoundTable& table : section.tables)
        for (const Row& row : table.rows) {
            // Only plain text and address rows get the handler; other kinds have no typed text for
            // a read-back to rewrite.
            if (row.kind != Kind::text && row.kind != Kind::ipv4)
                continue;
            // A section's table without a page, or a row whose widget is not a QLineEdit, is
            // skipped.
            auto* edit = table.page ? table.page->findChild<QLineEdit*>(QString::fromLatin1(row.widget)) : nullptr;
            // A password edit may hold what the site does not remember: its record keeps nothing to show.
            if (edit && edit->echoMode() == QLineEdit::Normal)
                QObject::connect(edit, &QLineEdit::editingFinished, edit,
                                 [edit, &row, record = table.record] {
                                     // The edit is the connection's context, so the handler goes
                                     // away with the widget; `record` is copied into the lambda
                                     // and is called each time, so it reads the record's current
                                     // bytes.
                                     qdeck::guarded_call("edit left", [&] { show_stored_row(*edit, row, record()); });
                                 });
        }
    sections_.push_back(std::move(section));
}

int PageRegistry::fill_where(const std::function<bool(const PageSection&)>& wanted) const
{
    // Declared before `quiet`, so it is destroyed after it and outlives the scope that uses it.
    RefusingPrompts refuse;
    platform::ScopedPrompts quiet(refuse);
    // A section whose group is not in kFillOrder, or whose fill is empty, never fills.
    for (const qdeck::ConfigPage group : kFillOrder)
        for (const PageSection& s : sections_)
            if (s.group == group && s.fill && wanted(s))
                s.fill();
    return refuse.refused;
}

int PageRegistry::fill_all() const
{
    return fill_where([](const PageSection&) { return true; });
}

int PageRegistry::fill(qdeck::ConfigPage group) const
{
    return fill_where([group](const PageSection& s) { return s.group == group; });
}

bool PageRegistry::read_back(qdeck::ConfigPage group) const
{
    bool any = false;
    // Every matching section with a read-back runs, in the order it was added; one without a
    // read-back does not count toward the result.
    for (const PageSection& s : sections_)
        if (s.group == group && s.read_back) {
            s.read_back();
            any = true;
        }
    return any;
}

} // namespace binding
