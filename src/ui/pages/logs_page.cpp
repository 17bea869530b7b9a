#include "ui/pages/logs_page.h"

#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/qdeck_state.h"
#include "ui/site_files_io.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

LogsPage::LogsPage(const PageContext& context, QWidget* parent) : Page(context, parent)
{
    auto* layout = new QVBoxLayout(this);
    cbShowRXLog = make<QCheckBox>(this, "cbShowRXLog", QStringLiteral("Show COM RX Log"));
    memo_eas_log = make<QPlainTextEdit>(this, "memo_eas_log");
    memo_eas_log->setReadOnly(true);
    memo_eas_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(cbShowRXLog);
    layout->addWidget(memo_eas_log, 1);
    connect(cbShowRXLog, &QCheckBox::clicked, this, [this] { guarded_call("log switch", [&] { show_log_file(); }); });
}

void LogsPage::show_debug_widgets(bool shown) { cbShowRXLog->setVisible(shown); }

void LogsPage::page_changed(bool current)
{
    if (current)
        show_log_file();
    else
        memo_eas_log->clear();
}

void LogsPage::show_log_file()
{
    const SiteFiles& site = ctx_.state.site;
    const std::string& file = cbShowRXLog->isChecked() ? site.com_log_file : site.log_file;
    memo_eas_log->setPlainText(binding::latin1(read_log_tail(file)));
    memo_eas_log->moveCursor(QTextCursor::End);
}

} // namespace qdeck
