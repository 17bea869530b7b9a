// The SCTE-18 recipient panel.
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/dialogs/ipdev_cfg_gui_widgets.h"

#include "config/record_text.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

using namespace ipdev_gui;
using binding::latin1;
using binding::make;

namespace {

// Builds the SCTE-18 recipient panel and moves one tScte18Entry between it and the dialog.
// show_scte18_entry keeps the entry in scte18_, loads its exception and descriptor lists into
// exceptions_ and descriptors_, and fills the widgets. store_scte18_entry starts from scte18_,
// reads the widgets back, and has both working lists write into the result. The transport combo
// decides, through change_scte18_transport, which of the PID, packet-size and discontinuity
// controls apply. check_scte18_entry tests the typed address and port before storing.
const char* const kTransports[] = {"UDP MPEG Packets", "TCP Raw MPEG Table", "DOCSIS Set-top Gateway"};
// The packet-size spin's range; the spin also starts at the upper bound.
constexpr int kMinPacket = 260, kMaxPacket = 1500;

struct OptionBox {
    const char* name;
    const char* caption;
    // Each option is one byte in the entry; storing writes 1 or 0, and showing treats any nonzero
    // byte as checked.
    uint8_t tScte18Entry::*field;
};
const OptionBox kOptionBoxes[] = {
    {"cb_scte18_send_twice", "Send message twice", &tScte18Entry::send_twice},
    {"cb_scte18_no_text", "Exclude crawl text", &tScte18Entry::exclude_crawl_text},
    {"cb_scte18_no_start_time", "Exclude Event start time", &tScte18Entry::exclude_start_time},
    {"cb_scte18_use_audio_dur", "Determine duration from the audio", &tScte18Entry::audio_duration},
    {"cb_scte18_use_discontinuity", "Use Discontinuity Indicator", &tScte18Entry::discontinuity},
};

// The spin boxes over plain 16-bit fields.
struct ValueSpin {
    const char* name;
    const char* label;
    // Each of these fields gets a spin over 0 to 65535, which covers the whole 16-bit range.
    uint16_t tScte18Entry::*field;
};
const ValueSpin kValueSpins[] = {
    {"spin_scte18_oob_source", "Details Source ID", &tScte18Entry::details_source_id},
    {"spin_scte18_oob_audio", "Audio Source ID", &tScte18Entry::audio_source_id},
    {"spin_scte18_major_chan", "Major Channel", &tScte18Entry::details_major},
    {"spin_scte18_minor_chan", "Minor Channel", &tScte18Entry::details_minor},
};

} // namespace

QWidget* Twnd_ipdev_cfg_gui::build_scte18_panel()
{
    auto* panel = make<QWidget>(this, "panel_scte18_config");
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Friendly Name"), text_edit(panel, "edit_scte18_name", kNameLength));
    left->addRow(QStringLiteral("Group"), spin(panel, "spin_scte18_group", 0, 31, 0));
    auto* transport = make<QComboBox>(panel, "combo_scte18_transport");
    for (const char* t : kTransports)
        transport->addItem(QString::fromLatin1(t));
    left->addRow(QStringLiteral("Transport"), transport);
    left->addRow(QStringLiteral("IP Address"), address_edit(panel, "edit_scte18_ip"));
    left->addRow(QStringLiteral("Port"), spin(panel, "spin_scte18_port", 1, 65535, 5050));
    // The PID is typed as up to four hex digits and starts as 1FFC; store_scte18_entry parses it
    // in base 16.
    auto* pid = make<QLineEdit>(panel, "edit_scte18_pid", QStringLiteral("1FFC"));
    pid->setMaxLength(4);
    pid->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), pid));
    auto* pid_row = new QHBoxLayout;
    pid_row->addWidget(pid);
    // The packet-size spin shares the PID row, and change_scte18_transport shows at most one of
    // the two and relabels the row to suit.
    pid_row->addWidget(spin(panel, "spin_scte18_mtu", kMinPacket, kMaxPacket, kMaxPacket));
    left->addRow(make<QLabel>(panel, "lbl_scte18_pid", QStringLiteral("PID")), pid_row);
    left->addRow(QStringLiteral("Repeat Rate (seconds, 0 = no repeats)"), spin(panel, "spin_scte18_repeats", 0, 60, 0));
    left->addRow(QStringLiteral("Repeats of a New Message"), spin(panel, "spin_startup_repeat", 0, 7, 1));
    for (const ValueSpin& v : kValueSpins)
        left->addRow(QString::fromLatin1(v.label), spin(panel, v.name, 0, 65535, 0));

    auto* right = new QVBoxLayout;
    for (const OptionBox& b : kOptionBoxes)
        right->addWidget(make<QCheckBox>(panel, b.name, QString::fromLatin1(b.caption)));
    right->addWidget(make<QCheckBox>(panel, "cb_scte18_disable_abort", QStringLiteral("Disable Abort Messages")));
    auto* exceptions = make<QPushButton>(panel, "btn_scte18_exceptions", QStringLiteral("Exceptions"));
    right->addWidget(exceptions);
    auto* descriptor_row = new QHBoxLayout;
    auto* descriptor = make<QComboBox>(panel, "combo_scte18_descriptor");
    auto* edit_descriptor = make<QPushButton>(panel, "btn_scte18_descriptors", QStringLiteral("Edit"));
    descriptor_row->addWidget(descriptor, 1);
    descriptor_row->addWidget(edit_descriptor);
    right->addWidget(new QLabel(QStringLiteral("Private Descriptors"), panel));
    right->addLayout(descriptor_row);
    right->addStretch(1);

    auto* columns = new QHBoxLayout;
    // The fields column gets three parts of the width and the options column two.
    columns->addLayout(left, 3);
    columns->addSpacing(12);
    columns->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    auto* locations = make<QPushButton>(panel, "btn_scte18_fips", QStringLiteral("Locations"));
    buttons->addWidget(locations);
    buttons->addStretch(1);
    buttons->addWidget(make<QPushButton>(panel, "btn_scte18_accept", QStringLiteral("Accept")));
    buttons->addWidget(make<QPushButton>(panel, "btn_scte18_cancel", QStringLiteral("Cancel")));
    auto* column = new QVBoxLayout(panel);
    column->addLayout(columns);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(locations, &QPushButton::clicked, this, [this] { click_show_fips_selection(); });
    connect(exceptions, &QPushButton::clicked, this, [this] { click_view_exceptions(); });
    // The remaining handlers run inside qdeck::guarded_call, each under its own label.
    connect(transport, &QComboBox::activated, this,
            [this] { qdeck::guarded_call("transport", [&] { change_scte18_transport(); }); });
    connect(descriptor, &QComboBox::activated, this,
            [this] { qdeck::guarded_call("descriptor list", [&] { click_scte18_descriptor_combo(); }); });
    connect(edit_descriptor, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("descriptor edit", [&] { click_scte18_descriptors(); }); });
    return panel;
}

void Twnd_ipdev_cfg_gui::change_scte18_transport()
{
    // Index 0, or -1 when nothing is selected, shows the PID. Index 1 hides the label and both
    // editors. Index 2 shows the packet-size spin with the label MTU.
    const int transport = w<QComboBox>("combo_scte18_transport")->currentIndex();
    auto* discontinuity = w<QCheckBox>("cb_scte18_use_discontinuity");
    discontinuity->setEnabled(transport <= 0);
    // The discontinuity option applies only to index 0, so for other transports it is cleared as
    // well as disabled, and storing then writes 0 for it.
    if (transport > 0)
        discontinuity->setChecked(false);
    w<QLineEdit>("edit_scte18_pid")->setVisible(transport <= 0);
    w<QSpinBox>("spin_scte18_mtu")->setVisible(transport == 2);
    auto* label = w<QLabel>("lbl_scte18_pid");
    label->setVisible(transport != 1);
    label->setText(transport == 2 ? QStringLiteral("MTU") : QStringLiteral("PID"));
}

void Twnd_ipdev_cfg_gui::show_scte18_entry(const tScte18Entry& entry, const QStringList& counties,
                                           const std::string& title, int group, const QStringList& users)
{
    scte18_ = entry;
    counties_ = counties;
    users_ = users;
    group_ = group;
    // An out-of-range transport falls back to the first item. The controls are set for the
    // transport before the option boxes are loaded below, and that order matters.
    w<QComboBox>("combo_scte18_transport")->setCurrentIndex(entry.transport <= 2 ? entry.transport : 0);
    change_scte18_transport();
    w<QLineEdit>("edit_scte18_name")->setText(latin1(record_text::peek(entry.name)));
    w<QSpinBox>("spin_scte18_group")->setValue(entry.group);
    show_address(*w<QLineEdit>("edit_scte18_ip"), entry.address);
    w<QSpinBox>("spin_scte18_port")->setValue(entry.port);
    // The PID is shown as upper-case hex without leading zeros, so 255 appears as "FF".
    w<QLineEdit>("edit_scte18_pid")->setText(QString::number(entry.pid, 16).toUpper());
    w<QSpinBox>("spin_scte18_mtu")->setValue(entry.packet_size);
    w<QSpinBox>("spin_scte18_repeats")->setValue(entry.repeat_rate);
    w<QSpinBox>("spin_startup_repeat")->setValue(entry.initial_repeats);
    for (const ValueSpin& v : kValueSpins)
        w<QSpinBox>(v.name)->setValue(entry.*v.field);
    // A box that change_scte18_transport disabled keeps its cleared state instead of taking the
    // entry's value, which is why the transport is applied first.
    for (const OptionBox& b : kOptionBoxes)
        if (auto* box = w<QCheckBox>(b.name); box->isEnabled())
            box->setChecked(entry.*b.field != 0);
    w<QCheckBox>("cb_scte18_disable_abort")->setChecked(entry.flags & scte18_config::kFlagDisableAbort);
    Codes codes{};
    std::memcpy(codes.data(), entry.locations, sizeof codes);
    fill_location_list(*w<QListWidget>("list_selected_fips"), *w<QCheckBox>("cb_all_fips"), entry.location_count,
                       codes, counties_, users_);
    // These give exceptions_ and descriptors_ working copies of the entry's lists; the exception
    // and descriptor panels edit those copies until store_scte18_entry writes them into the
    // result.
    exceptions_.load(entry);
    descriptors_.load(entry);
    fill_descriptor_types();
    // The group argument decides this, not entry.group. A group above 0 locks the name, address,
    // port, group and locations controls, so storing reads back the loaded values for them.
    const bool single = group <= 0;
    for (const char* name : {"edit_scte18_name", "edit_scte18_ip", "spin_scte18_port", "spin_scte18_group",
                             "btn_scte18_fips"})
        w<QWidget>(name)->setEnabled(single);
    show_panel(Panel::scte18, title);
}

bool Twnd_ipdev_cfg_gui::check_scte18_entry(int slot, const tScte18List& list) const
{
    const uint32_t address = read_address(*w<QLineEdit>("edit_scte18_ip"));
    const auto port = uint16_t(w<QSpinBox>("spin_scte18_port")->value());
    // Here a clash means the same address and the same port; a negative result means no clash was
    // found.
    return list_rules::valid_address(address) && scte18_config::find_duplicate_address(list, slot, address, port) < 0;
}

tScte18Entry Twnd_ipdev_cfg_gui::store_scte18_entry() const
{
    tScte18Entry e = scte18_;
    e.address = read_address(*w<QLineEdit>("edit_scte18_ip"));
    e.port = uint16_t(w<QSpinBox>("spin_scte18_port")->value());
    // Text that does not parse as hex, including an empty edit, gives 0 from QString::toUInt.
    e.pid = uint16_t(w<QLineEdit>("edit_scte18_pid")->text().toUInt(nullptr, 16));
    e.packet_size = uint16_t(w<QSpinBox>("spin_scte18_mtu")->value());
    e.group = uint8_t(w<QSpinBox>("spin_scte18_group")->value());
    record_text::set(e.name, text_of(*w<QLineEdit>("edit_scte18_name")));
    // No selection (-1) is stored as transport 0.
    e.transport = uint8_t(std::max(0, w<QComboBox>("combo_scte18_transport")->currentIndex()));
    e.repeat_rate = uint8_t(w<QSpinBox>("spin_scte18_repeats")->value());
    e.initial_repeats = uint8_t(w<QSpinBox>("spin_startup_repeat")->value());
    for (const ValueSpin& v : kValueSpins)
        e.*v.field = uint16_t(w<QSpinBox>(v.name)->value());
    for (const OptionBox& b : kOptionBoxes)
        e.*b.field = w<QCheckBox>(b.name)->isChecked() ? 1 : 0;
    // The bit operations are done in int, so the result is narrowed back to the byte-wide flags;
    // only the abort bit changes.
    e.flags = uint8_t(w<QCheckBox>("cb_scte18_disable_abort")->isChecked() ? e.flags | scte18_config::kFlagDisableAbort
                                                                         : e.flags & ~scte18_config::kFlagDisableAbort);
    Codes codes{};
    uint32_t count = read_locations(codes);
    // An empty selection is stored as a single code of 0.
    if (count == 0) {
        count = 1;
        codes[0] = 0;
    }
    e.location_count = uint8_t(count);
    std::memcpy(e.locations, codes.data(), sizeof codes);
    exceptions_.store(e);
    descriptors_.store(e);
    return e;
}
