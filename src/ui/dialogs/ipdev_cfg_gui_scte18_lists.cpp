// The views of the SCTE-18 recipient's exception list and private
// descriptors: panels of the entry dialog over its working copies.
#include "ui/dialogs/ipdev_cfg_gui.h"
#include "ui/dialogs/ipdev_cfg_gui_widgets.h"

#include "platform/prompts.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace ipdev_gui;
using binding::latin1;
using binding::make;
using scte18_lists::DescriptorRefusal;

namespace {

// Runs the two sub-panels of the SCTE-18 entry dialog: an exception-channel list and an editor for
// one private descriptor. Both work on the copies in exceptions_ and descriptors_, never on widget
// contents alone. After each change to a copy, the matching list is rebuilt from that copy's lines
// by fill_lines, with the wanted row highlighted. The descriptor editor shows one of four group
// boxes chosen by the type combo, and its in-band and NDS groups edit a draft set up by
// prepare_draft. Refusals from the copies become messages, and OK returns to the recipient panel.
const char* const kDescriptorTypes[] = {
    "None, do not include (or remove existing) descriptor",
    "Custom, private descriptor bytes entered as hexadecimal digits",
    "In-Band, details channel and exception channels",
    "NDS, details channel and exception channels",
    "VCOM, Vecima Audio and Force-tune descriptors",
};
// There is one group box for each type from 1 to 4, so type t shows kDescriptorGroups[t - 1] and
// type 0 shows none; this order must follow kDescriptorTypes.
const char* const kDescriptorGroups[] = {"grp_custom_descriptor", "grp_inband_descriptor", "grp_nds_descriptor",
                                         "grp_vecima_descriptor"};
// The NDS details channel and audio values, in the descriptor's order.
const char* const kNdsSpins[] = {"spin_nds_details_network", "spin_nds_details_transport", "spin_nds_details_service",
                                 "spin_nds_audio_network",   "spin_nds_audio_transport",   "spin_nds_audio_service"};
// These labels pair index for index with kNdsSpins.
const char* const kNdsLabels[] = {"Details Network ID", "Details Transport Stream ID", "Details Service ID",
                                  "Audio Network ID",   "Audio Transport Stream ID",   "Audio Service ID"};
// These spins hold the NDS exception being added or updated, in network, transport stream and
// service order.
const char* const kNdsItemSpins[] = {"spin_nds_exception_network", "spin_nds_exception_transport",
                                     "spin_nds_exception_service"};
// Upper bounds for the exception's first field: 1023 as an in-band major channel, 65535 as a
// source ID.
constexpr int kMaxMajor = 1023, kMaxSource = 65535;

void fill_lines(QListWidget& list, const std::vector<std::string>& lines, int highlight)
{
    // Blocking signals keeps clear() and setCurrentRow() from firing currentRowChanged. The
    // in-band and NDS lists are wired to functions that call fill_lines again, so without the
    // blocker the rebuild would re-enter itself.
    const QSignalBlocker quiet(&list);
    list.clear();
    for (const std::string& l : lines)
        list.addItem(latin1(l));
    if (list.count() > 0)
        list.setCurrentRow(highlight >= 0 && highlight < list.count() ? highlight : 0);
}

void tell(const char* text)
{
    // Null and empty texts are skipped, so callers can pass a refusal text without checking it.
    if (text && *text)
        platform::show_message(text);
}

QPushButton* button(QWidget* parent, QBoxLayout* row, const char* name, const char* caption)
{
    auto* b = make<QPushButton>(parent, name, QString::fromLatin1(caption));
    row->addWidget(b);
    return b;
}

} // namespace

// ---- exceptions ----

QWidget* Twnd_ipdev_cfg_gui::build_exceptions_panel()
{
    auto* panel = make<QWidget>(this, "panel_scte18_exceptions");
    auto* column = new QVBoxLayout(panel);
    column->addWidget(new QLabel(QStringLiteral("Exception Channels (not forced to tune)"), panel));
    auto* list = make<QListWidget>(panel, "list_selected_exceptions");
    column->addWidget(list, 1);
    auto* reference = make<QCheckBox>(panel, "cb_exception_reference", QStringLiteral("In-band reference"));
    // The panel starts in in-band mode, matching the Major Channel label and the 1023 maximum
    // given to the spin below.
    reference->setChecked(true);
    column->addWidget(reference);
    auto* form = new QFormLayout;
    form->addRow(make<QLabel>(panel, "lbl_exception_major", QStringLiteral("Major Channel")),
                 spin(panel, "spin_exception_major", 0, kMaxMajor, 0));
    form->addRow(make<QLabel>(panel, "lbl_exception_minor", QStringLiteral("Minor Channel")),
                 spin(panel, "spin_exception_minor", 0, kMaxMajor, 0));
    column->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* add = button(panel, row, "btn_exception_add", "ADD");
    auto* modify = button(panel, row, "btn_exception_change", "MODIFY");
    auto* remove = button(panel, row, "btn_exception_delete", "DELETE");
    row->addStretch(1);
    auto* ok = button(panel, row, "btn_exception_ok", "OK");
    column->addLayout(row);

    connect(list, &QListWidget::currentRowChanged, this, [this] { click_selected_exceptions_list(); });
    connect(reference, &QCheckBox::clicked, this, [this] { click_exception_reference(); });
    connect(add, &QPushButton::clicked, this, [this] { click_add_exception(false); });
    connect(modify, &QPushButton::clicked, this, [this] { click_add_exception(true); });
    connect(remove, &QPushButton::clicked, this, [this] { click_delete_exception(); });
    // OK only switches back, because each button press has already changed the working list.
    connect(ok, &QPushButton::clicked, this, [this] { switch_to(Panel::scte18); });
    return panel;
}

// The working list stays as edited since the entry was shown.
void Twnd_ipdev_cfg_gui::click_view_exceptions()
{
    // click_exception_reference brings the labels and the first field's maximum in line with the
    // checkbox before the panel is shown.
    fill_exception_list();
    click_exception_reference();
    switch_to(Panel::exceptions);
}

void Twnd_ipdev_cfg_gui::fill_exception_list()
{
    fill_lines(*w<QListWidget>("list_selected_exceptions"), exceptions_.lines(), exceptions_.selected());
    // The selection is read back from the widget, so an out-of-range selection becomes 0 and an
    // empty list becomes -1 in exceptions_ too. Signals were blocked during the fill, so the spins
    // are not refreshed here.
    exceptions_.select(w<QListWidget>("list_selected_exceptions")->currentRow());
}

void Twnd_ipdev_cfg_gui::click_selected_exceptions_list()
{
    exceptions_.select(w<QListWidget>("list_selected_exceptions")->currentRow());
    const int at = exceptions_.selected();
    if (at < 0)
        return;
    const tScte18Exception& e = exceptions_.item(at);
    // The mode must change before the values are set. Switching to source-ID mode first raises the
    // maximum to 65535, so a source ID of 2000 is not clamped to 1023.
    w<QCheckBox>("cb_exception_reference")->setChecked(e.kind == scte18_config::kExceptionInBand);
    click_exception_reference();
    w<QSpinBox>("spin_exception_major")->setValue(e.first);
    w<QSpinBox>("spin_exception_minor")->setValue(e.second);
}

void Twnd_ipdev_cfg_gui::click_exception_reference()
{
    const bool in_band = w<QCheckBox>("cb_exception_reference")->isChecked();
    w<QLabel>("lbl_exception_major")->setText(in_band ? QStringLiteral("Major Channel") : QStringLiteral("Source ID"));
    w<QLabel>("lbl_exception_minor")->setEnabled(in_band);
    w<QSpinBox>("spin_exception_minor")->setEnabled(in_band);
    // Lowering the maximum to 1023 pulls a larger value in the spin down to 1023, because QSpinBox
    // keeps its value inside its range.
    w<QSpinBox>("spin_exception_major")->setMaximum(in_band ? kMaxMajor : kMaxSource);
}

void Twnd_ipdev_cfg_gui::click_add_exception(bool modify)
{
    const tScte18Exception e = scte18_lists::Exceptions::make(
        w<QCheckBox>("cb_exception_reference")->isChecked(), uint16_t(w<QSpinBox>("spin_exception_major")->value()),
        uint16_t(w<QSpinBox>("spin_exception_minor")->value()));
    // For a negative row nothing on screen changes.
    const int row = modify ? exceptions_.modify(e) : exceptions_.add(e);
    if (row < 0)
        return;
    // Selecting the returned row first makes the refill highlight the item just added or changed.
    exceptions_.select(row);
    fill_exception_list();
}

void Twnd_ipdev_cfg_gui::click_delete_exception()
{
    // The working list decides what is selected after the removal, and the refill shows that
    // selection and reads it back.
    exceptions_.remove_selected();
    fill_exception_list();
}

// ---- descriptors ----

void Twnd_ipdev_cfg_gui::fill_descriptor_types()
{
    auto* combo = w<QComboBox>("combo_scte18_descriptor");
    combo->clear();
    for (const std::string& item : descriptors_.type_items())
        combo->addItem(latin1(item));
    // With more than one item the last one is selected; otherwise the first is.
    combo->setCurrentIndex(combo->count() > 1 ? combo->count() - 1 : 0);
}

void Twnd_ipdev_cfg_gui::click_scte18_descriptor_combo()
{
    auto* combo = w<QComboBox>("combo_scte18_descriptor");
    if (combo->currentIndex() != 0)
        return; // an existing descriptor is only selected; Edit opens it
    // When the item after the first reads "Vecima", opening from the first item is refused with
    // the vendor_only message and descriptors_.open is never reached.
    if (combo->count() > 1 && combo->itemText(1) == QStringLiteral("Vecima")) {
        tell(scte18_lists::refusal_text(DescriptorRefusal::vendor_only));
        return;
    }
    click_scte18_descriptors();
}

void Twnd_ipdev_cfg_gui::click_scte18_descriptors()
{
    // No selection (-1) opens index 0.
    const DescriptorRefusal refused =
        descriptors_.open(std::max(0, w<QComboBox>("combo_scte18_descriptor")->currentIndex()));
    if (refused != DescriptorRefusal::none) {
        tell(scte18_lists::refusal_text(refused));
        return;
    }
    const scte18_lists::DescriptorValues v = descriptors_.values();
    // The values go in before the type is set, because change_scte18_descriptor_type prepares the
    // draft for types 2 and 3 and refills those lists and their spins.
    show_descriptor_values(v);
    w<QComboBox>("combo_scte18_descriptor_type")->setCurrentIndex(v.type);
    change_scte18_descriptor_type();
    switch_to(Panel::descriptors);
}

void Twnd_ipdev_cfg_gui::show_descriptor_values(const scte18_lists::DescriptorValues& v)
{
    w<QPlainTextEdit>("memo_custom_scte18_descriptor")->setPlainText(latin1(v.custom_text));
    w<QCheckBox>("cb_inband_chan_descriptor")->setChecked(v.inband_details_used);
    w<QSpinBox>("spin_inband_rf_chan")->setValue(v.inband_rf);
    w<QSpinBox>("spin_inband_prog_num")->setValue(v.inband_program);
    // v.nds is indexed in kNdsSpins order, so its size must not exceed the six names.
    for (size_t i = 0; i < v.nds.size(); ++i)
        w<QSpinBox>(kNdsSpins[i])->setValue(v.nds[i]);
    // The per-item spins are zeroed here, and the two fills below reload them from row 0 of any
    // list that has rows.
    for (const char* name : {"spin_inband_exception_chan", "spin_inband_exception_program"})
        w<QSpinBox>(name)->setValue(0);
    for (const char* name : kNdsItemSpins)
        w<QSpinBox>(name)->setValue(0);
    show_address(*w<QLineEdit>("edit_vecima_igmp2"), v.igmp2);
    show_address(*w<QLineEdit>("edit_vecima_igmp3"), v.igmp3);
    w<QSpinBox>("spin_vecima_audio_pid")->setValue(v.vendor_pid);
    w<QSpinBox>("spin_vecima_eas_chan_port")->setValue(v.vendor_port);
    w<QSpinBox>("spin_vecima_gige_port")->setValue(v.vendor_gige);
    w<QSpinBox>("spin_vecima_program_num")->setValue(v.vendor_program);
    fill_inband_exceptions(0);
    fill_nds_exceptions(0);
}

scte18_lists::DescriptorValues Twnd_ipdev_cfg_gui::descriptor_values() const
{
    scte18_lists::DescriptorValues v;
    // No selection (-1) is read as type 0.
    v.type = std::max(0, w<QComboBox>("combo_scte18_descriptor_type")->currentIndex());
    v.custom_text = binding::to_latin1(w<QPlainTextEdit>("memo_custom_scte18_descriptor")->toPlainText());
    v.inband_details_used = w<QCheckBox>("cb_inband_chan_descriptor")->isChecked();
    v.inband_rf = uint16_t(w<QSpinBox>("spin_inband_rf_chan")->value());
    v.inband_program = uint16_t(w<QSpinBox>("spin_inband_prog_num")->value());
    for (size_t i = 0; i < v.nds.size(); ++i)
        v.nds[i] = uint16_t(w<QSpinBox>(kNdsSpins[i])->value());
    v.igmp2 = read_address(*w<QLineEdit>("edit_vecima_igmp2"));
    v.igmp3 = read_address(*w<QLineEdit>("edit_vecima_igmp3"));
    v.vendor_pid = uint16_t(w<QSpinBox>("spin_vecima_audio_pid")->value());
    v.vendor_port = uint16_t(w<QSpinBox>("spin_vecima_eas_chan_port")->value());
    v.vendor_gige = uint16_t(w<QSpinBox>("spin_vecima_gige_port")->value());
    v.vendor_program = uint16_t(w<QSpinBox>("spin_vecima_program_num")->value());
    return v;
}

void Twnd_ipdev_cfg_gui::change_scte18_descriptor_type()
{
    auto* type = w<QComboBox>("combo_scte18_descriptor_type");
    for (const char* g : kDescriptorGroups)
        w<QWidget>(g)->hide();
    // Type 4 is refused when descriptors_.vendor_allowed() returns false; the combo then drops
    // back to 0, so no group is shown.
    if (type->currentIndex() == 4 && !descriptors_.vendor_allowed()) {
        tell(kVendorTypeRefused);
        type->setCurrentIndex(0);
    }
    const int t = type->currentIndex();
    // Type t shows group t - 1, so t = 3 shows grp_nds_descriptor.
    if (t >= 1)
        w<QWidget>(kDescriptorGroups[t - 1])->show();
    if (t == 2 || t == 3) {
        // prepare_draft must run before the refill, because the list lines and the item values
        // both come from descriptors_.draft().
        descriptors_.prepare_draft(t);
        t == 2 ? fill_inband_exceptions(0) : fill_nds_exceptions(0);
    }
}

void Twnd_ipdev_cfg_gui::fill_inband_exceptions(int highlight)
{
    auto* list = w<QListWidget>("list_inband_exceptions");
    fill_lines(*list, descriptors_.inband_lines(), highlight);
    if (list->currentRow() < 0)
        return;
    // The spins show the draft item at the current row; with an empty list the return above leaves
    // them as they were.
    const auto e = scte18_config::inband_exception(descriptors_.draft(), list->currentRow());
    w<QSpinBox>("spin_inband_exception_chan")->setValue(e.rf_channel);
    w<QSpinBox>("spin_inband_exception_program")->setValue(e.program_number);
}

void Twnd_ipdev_cfg_gui::fill_nds_exceptions(int highlight)
{
    auto* list = w<QListWidget>("list_nds_exceptions");
    fill_lines(*list, descriptors_.nds_lines(), highlight);
    if (list->currentRow() < 0)
        return;
    const auto e = scte18_config::nds_exception(descriptors_.draft(), list->currentRow());
    const uint16_t values[] = {e.network_id, e.transport_stream_id, e.service_id};
    for (size_t i = 0; i < 3; ++i)
        w<QSpinBox>(kNdsItemSpins[i])->setValue(values[i]);
}

void Twnd_ipdev_cfg_gui::click_add_inband_exception(bool update)
{
    const scte18_config::InBandException item{uint16_t(w<QSpinBox>("spin_inband_exception_chan")->value()),
                                              uint16_t(w<QSpinBox>("spin_inband_exception_program")->value())};
    // put_inband takes the update flag and the current row, and returns a row to highlight plus a
    // refusal text that may be null.
    const auto out = descriptors_.put_inband(item, update, w<QListWidget>("list_inband_exceptions")->currentRow());
    tell(out.refusal);
    // A negative row leaves the list untouched.
    if (out.row >= 0)
        fill_inband_exceptions(out.row);
}

void Twnd_ipdev_cfg_gui::click_add_nds_exception(bool update)
{
    const scte18_config::NdsException item{uint16_t(w<QSpinBox>(kNdsItemSpins[0])->value()),
                                           uint16_t(w<QSpinBox>(kNdsItemSpins[1])->value()),
                                           uint16_t(w<QSpinBox>(kNdsItemSpins[2])->value())};
    const auto out = descriptors_.put_nds(item, update, w<QListWidget>("list_nds_exceptions")->currentRow());
    tell(out.refusal);
    if (out.row >= 0)
        fill_nds_exceptions(out.row);
}

void Twnd_ipdev_cfg_gui::click_scte18_descriptor_accept()
{
    scte18_lists::DescriptorValues v = descriptor_values();
    // Custom text of two or more characters is checked first. When mark_bad_characters marks
    // something in v.custom_text and returns true, the marked text is put back in the editor and
    // nothing is accepted.
    if (v.type == 1 && v.custom_text.size() >= 2 && scte18_lists::Descriptors::mark_bad_characters(v.custom_text)) {
        w<QPlainTextEdit>("memo_custom_scte18_descriptor")->setPlainText(latin1(v.custom_text));
        tell(scte18_lists::refusal_text(DescriptorRefusal::bad_characters));
        return;
    }
    const DescriptorRefusal refused = descriptors_.accept(v);
    // The message is shown whenever the refusal text is not empty.
    tell(scte18_lists::refusal_text(refused));
    if (refused == DescriptorRefusal::odd_digits || refused == DescriptorRefusal::custom_too_long)
        return; // the panel stays open with the text to correct
    // Every other outcome rebuilds the type combo from the updated working copy and returns to the
    // recipient panel.
    fill_descriptor_types();
    switch_to(Panel::scte18);
}

QWidget* Twnd_ipdev_cfg_gui::build_descriptor_panel()
{
    auto* panel = make<QWidget>(this, "panel_scte18_descriptors");
    auto* column = new QVBoxLayout(panel);
    auto* type = make<QComboBox>(panel, "combo_scte18_descriptor_type");
    // The item order fixes the type number: 0 none, 1 custom, 2 in-band, 3 NDS and 4 vendor.
    for (const char* t : kDescriptorTypes)
        type->addItem(QString::fromLatin1(t));
    auto* type_row = new QFormLayout;
    type_row->addRow(QStringLiteral("Descriptor Type"), type);
    column->addLayout(type_row);
    column->addWidget(build_descriptor_groups(panel), 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = button(panel, row, "btn_scte18_descriptor_ok", "OK");
    column->addLayout(row);
    connect(type, &QComboBox::activated, this,
            [this] { qdeck::guarded_call("descriptor type", [&] { change_scte18_descriptor_type(); }); });
    connect(ok, &QPushButton::clicked, this,
            [this] { qdeck::guarded_call("descriptor accept", [&] { click_scte18_descriptor_accept(); }); });
    return panel;
}

QWidget* Twnd_ipdev_cfg_gui::build_descriptor_groups(QWidget* parent)
{
    // The four group boxes stack in one column and start hidden, and change_scte18_descriptor_type
    // shows the one for the chosen type.
    auto* area = new QWidget(parent);
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);

    auto* custom = make<QGroupBox>(area, kDescriptorGroups[0], QStringLiteral("Custom Private Descriptor"));
    auto* custom_column = new QVBoxLayout(custom);
    custom_column->addWidget(new QLabel(QStringLiteral("Descriptor bytes as hexadecimal digits"), custom));
    custom_column->addWidget(make<QPlainTextEdit>(custom, "memo_custom_scte18_descriptor"));

    auto* inband = make<QGroupBox>(area, kDescriptorGroups[1], QStringLiteral("In-Band Descriptor"));
    auto* inband_form = new QFormLayout(inband);
    inband_form->addRow(make<QCheckBox>(inband, "cb_inband_chan_descriptor",
                                        QStringLiteral("Include the details channel descriptor")));
    inband_form->addRow(QStringLiteral("Details RF Channel"), spin(inband, "spin_inband_rf_chan", 0, 255, 0));
    inband_form->addRow(QStringLiteral("Details Program Number"), spin(inband, "spin_inband_prog_num", 0, 65535, 0));
    inband_form->addRow(QStringLiteral("Exception Channels"), make<QListWidget>(inband, "list_inband_exceptions"));
    inband_form->addRow(QStringLiteral("RF Channel"), spin(inband, "spin_inband_exception_chan", 0, 255, 0));
    inband_form->addRow(QStringLiteral("Program Number"),
                        spin(inband, "spin_inband_exception_program", 0, 65535, 0));
    auto* inband_buttons = new QHBoxLayout;
    auto* inband_add = button(inband, inband_buttons, "btn_add_inband_exception", "Add");
    auto* inband_update = button(inband, inband_buttons, "btn_update_inband_exception", "Update");
    auto* inband_delete = button(inband, inband_buttons, "btn_delete_inband_exception", "Delete");
    inband_form->addRow(inband_buttons);

    auto* nds = make<QGroupBox>(area, kDescriptorGroups[2], QStringLiteral("NDS Descriptor"));
    auto* nds_form = new QFormLayout(nds);
    for (size_t i = 0; i < std::size(kNdsSpins); ++i)
        nds_form->addRow(QString::fromLatin1(kNdsLabels[i]), spin(nds, kNdsSpins[i], 0, 65535, 0));
    nds_form->addRow(QStringLiteral("Exception Channels"), make<QListWidget>(nds, "list_nds_exceptions"));
    const char* const item_labels[] = {"Network ID", "Transport Stream ID", "Service ID"};
    for (size_t i = 0; i < 3; ++i)
        nds_form->addRow(QString::fromLatin1(item_labels[i]), spin(nds, kNdsItemSpins[i], 0, 65535, 0));
    auto* nds_buttons = new QHBoxLayout;
    auto* nds_add = button(nds, nds_buttons, "btn_add_nds_exception", "Add");
    auto* nds_update = button(nds, nds_buttons, "btn_update_nds_exception", "Update");
    auto* nds_delete = button(nds, nds_buttons, "btn_delete_nds_exception", "Delete");
    nds_form->addRow(nds_buttons);

    auto* vecima = make<QGroupBox>(area, kDescriptorGroups[3], QStringLiteral("Vecima Audio and Force-tune"));
    auto* vecima_form = new QFormLayout(vecima);
    vecima_form->addRow(QStringLiteral("IGMPv2 Group Address"), address_edit(vecima, "edit_vecima_igmp2"));
    vecima_form->addRow(QStringLiteral("IGMPv3 Group Source Address"), address_edit(vecima, "edit_vecima_igmp3"));
    vecima_form->addRow(QStringLiteral("EAS Audio Stream PID"), spin(vecima, "spin_vecima_audio_pid", 16, 8190, 16));
    vecima_form->addRow(QStringLiteral("EAS Channel UDP Port"),
                        spin(vecima, "spin_vecima_eas_chan_port", 256, 65535, 256));
    vecima_form->addRow(QStringLiteral("Physical GigE Port"), spin(vecima, "spin_vecima_gige_port", 1, 2, 1));
    vecima_form->addRow(QStringLiteral("Details Channel Program Number"),
                        spin(vecima, "spin_vecima_program_num", 1, 65535, 1));

    for (QGroupBox* g : {custom, inband, nds, vecima}) {
        stack->addWidget(g);
        g->hide();
    }
    stack->addStretch(1);

    // Both lists are looked up once here so the delete handlers below can capture them.
    auto* inband_list = w<QListWidget>("list_inband_exceptions");
    auto* nds_list = w<QListWidget>("list_nds_exceptions");
    // A row change rebuilds the list with that row highlighted and loads its values into the
    // spins; fill_lines blocks signals, so this cannot loop.
    connect(inband_list, &QListWidget::currentRowChanged, this, [this](int row) { fill_inband_exceptions(row); });
    connect(nds_list, &QListWidget::currentRowChanged, this, [this](int row) { fill_nds_exceptions(row); });
    connect(inband_add, &QPushButton::clicked, this, [this] { click_add_inband_exception(false); });
    connect(inband_update, &QPushButton::clicked, this, [this] { click_add_inband_exception(true); });
    // Removal uses the row from before the refill, and fill_lines then clamps it. Deleting row 2
    // of three leaves two rows, so row 2 is out of range and row 0 is highlighted.
    connect(inband_delete, &QPushButton::clicked, this, [this, inband_list] {
        descriptors_.remove_inband(inband_list->currentRow());
        fill_inband_exceptions(inband_list->currentRow());
    });
    connect(nds_add, &QPushButton::clicked, this, [this] { click_add_nds_exception(false); });
    connect(nds_update, &QPushButton::clicked, this, [this] { click_add_nds_exception(true); });
    connect(nds_delete, &QPushButton::clicked, this, [this, nds_list] {
        descriptors_.remove_nds(nds_list->currentRow());
        fill_nds_exceptions(nds_list->currentRow());
    });
    return area;
}
