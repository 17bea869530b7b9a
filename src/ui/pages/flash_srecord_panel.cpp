/*
 * Builds the S-record part of the FLASH tab and runs its two-step flow. btnSRecClick reads the
 * options, asks for one file (or a DSP code file and a DSP data file), loads it into programmer_
 * and shows the confirmation panel. btnFlashClick then hands programmer_ to program_flash, while
 * btnFlashXClick drops it. show_confirmation keeps pnlFlashNFO and the host's utilities on
 * opposite visibility. folder_ is shared by every file prompt and the upload, so each prompt opens
 * where the last chosen file was. Each push button reaches its handler through guarded_call.
 */
#include "ui/pages/flash_srecord_panel.h"

#include "firmware/flash_upload.h"
#include "firmware/srecord_text.h"
#include "link/operation_view.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::make;

namespace {

constexpr const char* kMotFilter = "S-Records|*.mot";
// options() casts the checked button id straight to BootLoaderGeneration, so a caption's position
// here is the generation it selects; kDefaultGeneration 2 picks "V02.00 or Later".
constexpr const char* kGenerations[] = {"E01.02 or Earlier", "V01.00 - V01.03", "V02.00 or Later"};
constexpr int kDefaultGeneration = 2;

} // namespace

FlashSrecordPanel::FlashSrecordPanel(const PageContext& context, FlashTabHost host, QWidget* parent)
    : QWidget(parent), ctx_(context), host_(std::move(host))
{
    setObjectName(QStringLiteral("flash_srecord_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    pnlFlash = make<QGroupBox>(this, "pnlFlash");
    pnlFlash->setTitle(QStringLiteral("S-Record FLASH"));
    auto* flash = new QVBoxLayout(pnlFlash);
    cbFDSP = make<QCheckBox>(pnlFlash, "cbFDSP", QStringLiteral("Program DSP"));
    cbFSram = make<QCheckBox>(pnlFlash, "cbFSram", QStringLiteral("Program SRAM"));
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(cbFDSP);
    boxes->addWidget(cbFSram);
    boxes->addStretch(1);
    flash->addLayout(boxes);
    radBLver = make<QGroupBox>(pnlFlash, "radBLver");
    radBLver->setTitle(QStringLiteral(" Boot Loader Version "));
    generations_ = new QButtonGroup(radBLver);
    auto* radios = new QVBoxLayout(radBLver);
    // Each radio's group id is its index in kGenerations, which is what options() converts.
    for (int i = 0; i < int(std::size(kGenerations)); ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kGenerations[i]), radBLver);
        generations_->addButton(radio, i);
        radios->addWidget(radio);
    }
    // Checking one radio at construction means checkedId() normally returns a real id rather than
    // -1.
    generations_->button(kDefaultGeneration)->setChecked(true);
    flash->addWidget(radBLver);
    btnSRec = make<QPushButton>(pnlFlash, "btnSRec", QStringLiteral("Select MOT File"));
    btnBuildSRec = make<QPushButton>(pnlFlash, "btnBuildSRec", QStringLiteral("Build ROM File"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSRec);
    buttons->addWidget(btnBuildSRec);
    flash->addLayout(buttons);
    column->addWidget(pnlFlash);

    pnlFlashNFO = make<QGroupBox>(this, "pnlFlashNFO");
    auto* confirm = new QHBoxLayout(pnlFlashNFO);
    btnFlash = make<QPushButton>(pnlFlashNFO, "btnFlash", QStringLiteral("Program FLASH"));
    btnFlashX = make<QPushButton>(pnlFlashNFO, "btnFlashX", QStringLiteral("CANCEL"));
    confirm->addWidget(btnFlash);
    confirm->addWidget(btnFlashX);
    // Stays hidden until a file has been chosen; only show_confirmation changes it afterwards.
    pnlFlashNFO->hide();
    column->addWidget(pnlFlashNFO);

    // DSP and SRAM exclude each other.
    connect(cbFDSP, &QCheckBox::clicked, this, [this](bool on) {
        // clicked fires on user clicks, not on setChecked, so clearing the other box here does not
        // trigger that box's handler in turn.
        if (on)
            cbFSram->setChecked(false);
    });
    connect(cbFSram, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            cbFDSP->setChecked(false);
    });
    connect(btnSRec, &QPushButton::clicked, this, [this] { guarded_call("btnSRec", [this] { btnSRecClick(); }); });
    connect(btnFlash, &QPushButton::clicked, this, [this] { guarded_call("btnFlash", [this] { btnFlashClick(); }); });
    connect(btnFlashX, &QPushButton::clicked, this, [this] { guarded_call("btnFlashX", [this] { btnFlashXClick(); }); });
    connect(btnBuildSRec, &QPushButton::clicked, this,
            [this] { guarded_call("btnBuildSRec", [this] { btnBuildSRecClick(); }); });
}

FlashOptions FlashSrecordPanel::options() const
{
    FlashOptions o;
    // checkedId() is -1 when no radio is checked; std::max turns that into 0, the earliest
    // generation.
    o.generation = BootLoaderGeneration(std::max(0, generations_->checkedId()));
    o.dsp = cbFDSP->isChecked();
    o.sram = cbFSram->isChecked();
    return o;
}

void FlashSrecordPanel::show_confirmation(bool shown)
{
    pnlFlashNFO->setVisible(shown);
    // show_utilities may be empty, so it is tested before the call.
    if (host_.show_utilities)
        host_.show_utilities(!shown);
}

std::string FlashSrecordPanel::choose_file(const char* title)
{
    // The first prompt starts in the data folder; later prompts start in the folder of the last
    // chosen file.
    if (folder_.empty())
        folder_ = platform::data_folder();
    const std::string chosen = platform::prompts().open_file({title, kMotFilter, folder_});
    // A cancel returns "" and leaves folder_ unchanged.
    if (!chosen.empty())
        folder_ = srecord::folder_of(chosen);
    return chosen;
}

void FlashSrecordPanel::btnSRecClick()
{
    // The local struct's destructor re-enables the pages on every way out, including the early
    // returns on cancel and an exception.
    ctx_.view.set_pages_enabled(false);
    struct PagesBack {
        OperationView& view;
        ~PagesBack() { view.set_pages_enabled(true); }
    } pages_back{ctx_.view};
    // The previous file's lines are dropped first, so a cancel below leaves nothing loaded.
    programmer_.clear();
    // If both boxes are checked, DSP wins: SRAM is cleared before options() reads them.
    if (cbFDSP->isChecked())
        cbFSram->setChecked(false);
    programmer_.options = options();
    bool valid = false;
    if (programmer_.options.dsp) {
        const std::string code = choose_file("Open DSP Code File");
        if (code.empty())
            return;
        const std::string data = choose_file("Open DSP Data File");
        if (data.empty())
            return;
        // The confirmation panel appears before the file is read and is hidden again below if
        // reading fails.
        show_confirmation(true);
        valid = programmer_.join_dsp_files(code, data);
    } else {
        const std::string file = choose_file("Open FLASH File");
        if (file.empty())
            return;
        show_confirmation(true);
        valid = programmer_.read_srecord_file(file);
    }
    if (!valid) {
        show_confirmation(false);
        platform::inform(flash_text::kSrecordErrorTitle, flash_text::kInvalidSrecord);
    }
}

void FlashSrecordPanel::btnFlashClick()
{
    show_confirmation(false);
    // The upload uses the last chosen folder, or the data folder if no file has been chosen yet.
    FlashUploadHost host{host_.keep_terminal_lines, host_.terminal_lines,
                         folder_.empty() ? platform::data_folder() : folder_};
    program_flash(ctx_.link, ctx_.view, programmer_, host);
}

void FlashSrecordPanel::btnFlashXClick()
{
    show_confirmation(false);
    // Dropping the loaded lines means a later Program FLASH needs a new file choice.
    programmer_.clear();
}

// The ROM builder works through the wait dialog and does not use programmer_ or this panel's
// boxes.
void FlashSrecordPanel::btnBuildSRecClick() { build_rom_image(ctx_.dialog, ctx_.view, host_.terminal_line); }

} // namespace qdeck
