/*
 * Builds and runs the main window around a tab widget of pages made from the main_pages table. The
 * constructor makes the dialogs, the pages, the upgrade wizard over them, the changed indicator
 * and the status bar, then points the window state's and site host's callbacks at them. FormCreate
 * runs start-up, the first showEvent runs FormShow, and a tab change saves the changed
 * configuration before each page learns whether it is current. A close goes through closeEvent,
 * which defers while the operation guard is busy and then asks FormCloseQuery and shut_down;
 * close_from_signal takes the same path with prompts silenced and every wait ended first.
 */
#include "ui/qdeck.h"

#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/upgrade_wizard.h"
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/encode_events.h"
#include "ui/guarded_call.h"
#include "ui/pages/audio_page.h"
#include "ui/pages/counties_page.h"
#include "ui/pages/debug_page.h"
#include "ui/pages/events_page.h"
#include "ui/pages/general_page.h"
#include "ui/pages/interfaces_page.h"
#include "ui/pages/ip_devices_page.h"
#include "ui/pages/logs_page.h"
#include "ui/pages/main_page.h"
#include "ui/pages/management_page.h"
#include "ui/pages/radios_page.h"
#include "ui/pages/users_page.h"
#include "ui/pages/utilities_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <cstdio>
#include <utility>

namespace {

using binding::latin1;
using binding::make;

// One tab: its widget object name, its caption, its place in the fill order and the factory that
// makes it.
struct PageRow {
    const char* object_name;
    const char* caption;
    int fill; // the page's place in the order of the page fills
    qdeck::PageFactory make;
};

// The pages of `pgcMain`, in tab order. A page registers its fills when it is
// made, and its own fills run in the order it registers them.
constexpr PageRow main_pages[] = {
    {"tab_main", "Main", 1, qdeck::make_page<qdeck::MainPage>},
    {"tab_general", "General", 2, qdeck::make_page<qdeck::GeneralPage>},
    {"tab_network", "Interfaces", 5, qdeck::make_page<qdeck::InterfacesPage>},
    {"tab_county_cfg", "Counties", 7, qdeck::make_page<qdeck::CountiesPage>},
    {"tab_eas_cfg", "Events", 6, qdeck::make_page<qdeck::EventsPage>},
    {"tab_radio_cfg", "Radios", 4, qdeck::make_page<qdeck::RadiosPage>},
    {"tab_audio_cfg", "Audio", 3, qdeck::make_page<qdeck::AudioPage>},
    {"tab_user_cfg", "Users", 9, qdeck::make_page<qdeck::UsersPage>},
    {"tab_ip_devices", "IP Devices", 10, qdeck::make_page<qdeck::IpDevicesPage>},
    {"tab_snmp_cfg", "Management", 11, qdeck::make_page<qdeck::ManagementPage>},
    {"tab_logs", "Logs", 12, qdeck::make_page<qdeck::LogsPage>},
    {"tab_utilities", "Utilities", 8, qdeck::make_page<qdeck::UtilitiesPage>},
    {"tab_debug", "Debug", 13, qdeck::make_page<qdeck::DebugPage>},
};
// The table has thirteen rows, so the fill places run from 1 to 13.
constexpr size_t kPageCount = std::size(main_pages);

// Each place in the fill order is taken exactly once.
constexpr bool fill_order_complete()
{
    // For each place from 1 to kPageCount, counts the rows that claim it. A duplicated place, say
    // two rows with fill 7, leaves another place with no row, and any count other than 1 returns
    // false.
    for (size_t place = 1; place <= kPageCount; ++place) {
        int taken = 0;
        for (const PageRow& row : main_pages)
            taken += row.fill == int(place);
        if (taken != 1)
            return false;
    }
    return true;
}
// A broken fill order fails at compile time, so build_pages never runs with a gap or a repeat in
// its order.
static_assert(fill_order_complete());

} // namespace

TQuorDeckWnd::TQuorDeckWnd(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TQuorDeckWnd"));
    setWindowTitle(QString::fromLatin1(qdeck::window_caption));

    // The wait dialog and the IP-device dialog are made and set up before wire_link. build_pages
    // and the wizard below dereference op_view_, link_, transfer_ and clock_, so all of these must
    // exist before the pages are built.
    wndQDECKmsg = new TwndQDECKmsg(this, this);
    wndQDECKmsg->FormCreate();
    wnd_ipdev_cfg_gui = new Twnd_ipdev_cfg_gui(this);
    wnd_ipdev_cfg_gui->FormCreate();
    wire_link();
    wnd_endec_cfg_gui = new Twnd_endec_cfg_gui(this);
    // The site host starts with empty callbacks; they are assigned further down, once the pages
    // exist.
    host_ = std::make_unique<qdeck::SiteHost>(qdeck::SiteHost{state_, {}, {}, {}, {}, {}, {}});

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    pgcMain = make<QTabWidget>(central, "pgcMain");
    // The PageContext holds host_ and every dialog, so all of them must be made before this call.
    build_pages();
    pgcMain->setCurrentIndex(0);
    // The upgrade wizard lies over the pages, in the same place.
    auto* pages_area = new QGridLayout;
    // The tab widget and the wizard share cell (0, 0) of one grid, so whichever is shown covers
    // the other.
    pages_area->addWidget(pgcMain, 0, 0);
    pnlUpgradeFirmware = new qdeck::UpgradeWizard(
        {*link_, *op_view_, state_,
         [this](const std::string& device, const std::string& ip, int port) {
             // The wizard hands a chosen upgrade medium to the Main page.
             page<qdeck::MainPage>().take_upgrade_medium(device, ip, port);
         }},
        central);
    // The wizard's program file starts as the link's filler_file.
    pnlUpgradeFirmware->program_file = link_->filler_file;
    pages_area->addWidget(pnlUpgradeFirmware, 0, 0);
    column->addLayout(pages_area, 1);
    resize(980, 680); // room for every tab caption; within a 1280 x 720 screen with its frame

    panel_config_changed = make<QLabel>(central, "panel_config_changed", qdeck::kChangedIndicatorCaption);
    panel_config_changed->setAlignment(Qt::AlignCenter);
    panel_config_changed->setFrameShape(QFrame::Panel);
    panel_config_changed->setStyleSheet(QStringLiteral("background-color: #ffd24d; font-weight: bold; padding: 4px;"));
    // The filter sends a double click on the indicator to prompt_upload_changes; see eventFilter.
    panel_config_changed->installEventFilter(this);
    panel_config_changed->hide();
    column->addWidget(panel_config_changed);
    setCentralWidget(central);

    main_status_bar = make<QStatusBar>(this, "main_status_bar");
    status_link = make<QLabel>(main_status_bar, "status_link");
    status_site = make<QLabel>(main_status_bar, "status_site");
    main_status_bar->addWidget(status_link, 1);
    main_status_bar->addWidget(status_site, 2);
    setStatusBar(main_status_bar);

    // The window state reaches the widgets only through these callbacks, and the destructor clears
    // them before the widgets go.
    state_.on_indicator = [this](bool shown) { panel_config_changed->setVisible(shown); };
    state_.on_status = [this](int panel, const std::string& text) {
        (panel == 0 ? status_link : status_site)->setText(latin1(text));
        if (panel == 1)
            page<qdeck::MainPage>().show_site_name();
    };
    // Forwards to disconnect_link as it stands at call time, so a handler plugged in after
    // construction is still reached; when none is set, nothing happens.
    host_->disconnect_link = [this] {
        if (disconnect_link)
            disconnect_link();
    };
    // A refresh is init_main_display(false): a refill of every page plus a reload of the stored
    // comm device.
    host_->refresh_pages = [this] { init_main_display(false); };
    host_->store_comm_settings = [this] { registry_.read_back(qdeck::ConfigPage::main_comm); };
    host_->read_back_audio = [this] { registry_.read_back(qdeck::ConfigPage::audio); };
    host_->read_back_digital_audio = [this] { registry_.read_back(qdeck::ConfigPage::digital_audio); };
    // An empty text means the wait is over, so the wait view is hidden.
    host_->show_wait_text = [this](const std::string& text) {
        if (text.empty())
            op_view_->hide_wait();
        else
            op_view_->show_wait(text);
    };

    // Each handler runs inside guarded_call under its own name; the page<> lookups work here
    // because build_pages has already run.
    connect(pgcMain, &QTabWidget::currentChanged, this,
            [this](int index) { qdeck::guarded_call("page change", [&] { pgcMainChange(index); }); });
    connect(&page<qdeck::UtilitiesPage>(), &qdeck::UtilitiesPage::debug_switched, this,
            [this] { qdeck::guarded_call("debug switch", [&] { cbDebugClick(); }); });
    connect(&page<qdeck::UtilitiesPage>(), &qdeck::UtilitiesPage::upgrade_clicked, this,
            [this] { qdeck::guarded_call("firmware upgrade", [&] { pnlUpgradeFirmware->start(); }); });
    // Entering the service word on the Main page reveals firmware flashing on the Utilities page.
    connect(&page<qdeck::MainPage>(), &qdeck::MainPage::service_word_entered, &page<qdeck::UtilitiesPage>(),
            &qdeck::UtilitiesPage::show_flash_firmware);
}

TQuorDeckWnd::~TQuorDeckWnd()
{
    // These are cleared first so that a state update during teardown cannot reach labels that are
    // about to be deleted.
    state_.on_indicator = nullptr;
    state_.on_status = nullptr;
    // The pages reach the link, the dialog and the transfer: they go first.
    pgcMain->disconnect(this);
    // The pages are deleted with pgcMain just below, so the lists that point at them are emptied
    // beforehand.
    page_list_.clear();
    page_by_class_.clear();
    // std::exchange nulls each member before its delete, so no later step reads a pointer to a
    // deleted widget.
    delete std::exchange(pnlUpgradeFirmware, nullptr);
    delete std::exchange(pgcMain, nullptr);
    delete std::exchange(wnd_endec_cfg_gui, nullptr);
    // The dialog's CANCEL reaches the link: it goes before the link.
    delete std::exchange(wndQDECKmsg, nullptr);
    // Undoes the silence_prompts(true) set by close_from_signal.
    if (silenced_prompts_)
        platform::silence_prompts(false);
}

size_t TQuorDeckWnd::next_page_class()
{
    // One process-wide counter. Each page<P> instantiation draws its slot once, through its own
    // function-local static, so slots start at 0 and rise in the order of first lookup.
    static std::atomic<size_t> next{0};
    return next++;
}

void TQuorDeckWnd::build_pages()
{
    const qdeck::PageContext context{state_, guard(), *link_, *transfer_, *op_view_, *host_, registry_, *wndQDECKmsg,
                                       *wnd_endec_cfg_gui, *clock_, *wnd_ipdev_cfg_gui};
    // Made in fill order, shown in tab order.
    std::array<qdeck::Page*, kPageCount> made{};
    // The outer loop runs over fill places and the inner over rows. Place 3 is the Audio row,
    // index 6, so Audio is made third but becomes the seventh tab. Counties (place 7) is therefore
    // made, and registers its fills, before Utilities (place 8).
    for (int place = 1; place <= int(kPageCount); ++place)
        for (size_t i = 0; i < kPageCount; ++i)
            if (main_pages[i].fill == place) {
                made[i] = main_pages[i].make(context, pgcMain);
                made[i]->setObjectName(QString::fromLatin1(main_pages[i].object_name));
            }
    // made is indexed by row, so this second loop adds the tabs in table order and page_list_
    // matches the tab indices.
    for (size_t i = 0; i < kPageCount; ++i) {
        pgcMain->addTab(made[i], QString::fromLatin1(main_pages[i].caption));
        page_list_.push_back(made[i]);
    }
}

int TQuorDeckWnd::tab_index(const QWidget* page) const
{
    // A linear search of page_list_; a widget that is not in it gives -1.
    for (size_t i = 0; i < page_list_.size(); ++i)
        if (page_list_[i] == page)
            return int(i);
    return -1;
}

void TQuorDeckWnd::FormCreate()
{
    // Start-up runs through run_startup with two hooks: the first display fill, and loading the
    // Main page's stored comm device.
    qdeck::StartupHooks hooks;
    hooks.init_main_display = [this] { init_main_display(true); };
    hooks.load_comm_device = [this] { page<qdeck::MainPage>().load_stored_comm_device(); };
    qdeck::run_startup(*host_, hooks);
}

void TQuorDeckWnd::init_main_display(bool first_time)
{
    // Only the first display resets the title, the link status, the wizard and the current tab,
    // and refills the event list of a combo named cboEncode when one exists among the window's
    // children.
    if (first_time) {
        setWindowTitle(QString::fromLatin1(qdeck::window_caption));
        state_.set_status_text(0, qdeck::kNotConnected);
        pnlUpgradeFirmware->hide_wizard();
        pgcMain->setCurrentIndex(0);
        if (auto* encode = findChild<QComboBox*>(QStringLiteral("cboEncode"))) {
            encode->clear();
            encode->addItems(qdeck::encode_event_items());
            encode->setCurrentIndex(qdeck::kEncodeInitialItem);
        }
    }
    // Every page's registered fills run, in the order they were registered.
    registry_.fill_all();
    // A refresh also reloads the stored comm device; on the first display the start-up hook does
    // that instead.
    if (!first_time)
        page<qdeck::MainPage>().load_stored_comm_device();
}

void TQuorDeckWnd::FormShow()
{
    // Debug mode is forced off and then applied, so the Debug tab and every page's debug widgets
    // start hidden.
    page<qdeck::UtilitiesPage>().set_debug_mode(false);
    cbDebugClick();
    pgcMain->setCurrentIndex(0);
    page<qdeck::DebugPage>().show_first_tab();
    // Anything marked as changed during start-up is cleared here, and the changed indicator is
    // hidden.
    state_.starting_up = false;
    state_.config_changed = false;
    state_.show_changed_indicator(false);
}

void TQuorDeckWnd::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // std::exchange returns the old value, which is false only on the first show, so FormShow runs
    // once.
    if (!std::exchange(shown_once_, true))
        qdeck::guarded_call("first show", [&] { FormShow(); });
}

void TQuorDeckWnd::cbDebugClick()
{
    const bool on = page<qdeck::UtilitiesPage>().debug_mode();
    // Only the Debug tab is hidden or shown; every page then shows or hides its own debug widgets.
    pgcMain->setTabVisible(tab_index(&page<qdeck::DebugPage>()), on);
    for (qdeck::Page* p : page_list_)
        p->show_debug_widgets(on);
}

void TQuorDeckWnd::pgcMainChange(int index)
{
    // Changes are saved before any page hears of the switch.
    qdeck::save_changed_config(*host_);
    for (qdeck::Page* p : page_list_)
        p->page_changed(tab_index(p) == index);
}

void TQuorDeckWnd::prompt_upload_changes()
{
    // No prompt appears unless the changed indicator shows, and a Yes with no upload_config
    // plugged in does nothing.
    if (!state_.changed_indicator_shown())
        return;
    if (platform::ask_yes_no(qdeck::kUploadPromptTitle, qdeck::kUploadPromptText, platform::PromptIcon::question) &&
        upload_config)
        upload_config();
}

bool TQuorDeckWnd::FormCloseQuery()
{
    // While the upgrade panel shows, the close is refused. The message is shown only for an
    // operator's close, and not while the upgrading files show.
    if (state_.upgrade_panel_shown) {
        if (!state_.upgrading_files_shown && !closing_from_signal_)
            platform::show_message(qdeck::kCannotCloseText);
        return false;
    }
    // A signal's close skips the upload question.
    if (!closing_from_signal_)
        prompt_upload_changes();
    return true;
}

bool TQuorDeckWnd::shut_down()
{
    // Writes the changed records through run_shutdown. On failure, a signal's close logs the file
    // and error to stderr and still exits. An operator chooses instead: OK discards the changes
    // and returns true, Cancel returns false and the window stays open.
    const qdeck::SaveOutcome saved = qdeck::run_shutdown(*host_, link_shutdown);
    if (saved.ok)
        return true;
    if (closing_from_signal_) {
        std::fprintf(stderr, "quordeck: changes not written to %s: %s\n", saved.file.c_str(), saved.error.c_str());
        return true;
    }
    return platform::ask_ok_cancel(qdeck::kUnsavedTitle,
                                   "The configuration changes could not be written to\n" + saved.file + "\n(" +
                                       saved.error + ").\n\nSelect \"OK\" to discard them and exit, or Cancel to "
                                                     "keep the program open.",
                                   platform::PromptIcon::warning);
}

void TQuorDeckWnd::close_from_signal()
{
    // Set before close() so that closeEvent and FormCloseQuery take the silent path; closeEvent
    // clears it again once its checks are done.
    closing_from_signal_ = true;
    // While firmware is being written the close is refused: nothing is cut short.
    if (!state_.upgrade_panel_shown) {
        // Nobody may be there to answer: no box from here on, and every wait ends
        // as the operator's own cancel would end it.
        platform::silence_prompts(true);
        silenced_prompts_ = true;
        end_waits();
    }
    close();
}

void TQuorDeckWnd::end_waits()
{
    using QdeckDialog::Part;
    // Each shown panel of the wait dialog ends as its own cancel button would end it; the
    // port-type panel gets its declined tag instead of a click.
    TwndQDECKmsg& d = *wndQDECKmsg;
    if (d.shown(Part::site_panel))
        d.btnPromptClick(d.btn_site_cancel);
    if (d.shown(Part::srecord_panel))
        d.btnPromptClick(d.btnSRECcancel);
    if (d.shown(Part::port_type_panel))
        d.btnComSel_tag = QdeckDialog::kPortTypeDeclined;
    if (d.shown(Part::upload_panel))
        d.btnFAbortClick(); // the operation logs off on its way out
    // The link's wait is cancelled only while an operation holds the guard.
    if (guard().busy())
        link_->cancel_wait();
    // Boxes, file dialogs and entry dialogs in their own waits.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog != wndQDECKmsg && dialog->isVisible())
            dialog->reject();
}

void TQuorDeckWnd::closeEvent(QCloseEvent* event)
{
    // Once a close has been accepted, this close event and every later one go through at once.
    if (close_accepted_) {
        event->accept();
        return;
    }
    // The event stays ignored until every check passes, so each early return keeps the window
    // open.
    event->ignore();
    // A signal's close while a close already asks: that close goes on, silently now.
    if (in_close_)
        return;
    // A device operation or a dialog exchange ends first; its end closes again.
    if (guard().busy()) {
        // The callback queues a fresh close(), which comes back through closeEvent rather than
        // closing inside the busy operation.
        guard().close_or_defer([this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
        return;
    }
    bool accepted = false;
    // in_close_ spans the query and the shutdown, whose prompts can run an event loop in which a
    // signal's close arrives.
    in_close_ = true;
    // shut_down runs only when FormCloseQuery allows the close.
    qdeck::guarded_call("close", [&] { accepted = FormCloseQuery() && shut_down(); });
    in_close_ = false;
    // This is reset whatever the outcome, so a later close by the operator asks its questions
    // again.
    closing_from_signal_ = false;
    if (!accepted)
        return;
    // The dialog refuses to close while a panel shows; the application must not wait on it.
    if (wndQDECKmsg) {
        for (const auto part : {QdeckDialog::Part::upload_panel, QdeckDialog::Part::srecord_panel,
                                QdeckDialog::Part::site_panel, QdeckDialog::Part::port_type_panel})
            wndQDECKmsg->set_shown(part, false);
        wndQDECKmsg->hide_dialog();
    }
    // Marks the close as accepted so that any close event that follows is accepted at once.
    close_accepted_ = true;
    event->accept();
}

bool TQuorDeckWnd::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the changed indicator opens the upload prompt and is consumed; every other
    // event goes to the base filter.
    if (watched == panel_config_changed && event->type() == QEvent::MouseButtonDblClick) {
        qdeck::guarded_call("upload prompt", [&] { prompt_upload_changes(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
