#pragma once
// The main window: the current site's configuration on the tabbed pages of
// `pgcMain`.

#include <QMainWindow>

class QTabWidget;

namespace qdeck {
inline constexpr const char* application_title = "QuorDECK Management Tool";
inline constexpr const char* window_caption = "Corvantix QuorDECK Configuration Program Version 8.09";
} // namespace qdeck

class TQuorDeckWnd : public QMainWindow {
    Q_OBJECT

public:
    explicit TQuorDeckWnd(QWidget* parent = nullptr);

    QTabWidget* pgcMain = nullptr;
    QWidget* tab_main = nullptr;
    QWidget* tab_general = nullptr;
    QWidget* tab_network = nullptr;
    QWidget* tab_county_cfg = nullptr;
    QWidget* tab_eas_cfg = nullptr;
    QWidget* tab_radio_cfg = nullptr;
    QWidget* tab_audio_cfg = nullptr;
    QWidget* tab_user_cfg = nullptr;
    QWidget* tab_ip_devices = nullptr;
    QWidget* tab_snmp_cfg = nullptr;
    QWidget* tab_logs = nullptr;
    QWidget* tab_utilities = nullptr;
    QWidget* tab_debug = nullptr;
};
