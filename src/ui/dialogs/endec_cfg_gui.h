#pragma once
// The encoder/decoder entry dialog: one panel per kind of entry that the
// Events, Counties and Users pages edit (an event's settings, a user account,
// the counties to add, a county's subdivisions and routing zones). A page
// fills a panel through its show routine, runs the entry exchange over the
// dialog, and reads the panel back through its store routine. Accept buttons
// accept the dialog, cancel buttons reject it.

#include "config/county_config.h"
#include "config/device_config.h"
#include "config/eas_config.h"
#include "config/user_config.h"

#include <QDialog>
#include <QStringList>


class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class Twnd_endec_cfg_gui final : public QDialog {
    Q_OBJECT

public:
    explicit Twnd_endec_cfg_gui(QWidget* parent);
    ~Twnd_endec_cfg_gui() override;

    void FormCreate();

    // ---- event settings ----
    // index 0..61 in the event table.
    void show_event_entry(int index, const tEventEntry& entry);
    void store_event_entry(tEventEntry& entry) const;
    void click_custom_event();

    // ---- user account ----
    // `counties`: the sorted county list of the Counties page.
    void show_user_entry(const tUserEntry& entry, const QStringList& counties, bool show_secrets, bool administrator);
    // What was typed can be taken into entry `edited` (-1: a new user) of the table.
    bool check_user_entry(const tUserTable& table, int last, int edited) const;
    // `start`: the stored entry of a change, or the new entry of an add.
    tUserEntry store_user_entry(bool administrator, const tUserEntry& start) const;

    // ---- counties to add ----
    // `count`: the counties the table holds; the additions go into `table`.
    void show_add_county(tCountyTable& table, int count);
    void click_select_state();
    // 1 when the table changed (the dialog accepts), -1 otherwise (it rejects).
    int click_add_county();

    // ---- a county's subdivisions and zones ----
    void show_county_zones(const tCountyEntry& entry, const tDeviceConfig& device);
    void store_county_zones(tCountyEntry& entry) const;

    // ---- the station ID panel, which nothing opens ----
    void change_station_msg_mode();

    // Hides every panel and the dialog.
    void hide_panels();
    // The panel of that name (tests and screenshots).
    QWidget* panel(const char* name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `plain_accept`: the accept button accepts the dialog (else its handler decides).
    QWidget* new_panel(const char* name, const char* accept, const char* cancel, bool plain_accept = true);
    // The layout of a panel's own widgets, above its buttons.
    static QVBoxLayout* panel_body(QWidget* panel, int stretch = 0);
    void build_event_panel();
    void build_user_panel();
    void build_add_county_panel();
    void build_location_panel();
    // The add-county accept: the dialog accepts when the table changed, else rejects.
    void finish_add_county();
    void build_unopened_panels();
    void build_station_panel(QWidget* panel);
    // Only `shown` stays visible; the dialog takes the size of `bevel`.
    void show_panel(QWidget* shown, const QFrame* bevel, int extra_height = 0);

    QFrame* bevel_default_win_size = nullptr;
    QFrame* bevel_big_win_size = nullptr;

    QWidget* panel_event_config = nullptr;
    QLabel* label_event_title = nullptr;
    QCheckBox* cb_enable_event = nullptr;
    QSpinBox* spin_event_priority = nullptr;
    QComboBox* combo_alert_type = nullptr;
    QLabel* label_display_mode = nullptr;
    QComboBox* combo_display_mode = nullptr;
    QLabel* label_event_text = nullptr;
    QPlainTextEdit* memo_event_text = nullptr;
    QCheckBox* cb_custom_event = nullptr;
    QLineEdit* edit_custom_event = nullptr;

    QWidget* panel_user_config = nullptr;
    QLineEdit* edit_user_name = nullptr;
    QLineEdit* edit_user_pin = nullptr;
    QLineEdit* edit_user_pin_confirm = nullptr;
    QLineEdit* edit_user_password = nullptr;
    QLineEdit* edit_user_password_confirm = nullptr;
    QListWidget* cblist_user_access = nullptr;
    QListWidget* cblist_user_ports = nullptr;
    QComboBox* combo_user_county[3] = {};
    QSpinBox* spin_user_priority = nullptr;

    QWidget* panel_add_county = nullptr;
    QComboBox* combo_state = nullptr;
    QListWidget* list_state_fips = nullptr;
    QPlainTextEdit* memo_long_fips_name = nullptr;
    int state_row_ = -1;          // the chosen state's first county row (combo_state.Tag)
    int county_count_ = 0;        // the table's counties (list_state_fips.Tag)
    tCountyTable* add_table_ = nullptr;

    QWidget* panel_location_config = nullptr;
    QListWidget* cb_list_subdivision = nullptr;
    QLabel* label_zones = nullptr;
    QListWidget* cb_list_zones = nullptr;
    QLabel* label_hubs = nullptr;
    QComboBox* combo_hubs = nullptr;

    QWidget* panel_county_config = nullptr;
    QWidget* panel_endec_sites_config = nullptr;
    QWidget* panel_station_msg_gui = nullptr;
    QWidget* panel_event_settings = nullptr;
    QCheckBox* cb_custom_event2 = nullptr;
    QLineEdit* edit_custom_event2 = nullptr;
    QComboBox* combo_station_msg_mode = nullptr;
    QLabel* label_station_msg_mode = nullptr;
    QLabel* label_station_msg_text = nullptr;
    QPlainTextEdit* memo_station_msg = nullptr;
    QSpinBox* spin_cg_line = nullptr;
    QComboBox* combo_cg_justify = nullptr;
    QSpinBox* spin_cg_dur = nullptr;

    QList<QWidget*> panels_;
};
