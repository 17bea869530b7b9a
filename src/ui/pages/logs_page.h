#pragma once
// The Logs tab: the end of the site's device log, or of its communication log
// in debug mode, shown while the page is in front.

#include "ui/pages/page.h"

class QCheckBox;
class QPlainTextEdit;

namespace qdeck {

class LogsPage final : public Page {
    Q_OBJECT

public:
    LogsPage(const PageContext& context, QWidget* parent);

    void show_debug_widgets(bool shown) override;
    void page_changed(bool current) override;
    void show_log_file();

private:
    QCheckBox* cbShowRXLog = nullptr;
    QPlainTextEdit* memo_eas_log = nullptr;
};

} // namespace qdeck
