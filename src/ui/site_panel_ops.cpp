/*
 * Runs the panel's select, delete, add and rename flows on top of the site operations. Each click
 * takes the operation guard and returns when another operation holds it, drops the link, disables
 * the pages through a PanelScope and has unsaved edits saved or given up before the panel shows.
 * The scope hides the panel and enables the pages again on every return.
 */
#include "ui/site_panel_ops.h"

#include "platform/prompts.h"
#include "ui/dialogs/qdeck_dialog_texts.h"
#include "ui/site_names.h"
#include "util/quor_utils_text.h"

namespace qdeck {

namespace {

// Every way out of a site operation gives the pages back and hides the dialog.
class PanelScope {
public:
    // Pages stay disabled for as long as the scope lives.
    explicit PanelScope(SitePanelHost& h) : h_(h)
    {
        if (h_.set_pages_enabled)
            h_.set_pages_enabled(false);
    }
    ~PanelScope()
    {
        h_.panel.hide();
        if (h_.set_pages_enabled)
            h_.set_pages_enabled(true);
    }
    // Not copyable, so the pages are enabled once per scope.
    PanelScope(const PanelScope&) = delete;
    PanelScope& operator=(const PanelScope&) = delete;

private:
    SitePanelHost& h_;
};

void disconnect(SitePanelHost& host)
{
    if (host.site.disconnect_link)
        host.site.disconnect_link();
}

} // namespace

void click_select_site(SitePanelHost& host, bool delete_mode)
{
    const OperationGuard::Scope busy = host.guard.begin();
    if (!busy)
        return;
    disconnect(host);
    PanelScope scope(host);
    if (!save_before_leaving(host.site))
        return;
    WindowState& state = host.site.state;
    const auto mode = delete_mode ? SitePanel::Mode::remove : SitePanel::Mode::select;
    // Cancelling the panel ends the operation with nothing changed.
    if (!host.panel.show_and_wait(mode, state.configs_dir, state.site.name))
        return;
    const std::vector<std::string> names = host.panel.selected_names();
    if (!delete_mode) {
        // Only the first selected name is used, and an empty one is ignored.
        if (!names.empty() && !names.front().empty())
            switch_site(host.site, names.front());
        return;
    }
    host.panel.hide();
    if (!platform::ask_ok_cancel(kDeleteTitle, kDeleteText, platform::PromptIcon::warning))
        return;
    // When the current site's files went, the default site is loaded in its place.
    if (delete_sites(state, names).current_deleted)
        switch_site(host.site, kDefaultSiteName);
}

void click_add_site(SitePanelHost& host, bool add_mode)
{
    const OperationGuard::Scope busy = host.guard.begin();
    if (!busy)
        return;
    disconnect(host);
    PanelScope scope(host);
    if (!save_before_leaving(host.site))
        return;
    WindowState& state = host.site.state;
    const bool rename = !add_mode;
    // Rename starts the entry with the current name; add starts it empty.
    const std::string current = rename ? state.site.name : std::string();
    // Repeats until a name is used, the panel is cancelled or the service word is entered.
    for (;;) {
        if (!host.panel.show_and_wait(SitePanel::Mode::name_entry, state.configs_dir, current))
            return;
        const std::string name = site_name_by_rule(host.panel.edited_name());
        // The service word opens the firmware flash instead of naming a site.
        if (QuorUtils::upper_case(name) == kServiceWord) {
            if (host.show_flash_firmware)
                host.show_flash_firmware();
            return;
        }
        if (const std::string refusal = site_name_refusal(state, name, rename); !refusal.empty()) {
            platform::inform(kAddErrorTitle, std::string(kAddErrorText) + "\n\n" + refusal,
                             platform::PromptIcon::error);
            host.panel.clear_name();
            continue;
        }
        // A name the rule changed is shown before it is used.
        if (!host.panel.shows_name(name)) {
            host.panel.show_name(name);
            platform::inform(rename ? QdeckDialog::texts::title_modify : QdeckDialog::texts::title_add,
                             site_name_changed_text(name), platform::PromptIcon::information);
            continue;
        }
        host.panel.hide();
        // add_site reports its own failures through prompts.
        add_site(host.site, name, rename);
        return;
    }
}

} // namespace qdeck
