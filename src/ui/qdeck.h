#pragma once
// The main window: the current site's configuration on the tabbed pages of
// `pgcMain`, its start-up, page changes and close.

#include "link/config_host.h"
#include "link/config_transfer.h"
#include "link/device_clock.h"
#include "link/device_link.h"
#include "link/link_window.h"
#include "link/operation_guard.h"
#include "ui/bind/page_registry.h"
#include "ui/dialogs/endec_cfg_gui.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/dialogs/wait_operation_view.h"
#include "ui/program_texts.h"
#include "ui/qdeck_state.h"
#include "ui/site_ops.h"
#include "ui/startup.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QLabel;
class Twnd_ipdev_cfg_gui;
class QStatusBar;
class QTabWidget;

namespace qdeck {
inline constexpr char kUploadPromptTitle[] = "Configuration Changes Must Be Uploaded to the Encoder/Decoder";
inline constexpr char kUploadPromptText[] =
    "Configuration changes have not been uploaded to the Encoder/Decoder.\n\nChanges made to the configuration must "
    "be uploaded to the Encoder/Decoder before they take effect.\n\nWould you like to program the Encoder/Decoder "
    "configuration now?";
inline constexpr char kCannotCloseText[] = "Cannot Close the QuorDECK Software\n\nThis application cannot be closed "
                                           "while the\nEncoder/Decoder firmware is being upgraded.";

class Page;
class UpgradeWizard;
} // namespace qdeck

class TQuorDeckWnd : public QMainWindow,
                     public qdeck::LinkWindow,
                     public qdeck::ConfigHost,
                     public QdeckDialog::LinkControl {
    Q_OBJECT

public:
    explicit TQuorDeckWnd(QWidget* parent = nullptr);
    ~TQuorDeckWnd() override;

    // Lifecycle.
    void FormCreate(); // the start-up routine; the window is not shown
    void FormShow();
    bool FormCloseQuery();
    // A close from SIGTERM or SIGHUP: whatever panel, box or wait is up ends, and
    // the changed records are saved without asking.
    void close_from_signal();

    void init_main_display(bool first_time);
    void pgcMainChange(int index);
    void cbDebugClick();
    void prompt_upload_changes();

    qdeck::WindowState& state() { return state_; }
    qdeck::OperationGuard& guard() { return link_->guard; }
    qdeck::DeviceLink& link() { return *link_; }
    TwndQDECKmsg& wait_dialog() { return *wndQDECKmsg; }
    Twnd_endec_cfg_gui& endec_dialog() { return *wnd_endec_cfg_gui; }
    Twnd_ipdev_cfg_gui& ipdev_dialog() { return *wnd_ipdev_cfg_gui; }
    qdeck::OperationView& operation_view() { return *op_view_; }
    binding::PageRegistry& page_registry() { return registry_; }
    // The tab of `pgcMain` that holds the page, or -1.
    int tab_index(const QWidget* page) const;
    qdeck::SiteHost& site_host() { return *host_; }
    qdeck::ConfigTransfer& transfer() { return *transfer_; }
    qdeck::DeviceClockButtons& clock() { return *clock_; }

    // What the device link and later pages plug in.
    std::function<void()> disconnect_link;
    std::function<void()> upload_config; // the full upload of the changed indicator's prompt
    qdeck::ShutdownHooks link_shutdown;

    // The window's own widgets; each page holds its own.
    QTabWidget* pgcMain = nullptr;
    qdeck::UpgradeWizard* pnlUpgradeFirmware = nullptr; // over the pages while it shows
    QLabel* panel_config_changed = nullptr;
    QStatusBar* main_status_bar = nullptr;
    QLabel* status_link = nullptr;
    QLabel* status_site = nullptr;

    // ---- LinkWindow ----
    bool display_transmit() const override;
    bool display_receive() const override;
    void terminal_line(const std::string& text) override;
    void terminal_append(const std::string& text) override;
    void sync_terminal_enable() override;
    void set_status(const std::string& text) override;
    void set_link_buttons_enabled(bool enabled) override;
    bool starting_up() const override;
    void device_info_changed() override;
    void show_device_info() override;
    std::string comm_password() const override;
    bool connect_address_valid() override;

    // ---- ConfigHost ----
    bool config_changed_shown() const override;
    void show_config_changed(bool shown) override;
    void mark_config_changed() override;
    void set_query_in_progress(bool running) override;
    void refresh_page(qdeck::ConfigPage page) override;
    void read_back_network_page() override;
    void save_changed_config() override;
    bool addresses_valid(qdeck::AddressUse use) override;

    // ---- the wait dialog's CANCEL ----
    bool modem_link() const override;
    void click_disconnect() override;
    void set_user_cancel() override;
    void clear_connect_tag() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_pages();
    // The page of that class (each class is the page of one tab).
    // Looked up once per class: the link asks for the Debug page with every
    // reply, and a cast down the whole tab list each time is on its path.
    template <class P>
    P& page() const
    {
        static const size_t slot = next_page_class();
        if (page_by_class_.size() <= slot)
            page_by_class_.resize(slot + 1, nullptr);
        qdeck::Page*& found = page_by_class_[slot];
        if (!found)
            for (qdeck::Page* p : page_list_)
                if (dynamic_cast<P*>(p)) {
                    found = p;
                    break;
                }
        if (!found)
            throw std::logic_error("a page is missing from the tab table");
        return *static_cast<P*>(found);
    }
    // Shutdown from an accepted close: false when unsaved edits keep the window.
    bool shut_down();
    void wire_operation_view();
    void wire_link();
    // Ends every wait for the operator: panels, the link's waits, open dialogs.
    void end_waits();

    qdeck::WindowState state_;
    // The view over the wait dialog, then the link that shows through it.
    std::unique_ptr<qdeck::WaitOperationView> op_view_;
    std::unique_ptr<qdeck::DeviceLink> link_;
    std::unique_ptr<qdeck::ConfigTransfer> transfer_;
    std::unique_ptr<qdeck::DeviceClockButtons> clock_;
    TwndQDECKmsg* wndQDECKmsg = nullptr;
    Twnd_endec_cfg_gui* wnd_endec_cfg_gui = nullptr;
    Twnd_ipdev_cfg_gui* wnd_ipdev_cfg_gui = nullptr;
    binding::PageRegistry registry_;
    std::unique_ptr<qdeck::SiteHost> host_;
    std::vector<qdeck::Page*> page_list_; // in tab order; owned by pgcMain
    // Of page_list_, by a number each page class is given on its first lookup.
    mutable std::vector<qdeck::Page*> page_by_class_;
    static size_t next_page_class();
    bool shown_once_ = false;
    bool closing_from_signal_ = false;
    bool close_accepted_ = false;
    bool in_close_ = false;
    bool silenced_prompts_ = false;
};
