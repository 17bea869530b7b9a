#pragma once
// The Logs tab: the site's device log, or its communication log in debug
// mode, shown whole while the page is in front; the device log's download
// and erase, and the shown file's word wrap, print, save and clear.

#include "ui/pages/page.h"

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace qdeck {
class LogFill;
}

namespace qdeck {

class LogsPage final : public Page {
    Q_OBJECT

public:
    LogsPage(const PageContext& context, QWidget* parent);

    void show_debug_widgets(bool shown) override;
    void page_changed(bool current) override;
    void show_log_file();

    void click_get_log();
    void btnEraseLogClick();
    void cbShowRXLogClick();
    // The file tools, told apart by the sender.
    void btnLogTools(QObject* sender);

private:
    bool showing_receive_log() const;
    const std::string& shown_file() const;
    void print_log();
    void save_log();
    void clear_log();

    QCheckBox* cbShowRXLog = nullptr;
    QPlainTextEdit* memo_eas_log = nullptr;
    QButtonGroup* radbtn_log_filter = nullptr;
    QPushButton* btn_get_log = nullptr;
    QPushButton* btnEraseLog = nullptr;
    QPushButton* btnPrintLog = nullptr;
    QPushButton* btnSaveLog = nullptr;
    QPushButton* btnClearLog = nullptr;
    QCheckBox* cbWordWrapEAS = nullptr;
    LogFill* fill_ = nullptr;
};

} // namespace qdeck
