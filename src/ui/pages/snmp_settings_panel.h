#pragma once
// The Management tab's own settings: what the SNMP agent may do, and whether
// the network board keeps alert files for FTP. The trap destinations are a
// list page of their own beside it.

#include "ui/pages/page_context.h"

#include <QGroupBox>

namespace qdeck {

class SnmpSettingsPanel final : public QGroupBox {
    Q_OBJECT

public:
    SnmpSettingsPanel(const PageContext& context, QWidget* parent);

    void show_snmp_cfg();
    void get_snmp_cfg_gui();
    void click_snmp_gui();

    void show_ftp_alert_files();
    void get_ftp_alert_files_gui();

private:
    const PageContext ctx_;
};

} // namespace qdeck
