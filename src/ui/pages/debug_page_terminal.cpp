// The terminal tab's commands: status queries and test commands chosen from
// lists, the service buttons, the raw terminal line and the echo switches.

#include "ui/pages/debug_page.h"

#include "ops/device_tests.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/guarded_call.h"
#include "ui/pages/flash_srecord_panel.h"
#include "ui/pages/log_save.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace qdeck {

using binding::latin1;
using binding::make;
using binding::to_latin1;

namespace {

// Title and filter for the save prompt. The filter pairs a description with a pattern, separated
// by '|'.
constexpr const char* kSaveTermTitle = "Save RS-232 Terminal Log";
constexpr const char* kSaveTermFilter = "Text File|*.txt";

// The range is set before the value, so a starting value inside [low, high] is kept as given. For
// example, spnTest takes 0 within 0..8192.
QSpinBox* spin(QWidget* parent, const char* name, int low, int high, int value)
{
    auto* box = make<QSpinBox>(parent, name);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

// The array size is a template parameter, so the loop covers exactly the list's items. The first
// item starts selected.
template <size_t N>
QComboBox* list_box(QWidget* parent, const char* name, const char* const (&items)[N])
{
    auto* box = make<QComboBox>(parent, name);
    for (const char* item : items)
        box->addItem(QString::fromLatin1(item));
    box->setCurrentIndex(0);
    return box;
}

} // namespace

void DebugPage::build_terminal_commands(QBoxLayout* layout)
{
    // Every widget is parented to the terminal memo's parent, so mmoRXtx must already exist before
    // this runs.
    QWidget* page = mmoRXtx->parentWidget();
    auto* grid = new QGridLayout;
    edTerm = make<QLineEdit>(page, "edTerm");
    spnStartCode = spin(page, "spnStartCode", 0, 255, 1);
    spnEndCode = spin(page, "spnEndCode", 0, 255, 4);
    spnTest = spin(page, "spnTest", 0, 8192, 0);
    cboQRY = list_box(page, "cboQRY", device_tests::kQueryItems);
    btnQRY = make<QPushButton>(page, "btnQRY", QStringLiteral("Query"));
    cboTest = list_box(page, "cboTest", device_tests::kTestItems);
    btnTesting = make<QPushButton>(page, "btnTesting", QStringLiteral("TEST"));
    btnEPreset = make<QPushButton>(page, "btnEPreset", QStringLiteral("Reset"));
    // Removing '\r' leaves "Boot\nLoader", which gives the button a two-line caption.
    btnBLdr = make<QPushButton>(page, "btnBLdr", QString::fromLatin1("Boot\r\nLoader").remove(QLatin1Char('\r')));
    btnTerm = make<QPushButton>(page, "btnTerm", QStringLiteral("TRANSMIT"));
    btnClearTerm = make<QPushButton>(page, "btnClearTerm", QStringLiteral("Clear Screen"));
    btnSaveTerm = make<QPushButton>(page, "btnSaveTerm", QStringLiteral("Save Log"));

    grid->addWidget(new QLabel(QStringLiteral("Text"), page), 0, 0);
    grid->addWidget(edTerm, 0, 1, 1, 3);
    grid->addWidget(btnTerm, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Start Code"), page), 1, 0);
    grid->addWidget(spnStartCode, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("End Code"), page), 1, 2);
    grid->addWidget(spnEndCode, 1, 3);
    grid->addWidget(btnClearTerm, 1, 4);
    grid->addWidget(cboQRY, 2, 0, 1, 2);
    grid->addWidget(btnQRY, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Value"), page), 2, 3);
    grid->addWidget(spnTest, 2, 4);
    grid->addWidget(cboTest, 3, 0, 1, 2);
    grid->addWidget(btnTesting, 3, 2);
    grid->addWidget(btnSaveTerm, 3, 4);
    grid->addWidget(btnEPreset, 4, 0);
    grid->addWidget(btnBLdr, 4, 1, Qt::AlignLeft);
    // Only column 1 stretches. The text edit spans columns 1 to 3, so it takes the spare width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
}

void DebugPage::connect_terminal_commands()
{
    // Both buttons share btnQRYClick, which tells them apart by the sender it is given.
    for (QPushButton* b : {btnQRY, btnTesting})
        connect(b, &QPushButton::clicked, this, [this, b] { guarded_call("debug command", [&] { btnQRYClick(b); }); });
    // Reset and Boot Loader share click_debug_command, which picks the service by sender.
    for (QPushButton* b : {btnEPreset, btnBLdr})
        connect(b, &QPushButton::clicked, this,
                [this, b] { guarded_call("service command", [&] { click_debug_command(b); }); });
    connect(btnTerm, &QPushButton::clicked, this, [this] { guarded_call("terminal", [&] { btnTermClick(); }); });
    connect(btnClearTerm, &QPushButton::clicked, this,
            [this] { guarded_call("terminal", [&] { btnClearTermClick(); }); });
    connect(btnSaveTerm, &QPushButton::clicked, this, [this] { guarded_call("terminal", [&] { btnSaveTermClick(); }); });
    connect(cbENterm, &QCheckBox::toggled, this, [this] { guarded_call("terminal", [&] { cbENtermClick(); }); });
    // Either echo switch runs the same handler, which recomputes the terminal switch from both.
    for (QCheckBox* box : {cbTXdsp, cbRXdsp})
        connect(box, &QCheckBox::toggled, this, [this] { guarded_call("terminal", [&] { cbTXdspClick(); }); });
}

void DebugPage::btnQRYClick(QObject* sender)
{
    const device_tests::DebugInputs in{spnTest->value(), to_latin1(edTerm->text()), spnStartCode->value(),
                                       spnEndCode->value()};
    device_tests::DeviceCommands commands(ctx_.link, ctx_.view);
    // Any sender other than btnQRY runs the test list's entry.
    const auto lines = sender == btnQRY ? commands.query(cboQRY->currentIndex(), in)
                                        : commands.test(cboTest->currentIndex(), in);
    for (const std::string& line : lines)
        terminal_line(line);
    flush_terminal(); // the answer the operator asked for, at once
}

void DebugPage::click_debug_command(QObject* sender)
{
    using device_tests::ServiceButton;
    // Any sender other than Reset or Boot Loader, such as the FLASH tab's INIT AFLASH button, runs
    // the audio FLASH service.
    const ServiceButton button = sender == btnEPreset  ? ServiceButton::reset
                                 : sender == btnBLdr   ? ServiceButton::boot_loader
                                                       : ServiceButton::audio_flash;
    // cbAFLASHraw is built on the FLASH tab. While it is null, the raw flag is false.
    device_tests::DeviceCommands(ctx_.link, ctx_.view).service(button, cbAFLASHraw && cbAFLASHraw->isChecked());
}

void DebugPage::btnTermClick()
{
    // The framed line comes from the start code, the text and the end code, for example 1, "ABC"
    // and 4 with the default spin values.
    const std::string line =
        device_tests::terminal_line(spnStartCode->value(), to_latin1(edTerm->text()), spnEndCode->value());
    device_tests::DeviceCommands(ctx_.link, ctx_.view).transmit(line);
}

// The S-record lines go too: "Program FLASH" must not send a file the
// operator cleared from sight.
void DebugPage::btnClearTermClick()
{
    clear_terminal();
    // srecord_panel_ stays null until the FLASH tab's S-record section is built.
    if (srecord_panel_)
        srecord_panel_->clear_srecord_lines();
}

void DebugPage::btnSaveTermClick()
{
    const std::string name =
        platform::prompts().save_file({kSaveTermTitle, kSaveTermFilter, platform::logs_folder()});
    // An empty name means the prompt was cancelled, so nothing is flushed or saved.
    if (name.empty())
        return;
    // Pending lines are flushed first, so the saved text includes everything shown.
    flush_terminal();
    // The memo text gets a trailing newline and is converted to Latin-1 before writing.
    tell_if_log_not_saved(QuorUtils::save_file(name, QuorUtils::Named::by_operator,
                                               (mmoRXtx->toPlainText() + '\n').toLatin1().toStdString()));
}

void DebugPage::cbENtermClick()
{
    // While this flag is set, the toggled signals from cbTXdsp and cbRXdsp reach cbTXdspClick,
    // which then leaves cbENterm alone, so the two handlers do not loop.
    en_term_busy_ = true;
    const bool on = cbENterm->isChecked();
    // When cbTXdspClick caused this call, the echo boxes are not overwritten. For example,
    // unticking both TX and RX clears cbENterm, but TX and RX stay as the operator left them.
    if (!tx_dsp_busy_) {
        cbTXdsp->setChecked(on);
        cbRXdsp->setChecked(on);
    }
    // The wait dialog's box follows, or the next received byte would copy it back.
    ctx_.dialog.cbTerm->setChecked(on);
    en_term_busy_ = false;
}

void DebugPage::cbTXdspClick()
{
    tx_dsp_busy_ = true;
    if (!en_term_busy_)
        cbENterm->setChecked(cbTXdsp->isChecked() || cbRXdsp->isChecked());
    tx_dsp_busy_ = false;
}

} // namespace qdeck
