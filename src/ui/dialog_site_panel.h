#pragma once
// The site operations' panel in the running program: the wait dialog's site
// list and name entry.

#include "ui/site_panel_ops.h"

#include <optional>

class TwndQDECKmsg;

namespace qdeck {

class DialogSitePanel final : public SitePanel {
public:
    explicit DialogSitePanel(TwndQDECKmsg& dialog) : dialog_(dialog) {}

    bool show_and_wait(Mode mode, const std::string& folder, const std::string& current_name) override;
    std::vector<std::string> selected_names() override;
    std::string edited_name() override;
    bool shows_name(const std::string& name) override;
    void show_name(const std::string& name) override;
    void clear_name() override;
    void hide() override;

private:
    TwndQDECKmsg& dialog_;
    std::string folder_;
    bool delete_mode_ = false;
    std::optional<std::string> name_to_show_; // for the next show of the name entry
};

} // namespace qdeck
