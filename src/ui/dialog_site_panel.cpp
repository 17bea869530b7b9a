/*
 * Implements the site panel over the wait dialog. show_and_wait prepares the dialog for the mode
 * and blocks until the accept tag changes; the other methods then read or set the site list and
 * the name entry. folder_ and delete_mode_, set by show_and_wait, are what selected_names works
 * with, so that call comes first.
 */
#include "ui/dialog_site_panel.h"

#include "ui/dialogs/qdeck_dialog.h"
#include "ui/bind/widget_helpers.h"

#include <QLineEdit>
#include <QListWidget>

namespace qdeck {

bool DialogSitePanel::show_and_wait(Mode mode, const std::string& folder, const std::string& current_name)
{
    folder_ = folder;
    delete_mode_ = mode == Mode::remove;
    dialog_.PrepareSitePanel(delete_mode_, mode == Mode::select, folder, current_name);
    // A name given through show_name is written into the entry after PrepareSitePanel, so
    // preparing does not overwrite it, and only in name-entry mode; it is forgotten in every mode.
    if (name_to_show_ && mode == Mode::name_entry)
        dialog_.edit_site_name->setText(binding::latin1(*name_to_show_));
    name_to_show_.reset();
    // True only when the wait ends with the accept tag above zero.
    return TwndQDECKmsg::wait_while_tag(dialog_.btn_site_accept_tag, 0) > 0;
}

std::vector<std::string> DialogSitePanel::selected_names()
{
    if (!delete_mode_) {
        // Without delete mode the dialog names the first selected site and removes nothing.
        const QdeckDialog::SiteChoice choice = dialog_.DeleteSelectedSites(false, {}, folder_, {});
        return choice.chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{choice.chosen};
    }
    // Deleting waits for the operator's confirmation: only the names are taken here.
    std::vector<std::string> names;
    // Selected rows are taken in list order, each text converted to Latin-1.
    for (int row = 0; row < dialog_.list_sites->count(); ++row)
        if (const QListWidgetItem* item = dialog_.list_sites->item(row); item->isSelected())
            names.push_back(binding::to_latin1(item->text()));
    return names;
}

std::string DialogSitePanel::edited_name() { return dialog_.GetEditedSiteName(); }

bool DialogSitePanel::shows_name(const std::string& name)
{
    // The entry's text is trimmed, so surrounding spaces do not make a mismatch.
    return dialog_.edit_site_name->text().trimmed() == binding::latin1(name);
}

void DialogSitePanel::show_name(const std::string& name)
{
    name_to_show_ = name;
    dialog_.edit_site_name->setText(binding::latin1(name));
}

void DialogSitePanel::clear_name() { dialog_.edit_site_name->clear(); }

void DialogSitePanel::hide()
{
    dialog_.set_shown(QdeckDialog::Part::site_panel, false);
    dialog_.hide_dialog();
}

} // namespace qdeck
