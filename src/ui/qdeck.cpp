#include "ui/qdeck.h"

#include "platform/prompts.h"
#include "ui/dialog_site_panel.h"
#include "ui/guarded_call.h"
#include "ui/encode_events.h"
#include "ui/site_files_io.h"
#include "ui/site_names.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

struct PageSpec {
    QWidget* TQuorDeckWnd::*member;
    const char* object_name;
    const char* caption;
};

// The pages of `pgcMain`, in tab order.
constexpr PageSpec main_pages[] = {
    {&TQuorDeckWnd::tab_main, "tab_main", "Main"},
    {&TQuorDeckWnd::tab_general, "tab_general", "General"},
    {&TQuorDeckWnd::tab_network, "tab_network", "Interfaces"},
    {&TQuorDeckWnd::tab_county_cfg, "tab_county_cfg", "Counties"},
    {&TQuorDeckWnd::tab_eas_cfg, "tab_eas_cfg", "Events"},
    {&TQuorDeckWnd::tab_radio_cfg, "tab_radio_cfg", "Radios"},
    {&TQuorDeckWnd::tab_audio_cfg, "tab_audio_cfg", "Audio"},
    {&TQuorDeckWnd::tab_user_cfg, "tab_user_cfg", "Users"},
    {&TQuorDeckWnd::tab_ip_devices, "tab_ip_devices", "IP Devices"},
    {&TQuorDeckWnd::tab_snmp_cfg, "tab_snmp_cfg", "Management"},
    {&TQuorDeckWnd::tab_logs, "tab_logs", "Logs"},
    {&TQuorDeckWnd::tab_utilities, "tab_utilities", "Utilities"},
    {&TQuorDeckWnd::tab_debug, "tab_debug", "Debug"},
};

// What the debug switch shows besides the debug page (each one where its page has it).
constexpr const char* kDebugWidgets[] = {"btnEOMencode", "cbShowRXLog", "btn_open_cap_debug", "btn_flash_firmware"};

QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

template <class W>
W* make(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (requires { w->setText(text); })
        if (!text.isEmpty())
            w->setText(text);
    return w;
}

} // namespace

TQuorDeckWnd::TQuorDeckWnd(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TQuorDeckWnd"));
    setWindowTitle(QString::fromLatin1(qdeck::window_caption));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    pgcMain = new QTabWidget(central);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    for (const PageSpec& page : main_pages) {
        auto* w = new QWidget(pgcMain);
        w->setObjectName(QString::fromLatin1(page.object_name));
        pgcMain->addTab(w, QString::fromLatin1(page.caption));
        this->*page.member = w;
    }
    pgcMain->setCurrentIndex(0);
    column->addWidget(pgcMain, 1);
    resize(980, 680); // room for every tab caption

    panel_config_changed = make<QLabel>(central, "panel_config_changed", qdeck::kChangedIndicatorCaption);
    panel_config_changed->setAlignment(Qt::AlignCenter);
    panel_config_changed->setFrameShape(QFrame::Panel);
    panel_config_changed->setStyleSheet(QStringLiteral("background-color: #ffd24d; font-weight: bold; padding: 4px;"));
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

    build_site_controls();
    build_logs_controls();
    build_debug_controls();

    wndQDECKmsg = new TwndQDECKmsg(this, this);
    wndQDECKmsg->FormCreate();
    dialog_site_panel_ = std::make_unique<qdeck::DialogSitePanel>(*wndQDECKmsg);
    site_panel = dialog_site_panel_.get();
    wire_link();

    state_.on_indicator = [this](bool shown) { panel_config_changed->setVisible(shown); };
    state_.on_status = [this](int panel, const std::string& text) {
        (panel == 0 ? status_link : status_site)->setText(latin1(text));
        if (panel == 1)
            label_curr_site->setText(latin1(state_.site.name));
    };
    host_ = std::make_unique<qdeck::SiteHost>(qdeck::SiteHost{state_, {}, {}, {}, {}, {}, {}});
    host_->disconnect_link = [this] {
        if (disconnect_link)
            disconnect_link();
    };
    host_->refresh_pages = [this] { init_main_display(false); };
    host_->store_comm_settings = [this] { pages_.read_back(qdeck::ConfigPage::main_comm); };
    host_->read_back_audio = [this] { pages_.read_back(qdeck::ConfigPage::audio); };
    host_->read_back_digital_audio = [this] { pages_.read_back(qdeck::ConfigPage::digital_audio); };
    host_->show_wait_text = [this](const std::string& text) {
        if (text.empty())
            op_view_->hide_wait();
        else
            op_view_->show_wait(text);
    };

    connect(pgcMain, &QTabWidget::currentChanged, this,
            [this](int index) { qdeck::guarded_call("page change", [&] { pgcMainChange(index); }); });
    connect(cbDebug, &QCheckBox::clicked, this, [this] { qdeck::guarded_call("debug switch", [&] { cbDebugClick(); }); });
    connect(cbShowRXLog, &QCheckBox::clicked, this, [this] { qdeck::guarded_call("log switch", [&] { show_log_file(); }); });
}

TQuorDeckWnd::~TQuorDeckWnd()
{
    // The dialog's CANCEL reaches the link: it goes first.
    site_panel = nullptr;
    dialog_site_panel_.reset();
    delete std::exchange(wndQDECKmsg, nullptr);
}

void TQuorDeckWnd::build_site_controls()
{
    auto* layout = new QVBoxLayout(tab_main);
    auto* about = make<QGroupBox>(tab_main, "pnlAbout");
    auto* about_layout = new QVBoxLayout(about);
    lblAbout = make<QLabel>(about, "lblAbout");
    about_layout->addWidget(lblAbout);
    layout->addWidget(about);

    auto* site = make<QGroupBox>(tab_main, "grp_site");
    site->setTitle(QStringLiteral("QuorDECK System"));
    auto* site_layout = new QVBoxLayout(site);
    label_curr_site = make<QLabel>(site, "label_curr_site");
    QFont bold = label_curr_site->font();
    bold.setBold(true);
    label_curr_site->setFont(bold);
    site_layout->addWidget(label_curr_site);
    auto* buttons = new QHBoxLayout;
    btn_select_site = make<QPushButton>(site, "btn_select_site", QStringLiteral("Select"));
    btn_add_site = make<QPushButton>(site, "btn_add_site", QStringLiteral("Add"));
    btn_change_site = make<QPushButton>(site, "btn_change_site", QStringLiteral("Modify"));
    btn_delete_site = make<QPushButton>(site, "btn_delete_site", QStringLiteral("Delete"));
    btn_import_config = make<QPushButton>(site, "btn_import_config", QStringLiteral("Import"));
    btn_export_config = make<QPushButton>(site, "btn_export_config", QStringLiteral("Export"));
    for (QPushButton* b :
         {btn_select_site, btn_add_site, btn_change_site, btn_delete_site, btn_import_config, btn_export_config})
        buttons->addWidget(b);
    site_layout->addLayout(buttons);
    layout->addWidget(site);
    build_device_controls(tab_main, layout);
    build_comm_controls(tab_main, layout);
    layout->addStretch(1);

    const auto site_op = [this](const char* what, auto op) {
        return [this, what, op] {
            if (!site_panel)
                return;
            qdeck::guarded_call(what, [&] {
                qdeck::SitePanelHost h{*host_, guard(), *site_panel, [this](bool on) { pgcMain->setEnabled(on); },
                                       [this] { btn_flash_firmware->show(); }};
                op(h);
            });
        };
    };
    connect(btn_select_site, &QPushButton::clicked, this,
            site_op("select", [](qdeck::SitePanelHost& h) { qdeck::click_select_site(h, false); }));
    connect(btn_delete_site, &QPushButton::clicked, this,
            site_op("delete", [](qdeck::SitePanelHost& h) { qdeck::click_select_site(h, true); }));
    connect(btn_add_site, &QPushButton::clicked, this,
            site_op("add", [](qdeck::SitePanelHost& h) { qdeck::click_add_site(h, true); }));
    connect(btn_change_site, &QPushButton::clicked, this,
            site_op("modify", [](qdeck::SitePanelHost& h) { qdeck::click_add_site(h, false); }));
    connect(btn_import_config, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("import", [&] { click_import_config(false); }); });
    connect(btn_export_config, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("export", [&] { click_import_config(true); }); });
}

void TQuorDeckWnd::build_logs_controls()
{
    auto* layout = new QVBoxLayout(tab_logs);
    cbShowRXLog = make<QCheckBox>(tab_logs, "cbShowRXLog", QStringLiteral("Show COM RX Log"));
    memo_eas_log = make<QPlainTextEdit>(tab_logs, "memo_eas_log");
    memo_eas_log->setReadOnly(true);
    memo_eas_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(cbShowRXLog);
    layout->addWidget(memo_eas_log, 1);
}

void TQuorDeckWnd::build_debug_controls()
{
    auto* layout = new QVBoxLayout(tab_utilities);
    cbDebug = make<QCheckBox>(tab_utilities, "cbDebug", QStringLiteral("Debug"));
    btn_flash_firmware = make<QPushButton>(tab_utilities, "btn_flash_firmware", QStringLiteral("Advanced Firmware"));
    btn_flash_firmware->hide();
    layout->addWidget(cbDebug);
    layout->addWidget(btn_flash_firmware);
    layout->addStretch(1);
    auto* debug_tabs = make<QTabWidget>(tab_debug, "tab_ctl_debug");
    auto* debug_layout = new QVBoxLayout(tab_debug);
    debug_layout->addWidget(debug_tabs);
    build_terminal_controls(debug_tabs);
}

void TQuorDeckWnd::FormCreate()
{
    qdeck::StartupHooks hooks;
    hooks.init_main_display = [this] { init_main_display(true); };
    hooks.load_comm_device = [this] { load_stored_comm_device(); };
    qdeck::run_startup(*host_, hooks);
}

void TQuorDeckWnd::init_main_display(bool first_time)
{
    if (first_time) {
        setWindowTitle(QString::fromLatin1(qdeck::window_caption));
        state_.set_status_text(0, qdeck::kNotConnected);
        pgcMain->setCurrentIndex(0);
        lblAbout->setText(QString::fromLatin1(qdeck::window_caption));
        if (auto* encode = findChild<QComboBox*>(QStringLiteral("cboEncode"))) {
            encode->clear();
            encode->addItems(qdeck::encode_event_items());
            encode->setCurrentIndex(qdeck::kEncodeInitialItem);
        }
    }
    pages_.fill_all();
    if (!first_time)
        load_stored_comm_device();
}

void TQuorDeckWnd::FormShow()
{
    cbDebug->setChecked(false);
    cbDebugClick();
    pgcMain->setCurrentIndex(0);
    if (auto* debug_tabs = findChild<QTabWidget*>(QStringLiteral("tab_ctl_debug")); debug_tabs && debug_tabs->count())
        debug_tabs->setCurrentIndex(0);
    state_.starting_up = false;
    state_.config_changed = false;
    state_.show_changed_indicator(false);
}

void TQuorDeckWnd::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!std::exchange(shown_once_, true))
        qdeck::guarded_call("first show", [&] { FormShow(); });
}

void TQuorDeckWnd::cbDebugClick()
{
    const bool on = cbDebug->isChecked();
    pgcMain->setTabVisible(pgcMain->indexOf(tab_debug), on);
    for (const char* name : kDebugWidgets)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            w->setVisible(on);
}

void TQuorDeckWnd::pgcMainChange(int index)
{
    qdeck::save_changed_config(*host_);
    if (pgcMain->widget(index) != tab_logs) {
        memo_eas_log->clear();
        return;
    }
    show_log_file();
}

void TQuorDeckWnd::show_log_file()
{
    const std::string& file = cbShowRXLog->isChecked() ? state_.site.com_log_file : state_.site.log_file;
    memo_eas_log->setPlainText(QString::fromLatin1(qdeck::read_log_tail(file)));
    memo_eas_log->moveCursor(QTextCursor::End);
}

void TQuorDeckWnd::prompt_upload_changes()
{
    if (!state_.changed_indicator_shown())
        return;
    if (platform::ask_yes_no(qdeck::kUploadPromptTitle, qdeck::kUploadPromptText, platform::PromptIcon::question) &&
        upload_config)
        upload_config();
}

bool TQuorDeckWnd::FormCloseQuery()
{
    if (state_.upgrade_panel_shown) {
        if (!state_.upgrading_files_shown && !closing_from_signal_)
            platform::show_message(qdeck::kCannotCloseText);
        return false;
    }
    if (!closing_from_signal_)
        prompt_upload_changes();
    return true;
}

bool TQuorDeckWnd::shut_down()
{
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
    closing_from_signal_ = true;
    close();
}

void TQuorDeckWnd::closeEvent(QCloseEvent* event)
{
    if (close_accepted_) {
        event->accept();
        return;
    }
    event->ignore();
    // A device operation or a dialog exchange ends first; its end closes again.
    if (guard().busy()) {
        guard().close_or_defer([this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
        return;
    }
    bool accepted = false;
    qdeck::guarded_call("close", [&] { accepted = FormCloseQuery() && shut_down(); });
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
    close_accepted_ = true;
    event->accept();
}

bool TQuorDeckWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == panel_config_changed && event->type() == QEvent::MouseButtonDblClick) {
        qdeck::guarded_call("upload prompt", [&] { prompt_upload_changes(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQuorDeckWnd::click_import_config(bool export_mode)
{
    const qdeck::OperationGuard::Scope busy = guard().begin();
    if (!busy)
        return;
    pgcMain->setEnabled(false);
    const std::string start = state_.configs_dir;
    if (export_mode) {
        const std::string chosen = platform::prompts().save_file(
            {qdeck::kExportTitle, "QuorDECK Configuration Files|*.cfg", start});
        qdeck::export_config(*host_, chosen);
    } else {
        const std::string chosen = platform::prompts().open_file(
            {qdeck::kImportTitle, "QuorDECK Configuration Files|*.cfg;*.dat", start});
        qdeck::import_config(*host_, chosen);
    }
    state_.query_in_progress = false;
    pgcMain->setEnabled(true);
}
