// The wait dialog's site panel: the list of site files, the name entry and the
// deletion of sites.

#include "ui/dialogs/qdeck_dialog.h"

#include "config/qcall_config_file.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/qdeck_dialog_texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

using QdeckDialog::Part;
namespace texts = QdeckDialog::texts;
namespace fs = std::filesystem;

namespace {

// The cap applies after sorting, so the names dropped are the ones that sort last.
constexpr size_t kMaxListedSites = 4096;
constexpr std::string_view kSiteFileExtension = ".cfg";

// Only the space counts as blank here, because SanitizeSiteName has already dropped tabs and other
// control characters.
bool is_blank(char c) { return c == ' '; }

// Removes a file; a file that is not there counts as removed.
bool remove_file(const fs::path& p)
{
    // unlink returns 0 on success; if it fails with ENOENT, the file was already gone.
    return ::unlink(p.c_str()) == 0 || errno == ENOENT;
}

} // namespace

std::string QdeckDialog::SanitizeSiteName(std::string_view text)
{
    std::string name;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Characters are dropped anywhere in the name. Example: "  a.b " becomes "  ab ", which
        // trims to "ab" and is kept (length 2), while "x." becomes "x" and so gives an empty name.
        if (c >= 32 && c <= 126 && std::string_view("\"'./:\\`").find(ch) == std::string_view::npos)
            name += ch;
    }
    const auto first = std::find_if_not(name.begin(), name.end(), is_blank);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), is_blank).base();
    // When the name is all blanks, first reaches the end and last the beginning, so the name
    // becomes empty.
    name = first < last ? std::string(first, last) : std::string();
    return name.size() < 2 ? std::string() : name;
}

std::string TwndQDECKmsg::GetEditedSiteName() const
{
    // Characters beyond 126 are dropped here, not turned into "?".
    std::string text;
    for (const QChar ch : edit_site_name->text())
        text += ch.unicode() <= 126 ? char(ch.unicode()) : '\x7F';
    return QdeckDialog::SanitizeSiteName(text);
}

bool TwndQDECKmsg::key_press_list_sites(int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Delete is always taken, so the list never handles it itself, but it accepts only in delete
    // mode.
    if (key == Qt::Key_Delete) {
        if (delete_mode_)
            btn_site_accept_tag = 1;
        return true;
    }
    // Enter is likewise always taken, but it accepts only outside delete mode.
    if (enter) {
        if (!delete_mode_)
            btn_site_accept_tag = 1;
        return true;
    }
    return false;
}

void TwndQDECKmsg::FillSiteList(const std::string& folder)
{
    list_sites->clear();
    std::vector<std::string> names;
    std::error_code ec;
    // Any error while listing stops the loop, so a missing or unreadable folder simply gives an
    // empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // A file named just ".cfg" has no site name and is skipped. The match is case-sensitive.
        if (file.size() <= kSiteFileExtension.size() || !file.ends_with(kSiteFileExtension))
            continue;
        // Folders, devices, pipes and sockets are never site files.
        std::error_code type_error;
        if (!fs::is_regular_file(it->path(), type_error))
            continue;
        // Files with the extension but without the site-file header are left out of the list.
        if (!qcall_config_file::has_site_file_header(it->path().string()))
            continue;
        names.push_back(file.substr(0, file.size() - kSiteFileExtension.size()));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // The order ignores case, and ties fall back to a byte comparison, so "Site" always sorts
        // before "site".
        const int c = ::strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    if (names.size() > kMaxListedSites)
        names.resize(kMaxListedSites);
    for (const auto& name : names)
        list_sites->addItem(binding::latin1(name));
}

void TwndQDECKmsg::PrepareSitePanel(bool delete_mode, bool select_mode, const std::string& folder,
                                    const std::string& current_name)
{
    delete_mode_ = delete_mode;
    btn_site_accept->setText(texts::accept);
    btn_site_cancel->setText(texts::cancel);
    // This is reset on every call, since delete mode switches the list to extended selection.
    list_sites->setSelectionMode(QAbstractItemView::SingleSelection);
    if (delete_mode || select_mode) {
        if (delete_mode) {
            label_site_title->setText(texts::title_delete);
            btn_site_accept->setText(texts::delete_);
            btn_site_cancel->setText(texts::exit);
            list_sites->setSelectionMode(QAbstractItemView::ExtendedSelection);
        } else {
            label_site_title->setText(texts::title_select);
        }
        FillSiteList(folder);
        label_site_name->hide();
        edit_site_name->hide();
        list_sites->show();
    } else {
        // An empty current name means a new site is being added; any other name means a site is
        // being modified.
        edit_site_name->setText(binding::latin1(current_name));
        label_site_title->setText(current_name.empty() ? texts::title_add : texts::title_modify);
        list_sites->hide();
        label_site_name->show();
        edit_site_name->show();
    }
    set_shown(Part::site_panel, true);
    show_dialog();
    (delete_mode || select_mode ? static_cast<QWidget*>(list_sites) : edit_site_name)->setFocus();
    // The tag is cleared last, so the caller's wait starts from 0 no matter what an earlier panel
    // left there.
    btn_site_accept_tag = 0;
}

QdeckDialog::SiteChoice TwndQDECKmsg::DeleteSelectedSites(bool delete_mode, const std::string& current_name,
                                                         const std::string& configs_folder,
                                                         const std::string& logs_folder)
{
    QdeckDialog::SiteChoice result;
    std::vector<std::string> selected;
    // Rows are read top to bottom, so "first selected" means the topmost selected row.
    for (int row = 0; row < list_sites->count(); ++row)
        if (list_sites->item(row)->isSelected())
            selected.push_back(binding::to_latin1(list_sites->item(row)->text()));
    if (!delete_mode) {
        if (!selected.empty())
            result.chosen = selected.front();
        return result;
    }
    for (const auto& name : selected) {
        // The logs go only with their configuration file: a site that stays keeps its logs.
        if (!remove_file(fs::path(configs_folder) / (name + ".cfg"))) {
            result.not_deleted.push_back(name);
            continue;
        }
        // remove_file counts a missing file as removed, so a site with no logs is still reported
        // as deleted.
        remove_file(fs::path(logs_folder) / (name + ".log"));
        remove_file(fs::path(logs_folder) / (name + "_com.log"));
        result.anything_deleted = true;
        // The comparison with current_name is exact, including case.
        if (name == current_name)
            result.current_deleted = true;
    }
    return result;
}
