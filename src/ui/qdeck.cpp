#include "ui/qdeck.h"

#include <QTabWidget>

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

} // namespace

TQuorDeckWnd::TQuorDeckWnd(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TQuorDeckWnd"));
    setWindowTitle(QString::fromLatin1(qdeck::window_caption));

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    for (const PageSpec& page : main_pages) {
        auto* w = new QWidget(pgcMain);
        w->setObjectName(QString::fromLatin1(page.object_name));
        pgcMain->addTab(w, QString::fromLatin1(page.caption));
        this->*page.member = w;
    }
    pgcMain->setCurrentIndex(0);
    setCentralWidget(pgcMain);
}
