#pragma once
// The shared wait dialog: a wait message with CANCEL, the upload progress panel
// with ABORT, the S-record file choice, the site list and site-name entry, and
// the choice of port type. Callers show a part, then wait in the event loop
// until a result tag changes; the dialog itself decides nothing more.

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace QdeckDialog {

// Keeps the characters 32..126 but " ' . / : \ and `, trims blanks at both ends,
// and gives an empty name when fewer than 2 characters are left.
std::string SanitizeSiteName(std::string_view text);

// What the CANCEL button reaches of the main window and the device link.
class LinkControl {
public:
    virtual ~LinkControl() = default;
    virtual bool modem_link() const = 0;
    virtual void click_disconnect() = 0;  // hangs the modem call up
    virtual void set_user_cancel() = 0;   // ends the running connect wait
    virtual void clear_connect_tag() = 0; // no modem call being dialled any more
};

// The outcome of the site panel's accept.
struct SiteChoice {
    std::string chosen;                   // without delete mode: the first selected name
    bool anything_deleted = false;
    bool current_deleted = false;
    std::vector<std::string> not_deleted; // delete mode: sites whose configuration file stayed
};

// What can be shown; the dialog keeps this state itself, so that "while X
// shows" never depends on a window system's idea of visibility.
enum class Part {
    wait_text,       // lblWait
    cancel_button,   // btnEXT
    upload_panel,    // pnlULoad (uploads and downloads)
    abort_button,    // btnFAbort
    terminal_box,    // cbTerm
    srecord_panel,   // pnlSCompile
    site_panel,      // pnlSites
    port_type_panel, // pnlComSel
};

// btnComSel tag when the port-type panel was closed without ACCEPT.
inline constexpr int kPortTypeDeclined = -1;

} // namespace QdeckDialog

class TwndQDECKmsg : public QDialog {
    Q_OBJECT

public:
    // `link` may be null (no link yet): CANCEL then only closes the dialog.
    explicit TwndQDECKmsg(QdeckDialog::LinkControl* link = nullptr, QWidget* parent = nullptr);

    // Result tags, polled by the callers.
    int btnFAbort_tag = 0;       // 1: abort requested
    int btnSCompile_tag = 0;     // 0 OK, -1 CANCEL
    int btn_site_accept_tag = 0; // 0 waiting, 1 accepted, -1 cancelled
    int btnComSel_tag = 0;       // 0 waiting, 1 accepted, kPortTypeDeclined

    // The dialog itself, shown and hidden by its callers.
    void show_dialog();
    void hide_dialog();
    bool showing() const { return showing_; }
    void set_shown(QdeckDialog::Part part, bool shown);
    bool shown(QdeckDialog::Part part) const;
    // The panel on top (the one shown last of those shown), or none.
    bool top_panel(QdeckDialog::Part& panel) const;
    void reset_wait_text();

    // Handles events until `tag` no longer holds `waiting`; returns its value.
    static int wait_while_tag(const int& tag, int waiting);

    int radComSel_index() const;
    void set_radComSel_index(int index);

    void FormCreate();
    void ShowPanel(bool show, QdeckDialog::Part panel, const QString& caption, const QString& text);
    void btnFAbortClick();
    void btnPromptClick(QObject* sender);
    void cblSCompileClickCheck();
    void btnEXTClick();
    // True when `key` was taken by the site list.
    bool key_press_list_sites(int key);
    void FillSiteList(const std::string& folder);
    void PrepareSitePanel(bool delete_mode, bool select_mode, const std::string& folder,
                          const std::string& current_name);
    QdeckDialog::SiteChoice DeleteSelectedSites(bool delete_mode, const std::string& current_name,
                                                const std::string& configs_folder, const std::string& logs_folder);
    std::string GetEditedSiteName() const;

    // Components, by the names the callers use.
    QFrame* bvlDialogSize = nullptr;
    QLabel* lblWait = nullptr;
    QPushButton* btnEXT = nullptr;
    QFrame* pnlULoad = nullptr;
    QProgressBar* barUload = nullptr;
    QLabel* lblULoad = nullptr;
    QPushButton* btnFAbort = nullptr;
    QCheckBox* cbTerm = nullptr;
    QFrame* pnlSCompile = nullptr;
    QLabel* lblSRecTitle = nullptr;
    QListWidget* cblSCompile = nullptr;
    QLabel* lblSRecDlg = nullptr;
    QPushButton* btnSCompile = nullptr;
    QPushButton* btnSRECcancel = nullptr;
    QFrame* pnlSites = nullptr;
    QLabel* label_site_title = nullptr;
    QListWidget* list_sites = nullptr;
    QLabel* label_site_name = nullptr;
    QLineEdit* edit_site_name = nullptr;
    QPushButton* btn_site_accept = nullptr;
    QPushButton* btn_site_cancel = nullptr;
    QFrame* pnlComSel = nullptr;
    QLabel* Label19 = nullptr;
    QGroupBox* radComSel = nullptr;
    QPushButton* btnComSel = nullptr;

protected:
    // Escape and the window frame's close: the cancel of what shows.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* part_widget(QdeckDialog::Part part) const;

    QdeckDialog::LinkControl* link_;
    QButtonGroup* port_types_ = nullptr;
    bool showing_ = false;
    bool delete_mode_ = false;
    std::vector<QdeckDialog::Part> shown_parts_; // in the order they were shown
};
