/*
 * Builds the Logs page: a download filter group, action buttons, word wrap and receive-log
 * switches, and a read-only memo filled piece by piece by LogFill. The memo shows either the
 * site's event log or its COM receive log, chosen by cbShowRXLog through shown_file, and every
 * refresh goes through show_log_file, which restarts the fill from the file's start. Printing
 * first finishes the fill so the whole file is printed. Saving copies the file itself when it
 * exists. Clearing empties the file on disk after the operator confirms.
 */
#include "ui/pages/logs_page.h"

#include "ops/event_log.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/log_fill.h"
#include "ui/pages/log_save.h"
#include "ui/qdeck_state.h"
#include "util/quor_utils_save.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qdeck {

using binding::make;

namespace {

constexpr const char* kPrintTitle = "QuorDECK Log,  ";
constexpr const char* kPrintReceiveTitle = "QuorDECK Receive Log,  ";
constexpr const char* kSaveTitle = "Save QuorDECK Log to a File";
constexpr const char* kSaveReceiveTitle = "Save EAS Receive Log to a File";
constexpr const char* kSaveFilter = "Text File|*.txt|Any File|*.*";
constexpr const char* kClearTitle = "Warning - About to Erase Log File";
constexpr const char* kClearText = "This Operation will clear all data\nfrom the Log file on the hard-drive.\nDo you "
                                   "want to continue?";

} // namespace

LogsPage::LogsPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(body());
    auto* tools = new QHBoxLayout;
    auto* filters = make<QGroupBox>(this, "radbtn_log_filter_box");
    filters->setTitle(QStringLiteral(" Download Filters "));
    auto* filter_column = new QVBoxLayout(filters);
    radbtn_log_filter = new QButtonGroup(this);
    radbtn_log_filter->setObjectName(QStringLiteral("radbtn_log_filter"));
    // Button ids are positions in kFilterItems; click_get_log passes checkedId as the filter item.
    int item = 0;
    for (const char* caption : event_log::kFilterItems) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), filters);
        radbtn_log_filter->addButton(button, item++);
        filter_column->addWidget(button);
    }
    // With the first button checked from the start, checkedId names a filter on the first
    // download.
    radbtn_log_filter->button(0)->setChecked(true);
    tools->addWidget(filters);

    auto* buttons = new QVBoxLayout;
    btn_get_log = make<QPushButton>(this, "btn_get_log", QStringLiteral("DOWNLOAD"));
    btnEraseLog = make<QPushButton>(this, "btnEraseLog", QStringLiteral("DELETE"));
    btnPrintLog = make<QPushButton>(this, "btnPrintLog", QStringLiteral("PRINT"));
    btnSaveLog = make<QPushButton>(this, "btnSaveLog", QStringLiteral("SAVE"));
    btnClearLog = make<QPushButton>(this, "btnClearLog", QStringLiteral("CLEAR"));
    cbWordWrapEAS = make<QCheckBox>(this, "cbWordWrapEAS", QStringLiteral("Word Wrap"));
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {btn_get_log, btnEraseLog})
        row1->addWidget(b);
    for (QPushButton* b : {btnPrintLog, btnSaveLog, btnClearLog})
        row2->addWidget(b);
    row1->addStretch(1);
    row2->addStretch(1);
    buttons->addLayout(row1);
    buttons->addLayout(row2);
    auto* switches = new QHBoxLayout;
    cbShowRXLog = make<QCheckBox>(this, "cbShowRXLog", QStringLiteral("Show COM RX Log"));
    switches->addWidget(cbWordWrapEAS);
    switches->addWidget(cbShowRXLog);
    switches->addStretch(1);
    buttons->addLayout(switches);
    buttons->addStretch(1);
    tools->addLayout(buttons, 1);
    layout->addLayout(tools);

    memo_eas_log = make<QPlainTextEdit>(this, "memo_eas_log");
    memo_eas_log->setReadOnly(true);
    memo_eas_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo_eas_log, 1);
    // LogFill takes the memo as its QObject parent, so the memo's deletion ends it.
    fill_ = new LogFill(*memo_eas_log);

    connect(cbShowRXLog, &QCheckBox::clicked, this, [this] { guarded_call("log switch", [&] { cbShowRXLogClick(); }); });
    connect(btn_get_log, &QPushButton::clicked, this, [this] { guarded_call("log download", [&] { click_get_log(); }); });
    connect(btnEraseLog, &QPushButton::clicked, this, [this] { guarded_call("log erase", [&] { btnEraseLogClick(); }); });
    // Each tool's pointer is captured so that btnLogTools can tell the buttons apart by comparing
    // it.
    for (QObject* tool : std::initializer_list<QObject*>{btnPrintLog, btnSaveLog, btnClearLog})
        connect(static_cast<QPushButton*>(tool), &QPushButton::clicked, this,
                [this, tool] { guarded_call("log tools", [&] { btnLogTools(tool); }); });
    connect(cbWordWrapEAS, &QCheckBox::clicked, this,
            [this] { guarded_call("log tools", [&] { btnLogTools(cbWordWrapEAS); }); });
}

void LogsPage::show_debug_widgets(bool shown) { cbShowRXLog->setVisible(shown); }

void LogsPage::page_changed(bool current)
{
    if (current) {
        show_log_file();
    } else {
        // Stopping the fill keeps the timer from reading on while the page is hidden; the memo's
        // text is dropped too.
        fill_->stop();
        memo_eas_log->clear();
    }
}

bool LogsPage::showing_receive_log() const { return cbShowRXLog->isChecked(); }

const std::string& LogsPage::shown_file() const
{
    const SiteFiles& site = ctx_.state.site;
    // The reference points into the shared state, so callers get its current value, not a copy.
    return showing_receive_log() ? site.com_log_file : site.log_file;
}

void LogsPage::show_log_file() { fill_->start(shown_file()); }

void LogsPage::cbShowRXLogClick()
{
    const bool receive = showing_receive_log();
    // Download and delete act only on the event log, so they are hidden while the receive log is
    // shown.
    btn_get_log->setVisible(!receive);
    btnEraseLog->setVisible(!receive);
    show_log_file();
    memo_eas_log->repaint();
}

void LogsPage::click_get_log()
{
    event_log::DownloadRequest request;
    request.log_file = ctx_.state.site.log_file;
    request.filter_item = radbtn_log_filter->checkedId();
    event_log::EventLog(ctx_.link, ctx_.view).download(request);
    // The memo is refilled so that it shows the file the download just wrote.
    show_log_file();
}

// The memo is not refreshed here; it keeps showing what was filled before.
void LogsPage::btnEraseLogClick() { event_log::EventLog(ctx_.link, ctx_.view).erase(); }

void LogsPage::btnLogTools(QObject* sender)
{
    if (sender == cbWordWrapEAS) {
        memo_eas_log->clear();
        // After the wrap mode changes, show_log_file refills the memo from the file's first piece.
        memo_eas_log->setLineWrapMode(cbWordWrapEAS->isChecked() ? QPlainTextEdit::WidgetWidth
                                                                 : QPlainTextEdit::NoWrap);
        show_log_file();
    } else if (sender == btnPrintLog) {
        print_log();
    } else if (sender == btnSaveLog) {
        save_log();
    } else if (sender == btnClearLog) {
        clear_log();
    }
}

void LogsPage::print_log()
{
    const std::string title = std::string(showing_receive_log() ? kPrintReceiveTitle : kPrintTitle) +
                              event_log::local_now_text();
    fill_->finish(); // the whole file, not the part shown so far
    // The memo's text goes back to Latin-1, the encoding LogFill read the file as.
    platform::prompts().print_text({title, binding::to_latin1(memo_eas_log->toPlainText())});
}

void LogsPage::save_log()
{
    const std::string chosen = platform::prompts().save_file(
        {showing_receive_log() ? kSaveReceiveTitle : kSaveTitle, kSaveFilter, platform::logs_folder()});
    if (chosen.empty())
        return;
    // The file is written under the name save_name derives from the operator's choice;
    // may_replace_derived may refuse, and the save then stops.
    const std::string target = event_log::save_name(chosen);
    if (!platform::may_replace_derived(showing_receive_log() ? kSaveReceiveTitle : kSaveTitle, chosen, target))
        return;
    const std::string& shown = shown_file();
    std::error_code ec;
    // If the shown file exists it is copied byte for byte; if it is missing or cannot be checked,
    // the memo's current text is written instead.
    if (std::filesystem::is_regular_file(shown, ec))
        tell_if_log_not_saved(QuorUtils::copy_file_safely(shown, target, QuorUtils::Named::by_operator));
    else
        tell_if_log_not_saved(QuorUtils::save_file(target, QuorUtils::Named::by_operator,
                                                   binding::to_latin1(memo_eas_log->toPlainText())));
}

void LogsPage::clear_log()
{
    if (!platform::ask_ok_cancel(kClearTitle, kClearText, platform::PromptIcon::warning))
        return;
    // The fill stops before the file is truncated, so it does not go on reading the file while it
    // is rewritten.
    fill_->stop();
    memo_eas_log->clear();
    const QuorUtils::SaveResult saved =
        QuorUtils::save_file(shown_file(), QuorUtils::Named::by_program, std::string_view());
    tell_if_log_not_saved(saved);
    if (!saved)
        show_log_file(); // the file was kept: so is what it shows
}

} // namespace qdeck
