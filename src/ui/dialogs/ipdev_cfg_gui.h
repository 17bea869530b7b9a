#pragma once
// The entry dialog of the network board's device lists: one panel per kind
// of entry (server, SCTE-18 recipient, overlay device, SNMP destination, IP
// switch), and the sub-panels of the same dialog that some of them open (the
// location selection, the SCTE-18 exceptions and private descriptors). A list
// page shows a panel from its working entry, the exchange waits for Accept or
// Cancel, asks the panel's check and takes the entry back. The dialog lives
// for the whole run and is only shown and hidden.

#include "config/dvs168_config.h"
#include "config/ipdev_config.h"
#include "config/lumen_config.h"
#include "config/scte18_config.h"
#include "config/snmp_config.h"
#include "ui/dialogs/scte18_entry_lists.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

namespace ipdev_gui {

enum class Panel { server, scte18, overlay, snmp, ip_switch, locations, exceptions, descriptors };

// The titles the dialog sets itself.
inline constexpr char kServerTitle[] = "DNCS / Evertz / Middleware Server Settings";
inline constexpr char kSwitchTitle[] = "IP Switch Device Settings";
inline constexpr char kTooManyLocations[] =
    "Cannot add Location/User\nThe maximum number of locations/users has been reached";
inline constexpr char kVendorTypeRefused[] =
    "Cannot select a Vecima descriptor\n\nIf using a Vecima descriptor, no other descriptors are allowed\nYou must "
    "remove all other descriptors before selcting Vecima";
inline constexpr int kMaxLocations = 32;

using Codes = std::array<uint32_t, kMaxLocations>;

// The code of a selection item: the number of the five characters before its last.
uint32_t item_code(const QString& text);
// Loads a selection list: the county items, then "User: " + each user item, and
// an item of its own for a code that none of them names. All locations (a
// count of 1 or more with the first code 0) tick `all` and grey the list.
void fill_location_list(QListWidget& list, QCheckBox& all, uint32_t count, const Codes& codes,
                        const QStringList& counties, const QStringList& users);
// The ticked items' codes in list order (at most 32), the rest all-ones and a
// first code of 0; returns the count, 1 for "all".
uint32_t read_location_list(const QListWidget& list, const QCheckBox& all, Codes& codes);

} // namespace ipdev_gui

class Twnd_ipdev_cfg_gui : public QDialog {
    Q_OBJECT

public:
    using Panel = ipdev_gui::Panel;

    explicit Twnd_ipdev_cfg_gui(QWidget* parent = nullptr);
    void FormCreate();

    // Servers.
    void show_dvs168_entry(const tDvs168Entry& entry, const QStringList& counties, const QStringList& users);
    bool check_dvs168_entry(int slot, const tDvs168List& list) const;
    tDvs168Entry store_dvs168_entry() const;
    void change_eac_protocol_type();

    // SCTE-18 recipients; `group` above 0: the settings of a whole group are edited.
    void show_scte18_entry(const tScte18Entry& entry, const QStringList& counties, const std::string& title,
                           int group, const QStringList& users);
    bool check_scte18_entry(int slot, const tScte18List& list) const;
    tScte18Entry store_scte18_entry() const;
    void change_scte18_transport();

    // Overlay devices.
    void show_overlay_entry(const tLumenDevice& device, const QStringList& counties, const std::string& title,
                            const QStringList& users);
    bool check_overlay_entry(int slot, const tLumenConfig& rec) const;
    tLumenDevice store_overlay_entry() const;

    // SNMP destinations.
    void show_snmp_entry(const tSnmpDestination& dest, const std::string& title);
    bool check_snmp_entry(int slot, const tSnmpConfig& rec) const;
    tSnmpDestination store_snmp_entry() const;

    // IP switches.
    void show_ipswitch_entry(const tIpDevEntry& entry, const QStringList& counties, const QStringList& users);
    bool check_ipswitch_entry(int slot, const tIpDevList& list) const;
    tIpDevEntry store_ipswitch_entry() const;

    // 0 while the panel waits, 1 accepted, -1 cancelled.
    int accept_tag(Panel entry_panel) const { return tags_[size_t(entry_panel)]; }
    Panel shown_panel() const;
    // The caller is done with the entry: back to the entry panel, hidden.
    void hide_panels();

    scte18_lists::Exceptions& exceptions() { return exceptions_; }
    scte18_lists::Descriptors& descriptors() { return descriptors_; }

    // The sub-panels (handlers of their buttons, reachable for tests).
    void click_show_fips_selection();
    void click_view_exceptions();
    void fill_exception_list();
    void click_scte18_descriptors();
    void click_scte18_descriptor_accept();
    void change_scte18_descriptor_type();
    void fill_descriptor_types();

private:
    template <class W>
    W* w(const char* name) const
    {
        return findChild<W*>(QString::fromLatin1(name));
    }

    QWidget* build_server_panel();
    QWidget* build_scte18_panel();
    QWidget* build_overlay_panel();
    QWidget* build_snmp_panel();
    QWidget* build_switch_panel();
    QWidget* build_location_panel();
    QWidget* build_exceptions_panel();
    QWidget* build_descriptor_panel();
    QWidget* build_descriptor_groups(QWidget* parent);

    void show_panel(Panel panel, const std::string& title);
    void switch_to(Panel panel);
    void connect_prompt(const char* accept, const char* cancel, Panel panel);
    void click_select_fips_code(QListWidget& list, QListWidgetItem* changed);
    // The locations of the entry panel now shown.
    uint32_t read_locations(ipdev_gui::Codes& codes) const;

    // Exceptions panel.
    void click_selected_exceptions_list();
    void click_exception_reference();
    void click_add_exception(bool modify);
    void click_delete_exception();
    // Descriptor editor.
    void click_scte18_descriptor_combo();
    void fill_inband_exceptions(int highlight);
    void fill_nds_exceptions(int highlight);
    void click_add_inband_exception(bool update);
    void click_add_nds_exception(bool update);
    void show_descriptor_values(const scte18_lists::DescriptorValues& v);
    scte18_lists::DescriptorValues descriptor_values() const;

    QStackedWidget* stack_ = nullptr;
    std::array<QWidget*, 8> panels_{};
    std::array<int, 5> tags_{};
    Panel entry_panel_ = Panel::server;
    QStringList counties_, users_;

    tDvs168Entry server_{};
    tScte18Entry scte18_{};
    tLumenDevice overlay_{};
    tSnmpDestination snmp_{};
    std::array<bool, 4> snmp_boxes_{}; // the trap boxes as shown
    tIpDevEntry switch_{};
    int group_ = 0;
    scte18_lists::Exceptions exceptions_;
    scte18_lists::Descriptors descriptors_;
};
