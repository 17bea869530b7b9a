#include "ui/bind/page_registry.h"

#include "platform/prompts.h"

#include <cstdio>

namespace binding {

namespace {

// Stands in for the prompts while pages fill: a fill runs inside start-up, a
// site switch or a download, where a modal box would stop everything.
class RefusingPrompts final : public platform::Prompts {
public:
    int refused = 0;

    platform::PromptAnswer message_box(const platform::MessageRequest& r) override
    {
        refuse(r.title);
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

} // namespace

void PageRegistry::add(PageEntry entry)
{
    // One entry per name: a later one takes the place of the earlier.
    for (PageEntry& p : pages_)
        if (p.name == entry.name) {
            p = std::move(entry);
            return;
        }
    pages_.push_back(std::move(entry));
}

const PageEntry* PageRegistry::find(const std::string& name) const
{
    for (const PageEntry& p : pages_)
        if (p.name == name)
            return &p;
    return nullptr;
}

int PageRegistry::fill_all() const
{
    RefusingPrompts refuse;
    platform::ScopedPrompts quiet(refuse);
    for (const PageEntry& p : pages_)
        if (p.fill)
            p.fill();
    return refuse.refused;
}

bool PageRegistry::read_back(const std::string& name) const
{
    const PageEntry* p = find(name);
    if (!p || !p->read_back)
        return false;
    p->read_back();
    return true;
}

} // namespace binding
