#pragma once
// The site operations that ask through the wait dialog's site panel: select,
// delete, add and rename. The panel is reached through this small interface,
// so the operations run in tests against a scripted panel.

#include "link/operation_guard.h"
#include "ui/site_ops.h"

#include <functional>
#include <string>
#include <vector>

namespace qdeck {

class SitePanel {
public:
    enum class Mode { select, remove, name_entry };
    virtual ~SitePanel() = default;
    // Shows the panel over the configs folder and waits: true when accepted.
    virtual bool show_and_wait(Mode mode, const std::string& folder, const std::string& current_name) = 0;
    virtual std::vector<std::string> selected_names() = 0;
    virtual std::string edited_name() = 0; // as typed
    // Whether the entry shows exactly `name` (blanks at its ends aside), and putting it there.
    virtual bool shows_name(const std::string& name) = 0;
    virtual void show_name(const std::string& name) = 0;
    virtual void clear_name() = 0;
    virtual void hide() = 0; // the panel and the dialog
};

inline constexpr char kServiceWord[] = "EXTENDED BOOTLOAD SERVICE";
inline std::string site_name_changed_text(const std::string& name)
{
    return "Characters that a System name cannot hold were left out. The name is now\n\n" + name +
        "\n\nSelect ACCEPT to use it, or change it.";
}
inline constexpr char kDeleteTitle[] = "Delete QuorDECK System";
inline constexpr char kDeleteText[] = "Deleting an QuorDECK System will Remove All of\nthe Configuration and Log Files for "
                                      "that System.\nSelect \"OK\" to Continue, or Cancel to Abort.";

struct SitePanelHost {
    SiteHost& site;
    OperationGuard& guard;
    SitePanel& panel;
    std::function<void(bool)> set_pages_enabled;
    std::function<void()> show_flash_firmware; // the service word
};

void click_select_site(SitePanelHost& host, bool delete_mode);
void click_add_site(SitePanelHost& host, bool add_mode);

} // namespace qdeck
