/*
 * Builds the advanced firmware group box and turns its controls into a FirmwareChoice for the
 * burn. The browse, reboot and close buttons and both file radios route to click_flash_firmware,
 * which tells them apart by sender; Program Firmware goes to click_burn_firmware. Every handler
 * runs inside guarded_call, so an exception is printed rather than reaching the event loop. The
 * file edit and browse button are enabled only while the second radio, the operator's own file, is
 * checked.
 */
#include "ui/pages/advanced_firmware_panel.h"

#include "firmware/upgrade_package_search.h"
#include "link/device_link.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/qdeck_state.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qdeck {

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

// Radio captions; a caption's index becomes its button id in the group, so id 1 means the
// operator's own file.
constexpr const char* kFileChoices[] = {"Use the firmware files included with the QuorDECK Configuration Software",
                                        "Select a file for the firmware"};

} // namespace

AdvancedFirmwarePanel::AdvancedFirmwarePanel(const PageContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("Advanced Firmware Upgrade"), parent), ctx_(context)
{
    setObjectName(QStringLiteral("panel_burn_firmware"));
    auto* grid = new QGridLayout(this);
    combo_firmware_type = make<QComboBox>(this, "combo_firmware_type");
    // Items follow kFirmwareTypes order, so the combo index is the type index that choice()
    // reports.
    for (const FirmwareType& type : kFirmwareTypes)
        combo_firmware_type->addItem(QString::fromLatin1(type.item));
    combo_firmware_type->setCurrentIndex(kDefaultFirmwareType);
    grid->addWidget(new QLabel(QStringLiteral("Firmware"), this), 0, 0);
    grid->addWidget(combo_firmware_type, 0, 1, 1, 2);

    radio_firmware_file = make<QGroupBox>(this, "radio_firmware_file");
    file_choice_ = new QButtonGroup(radio_firmware_file);
    auto* radios = new QVBoxLayout(radio_firmware_file);
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kFileChoices[i]), radio_firmware_file);
        file_choice_->addButton(radio, i);
        radios->addWidget(radio);
    }
    // The packaged firmware is the starting choice, which matches the edit and browse button being
    // disabled below.
    file_choice_->button(0)->setChecked(true);
    grid->addWidget(radio_firmware_file, 1, 0, 1, 3);

    edit_firmware_file = make<QLineEdit>(this, "edit_firmware_file");
    btn_select_firmware = make<QPushButton>(this, "btn_select_firmware", QStringLiteral("..."));
    edit_firmware_file->setEnabled(false);
    btn_select_firmware->setEnabled(false);
    grid->addWidget(edit_firmware_file, 2, 0, 1, 2);
    grid->addWidget(btn_select_firmware, 2, 2);

    // Hidden until a burn starts; click_burn_firmware shows it with the firmware label for the
    // length of the burn.
    label_cur_firmware = make<QLabel>(this, "label_cur_firmware");
    label_cur_firmware->hide();
    grid->addWidget(label_cur_firmware, 3, 0, 1, 3);

    btn_burn_firmware = make<QPushButton>(this, "btn_burn_firmware", QStringLiteral("Program Firmware"));
    btn_reboot_qdeck = make<QPushButton>(this, "btn_reboot_qdeck", QStringLiteral("Reboot Hardware"));
    btn_close_flash_firmware = make<QPushButton>(this, "btn_close_flash_firmware", QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_burn_firmware);
    buttons->addWidget(btn_reboot_qdeck);
    buttons->addStretch(1);
    buttons->addWidget(btn_close_flash_firmware);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    // The three buttons share one handler; the captured sender pointer is what
    // click_flash_firmware compares against.
    for (QObject* sender : {static_cast<QObject*>(btn_select_firmware), static_cast<QObject*>(btn_reboot_qdeck),
                            static_cast<QObject*>(btn_close_flash_firmware)})
        connect(static_cast<QPushButton*>(sender), &QPushButton::clicked, this,
                [this, sender] { guarded_call("click_flash_firmware", [&] { click_flash_firmware(sender); }); });
    // Any radio click passes the group box as sender, so the handler takes its radio branch and
    // reads the checked id itself.
    connect(file_choice_, &QButtonGroup::idClicked, this,
            [this] { guarded_call("click_flash_firmware", [&] { click_flash_firmware(radio_firmware_file); }); });
    connect(btn_burn_firmware, &QPushButton::clicked, this,
            [this] { guarded_call("click_burn_firmware", [&] { click_burn_firmware(); }); });
}

FirmwareChoice AdvancedFirmwarePanel::choice() const
{
    FirmwareChoice c;
    // currentIndex is -1 when nothing is selected; that is clamped to type 0.
    c.type = std::max(0, combo_firmware_type->currentIndex());
    c.own_file = file_choice_->checkedId() == 1;
    c.file = to_latin1(edit_firmware_file->text());
    if (!c.own_file) {
        // Found as the upgrade wizard finds it; a corrupt package is refused later.
        UpgradeState found;
        // A negative search result leaves package_file at its default.
        if (find_upgrade_package(found, ctx_.state.program_dir, ctx_.link.filler_file) >= 0)
            c.package_file = found.package.file;
    }
    return c;
}

void AdvancedFirmwarePanel::click_flash_firmware(QObject* sender)
{
    if (sender == btn_close_flash_firmware) {
        hide();
    } else if (sender == radio_firmware_file) {
        const bool own = file_choice_->checkedId() == 1;
        // Going back to the package clears any chosen path, so choice() then reads an empty file.
        if (!own)
            edit_firmware_file->clear();
        edit_firmware_file->setEnabled(own);
        btn_select_firmware->setEnabled(own);
    } else if (sender == btn_select_firmware) {
        // Cleared first, so a cancelled or refused selection leaves the edit empty.
        edit_firmware_file->clear();
        // The LAN type accepts only .bin files; the other types also accept .mot.
        const bool lan = combo_firmware_type->currentIndex() == kQuorLanType;
        const std::string file = platform::prompts().open_file(
            {"Firmware File",
             lan ? "QuorDECK Firmware Files|*.bin" : "QuorDECK Firmware Files|*.bin;*.mot",
             platform::data_folder()});
        // An empty answer returns silently; a shorter path or one that is not a regular file shows
        // the error and keeps the edit empty.
        if (file.size() < 3 || !std::filesystem::is_regular_file(file)) {
            if (!file.empty())
                platform::show_message("Cannot Open Selected File");
            return;
        }
        edit_firmware_file->setText(latin1(file));
    } else if (sender == btn_reboot_qdeck) {
        reboot_hardware(ctx_.link, ctx_.view);
    }
}

void AdvancedFirmwarePanel::click_burn_firmware()
{
    const FirmwareChoice chosen = choice();
    FirmwareLabel label;
    // Fills the label that stays on screen while the burn runs.
    check_firmware_file(chosen, ctx_.link.state.tcp_link, false, label);
    label_cur_firmware->setText(latin1(label.text));
    label_cur_firmware->show();
    // The burn gets the "tmpdat" path under the data folder, along with the choice and the label.
    qdeck::click_burn_firmware(ctx_.link, ctx_.view, chosen, platform::data_path("tmpdat"), label);
    // The label hides again once the burn call returns.
    label_cur_firmware->hide();
}

} // namespace qdeck
