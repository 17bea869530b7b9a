#pragma once
// The site operations' panel in the running program: the wait dialog's site
// list and name entry.

#include "ui/site_panel_ops.h"

class TwndQDECKmsg;

namespace qdeck {

class DialogSitePanel final : public SitePanel {
public:
    explicit DialogSitePanel(TwndQDECKmsg& dialog) : dialog_(dialog) {}

    bool show_and_wait(Mode mode, const std::string& folder, const std::string& current_name) override;
    std::vector<std::string> selected_names() override;
    std::string edited_name() override;
    void clear_name() override;
    void hide() override;

private:
    TwndQDECKmsg& dialog_;
    std::string folder_;
    bool delete_mode_ = false;
};

} // namespace qdeck
