/*
 * Shows the real prompts with Qt Widgets, unless no operator can answer; in that case each call
 * logs the request to stderr and gives the safe or empty result. make_message_box builds a box
 * from the request's button set, with the default and escape buttons taken from that same set and
 * dialog_parent as its owner. message_box runs the box modally and maps the clicked standard
 * button back to a PromptAnswer. The file dialogs use Qt's static dialogs with the filter
 * converted by dialog_filter_to_qt, and printing goes through a print dialog into a plain-text
 * document.
 */
#include "platform/qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

QMessageBox::StandardButton to_qt(PromptAnswer a)
{
    switch (a) {
    case PromptAnswer::ok: return QMessageBox::Ok;
    case PromptAnswer::cancel: return QMessageBox::Cancel;
    case PromptAnswer::yes: return QMessageBox::Yes;
    case PromptAnswer::no: return QMessageBox::No;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::Icon to_qt(PromptIcon i)
{
    switch (i) {
    case PromptIcon::none: return QMessageBox::NoIcon;
    case PromptIcon::information: return QMessageBox::Information;
    case PromptIcon::warning: return QMessageBox::Warning;
    case PromptIcon::error: return QMessageBox::Critical;
    case PromptIcon::question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// Folder "/tmp" with name "a.txt" gives "/tmp/a.txt"; a name alone is passed as it is, and with
// both empty the result is an empty string.
QString start_path(const FileRequest& r)
{
    if (r.file_name.empty())
        return q(r.folder);
    if (r.folder.empty())
        return q(r.file_name);
    return q(r.folder) + '/' + q(r.file_name);
}

void report_unanswered(const char* kind, const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "quordeck: %s not shown (no display): %s: %s\n", kind, title.c_str(), text.c_str());
}

} // namespace

QWidget* dialog_parent()
{
    // The visibility test skips a window that is still active but already hidden.
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w->isVisible())
            return w;
    // No window has the focus (a panel just closed, say): the program's main window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

namespace {

void keep_text_lines(QMessageBox& box, const std::string& text)
{
    // Looks the text label up by that object name; when it is not found, or the text has no line
    // break, the box keeps Qt's own wrapping.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || text.find('\n') == std::string::npos)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : q(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    widest += metrics.averageCharWidth(); // the label's own margin
    // A line too wide for the screen still wraps: the box stays on it.
    if (const QScreen* screen = box.screen())
        widest = std::min(widest, screen->availableGeometry().width() * 3 / 4);
    label->setMinimumWidth(widest);
}

} // namespace

std::unique_ptr<QMessageBox> make_message_box(const MessageRequest& request, const std::string& title)
{
    auto box = std::make_unique<QMessageBox>(to_qt(icon_of(request)), q(title), q(request.text),
                                             QMessageBox::NoButton, dialog_parent());
    keep_text_lines(*box, request.text);
    const ButtonSet set = buttons_of(request.buttons);
    for (int i = 0; i < set.count; ++i)
        box->addButton(to_qt(set.buttons[i]));
    // A default the buttons do not offer falls back to the first button: yes_no with Cancel as
    // default preselects Yes.
    const PromptAnswer preferred =
        request.default_answer && offers(request.buttons, *request.default_answer) ? *request.default_answer
                                                                                   : set.buttons[0];
    box->setDefaultButton(to_qt(preferred));
    // Closing the box by its frame or Escape counts as the safe answer.
    box->setEscapeButton(to_qt(safe_answer(request.buttons)));
    return box;
}

bool prompts_unanswerable()
{
    // Covers both no application at all and a core application without widgets: the cast yields
    // null in both cases.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

PromptAnswer QtPrompts::message_box(const MessageRequest& request)
{
    // The reference binds to a member either way, and both outlive the call.
    const std::string& title = request.title.empty() ? program_title_ : request.title;
    if (prompts_unanswerable()) {
        report_unanswered("message", title, request.text);
        return safe_answer(request.buttons);
    }
    const std::unique_ptr<QMessageBox> box = make_message_box(request, title);
    box->exec();
    const ButtonSet set = buttons_of(request.buttons);
    // A button that matches none of the offered ones falls through to the safe answer below.
    const auto clicked = box->standardButton(box->clickedButton());
    for (int i = 0; i < set.count; ++i)
        if (to_qt(set.buttons[i]) == clicked)
            return set.buttons[i];
    return safe_answer(request.buttons);
}

std::string QtPrompts::open_file(const FileRequest& request)
{
    if (prompts_unanswerable()) {
        // The start folder is logged in place of the text that a message box would log.
        report_unanswered("open dialog", request.title, request.folder);
        return {};
    }
    return QFileDialog::getOpenFileName(dialog_parent(), q(request.title), start_path(request),
                                        q(dialog_filter_to_qt(request.filter)))
        .toStdString();
}

std::string QtPrompts::save_file(const FileRequest& request)
{
    if (prompts_unanswerable()) {
        report_unanswered("save dialog", request.title, request.folder);
        return {};
    }
    return QFileDialog::getSaveFileName(dialog_parent(), q(request.title), start_path(request),
                                        q(dialog_filter_to_qt(request.filter)))
        .toStdString();
}

std::string QtPrompts::select_com_port(const ComSelectRequest& request)
{
    // Logs and answers as cancelled with no display check, since the window's dialogs override
    // this.
    report_unanswered("port selection", "Select Port", std::to_string(request.ports.size()) + " ports");
    return {};
}

std::string QtPrompts::select_device(const DeviceSelectRequest& request)
{
    report_unanswered("device selection", "Device Selection", std::to_string(request.devices.size()) + " devices");
    return {};
}

bool QtPrompts::print_text(const PrintRequest& request)
{
    if (prompts_unanswerable()) {
        report_unanswered("print dialog", request.title, {});
        return false;
    }
    QPrinter printer;
    printer.setDocName(q(request.title));
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // A cancelled print dialog prints nothing and answers false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    QTextDocument document;
    // The text's bytes are read as Latin-1.
    document.setPlainText(QString::fromLatin1(request.text.data(), qsizetype(request.text.size())));
    document.print(&printer);
    // False when the printer ended in its error state after printing.
    return printer.printerState() != QPrinter::Error;
}

} // namespace platform
