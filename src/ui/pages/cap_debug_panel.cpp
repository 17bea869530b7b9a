/*
 * A group box that stays hidden until its open button is clicked, and that gathers a CAP alert's
 * header, call sign, English and Spanish texts and audio choices for the shared send operation.
 * Double-clicks on the header edit, the two memo viewports and the two audio edits are caught by
 * the panel's own event filter. They fill those fields with a header stamped with the PC's UTC
 * time, a sample text, or a WAV that is converted and copied to a CAP audio path. The panel keeps
 * no copy of the alert apart from its widgets: cap_send() reads them at the moment of sending. The
 * context's guard keeps the audio conversion from running beside another operation.
 */
#include "ui/pages/cap_debug_panel.h"

#include "config/endec_log_time.h"
#include "config/working_config.h"
#include "link/device_clock.h"
#include "ops/audio.h"
#include "ops/alert_texts.h"
#include "ops/op_support.h"
#include "platform/prompts.h"
#include "util/quor_utils_save.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace qdeck {

using binding::make;

namespace {

// The memo's text as the device takes it: CR LF line ends, Latin-1, at most 2048 characters.
std::string memo_bytes(const QPlainTextEdit& memo)
{
    // The limit cuts the memo's characters before the Latin-1 conversion and the change of line
    // ends.
    return crlf_lines(binding::to_latin1(memo.toPlainText().left(kCapMemoLimit)));
}

} // namespace

CapDebugPanel::CapDebugPanel(const PageContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("CAP Alert Interface Debug"), parent), ctx_(context)
{
    setObjectName(QStringLiteral("panel_cap_debug"));
    // The open button is made on the parent, not on the panel, so it stays visible while the panel
    // is hidden; open_button() hands it to whoever places it.
    btn_open_cap_debug = make<QPushButton>(parent, "btn_open_cap_debug", QStringLiteral("CAP Debug"));
    btn_close_cap_debug = make<QPushButton>(this, "btn_close_cap_debug", QStringLiteral("Close"));
    edit_cap_header = make<QLineEdit>(this, "edit_cap_header");
    edit_cap_header->setMaxLength(255);
    edit_cap_call_sign = make<QLineEdit>(this, "edit_cap_call_sign");
    edit_cap_call_sign->setMaxLength(8);
    memo_cap_text = make<QPlainTextEdit>(this, "memo_cap_text");
    memo_cap_spanish_text = make<QPlainTextEdit>(this, "memo_cap_spanish_text");
    edit_cap_audio = make<QLineEdit>(this, "edit_cap_audio");
    edit_cap_spanish_audio = make<QLineEdit>(this, "edit_cap_spanish_audio");
    cb_cap_must_carry = make<QCheckBox>(this, "cb_cap_must_carry", QStringLiteral("Set Governor's must-carry flag"));
    cb_loop_ean_audio = make<QCheckBox>(this, "cb_loop_ean_audio", QStringLiteral("EAN - loop English audio"));
    btn_send_cap_msg = make<QPushButton>(this, "btn_send_cap_msg", QStringLiteral("Send CAP Alert"));
    // The audio edits take text only from click_select_cap_audio, so their length can tell
    // cap_send whether a file was chosen.
    for (QLineEdit* e : {edit_cap_audio, edit_cap_spanish_audio}) {
        e->setReadOnly(true);
        e->setPlaceholderText(QStringLiteral("Double-click to choose a WAV file"));
    }
    for (QPlainTextEdit* m : {memo_cap_text, memo_cap_spanish_text}) {
        m->setMinimumHeight(60);
        m->setMaximumHeight(120);
        // The filter goes on the viewport because a QPlainTextEdit's mouse events arrive there,
        // not at the edit itself.
        m->viewport()->installEventFilter(this);
    }
    for (QLineEdit* e : {edit_cap_header, edit_cap_audio, edit_cap_spanish_audio})
        e->installEventFilter(this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("EAS Header"), edit_cap_header);
    form->addRow(QStringLiteral("Call Sign"), edit_cap_call_sign);
    form->addRow(QStringLiteral("English Text"), memo_cap_text);
    form->addRow(QStringLiteral("Spanish Text"), memo_cap_spanish_text);
    form->addRow(QStringLiteral("English Audio"), edit_cap_audio);
    form->addRow(QStringLiteral("Spanish Audio"), edit_cap_spanish_audio);
    auto* flags = new QHBoxLayout;
    flags->addWidget(cb_cap_must_carry);
    flags->addWidget(cb_loop_ean_audio);
    flags->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_send_cap_msg);
    buttons->addStretch(1);
    buttons->addWidget(btn_close_cap_debug);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(flags);
    column->addLayout(buttons);
    hide(); // until opened

    // Open and close share one handler, which tells them apart by the button passed in.
    for (QPushButton* b : {btn_open_cap_debug, btn_close_cap_debug})
        connect(b, &QPushButton::clicked, this, [this, b] { click_open_cap_debug(b); });
    connect(btn_send_cap_msg, &QPushButton::clicked, this,
            [this] { guarded_call("CAP alert", [this] { click_send_cap_msg(); }); });
}

bool CapDebugPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only double-clicks are taken; every other event goes on to the base filter.
    if (event->type() != QEvent::MouseButtonDblClick)
        return QGroupBox::eventFilter(watched, event);
    guarded_call("CAP panel", [&] {
        if (watched == edit_cap_header)
            click_make_cap_eas_header();
        else if (watched == memo_cap_text->viewport())
            click_default_cap_text(*memo_cap_text);
        else if (watched == memo_cap_spanish_text->viewport())
            click_default_cap_text(*memo_cap_spanish_text);
        else if (watched == edit_cap_audio || watched == edit_cap_spanish_audio)
            click_select_cap_audio(*static_cast<QLineEdit*>(watched));
    });
    // Returning true keeps the double-click from the widget itself, so it does not also select
    // text in the edit or memo.
    return true;
}

void CapDebugPanel::click_open_cap_debug(QObject* sender)
{
    // Any sender other than the open button hides the panel; only opening clears the audio
    // choices.
    const bool open = sender == btn_open_cap_debug;
    if (open) {
        edit_cap_audio->clear();
        edit_cap_spanish_audio->clear();
    }
    setVisible(open);
}

void CapDebugPanel::click_make_cap_eas_header()
{
    // Only the time field differs between double-clicks; it comes from the PC's UTC clock.
    edit_cap_header->setText(QString::fromLatin1("ZCZC-EAS-RMT-018000+0015-" +
                                                 endec_log::julian_time_text(pc_utc_now()) + "-CAP SOFT-"));
}

void CapDebugPanel::click_default_cap_text(QPlainTextEdit& memo)
{
    // The memo's address picks the sample: the English memo gets kEnglishSample, and any other
    // memo gets the Spanish one.
    memo.setPlainText(QString::fromLatin1(&memo == memo_cap_text ? kEnglishSample : kSpanishSample));
}

void CapDebugPanel::click_select_cap_audio(QLineEdit& edit)
{
    // The converter runs for a while with the loop turning: no other operation meanwhile.
    const auto turn = ctx_.guard.begin();
    // A null turn means another operation holds the guard; the double-click then does nothing and
    // the edit keeps its text.
    if (!turn)
        return;
    auto* section = window()->findChild<QComboBox*>(QStringLiteral("cboAudioSection"));
    // If the window has no such combo, this step is skipped.
    if (section)
        section->setCurrentIndex(0);
    PagesOff pages(ctx_.view);
    pages.arm();
    const ConvertedAudio audio = convert_wav_to_raw(ctx_.link, ctx_.view, 0);
    ctx_.view.hide_wait();
    // An empty raw result counts as no audio: the edit is emptied, so cap_send reports no file for
    // that language.
    if (audio.raw.empty()) {
        edit.clear();
        return;
    }
    // Which edit was double-clicked picks the English or the Spanish CAP audio path.
    const QuorUtils::SaveResult copied =
        QuorUtils::copy_file_safely(audio.raw, cap_audio_path(&edit == edit_cap_spanish_audio),
                                     QuorUtils::Named::by_program);
    // If the copy fails, the edit is emptied, so a choice that was not saved is never sent as
    // attached.
    if (!copied) {
        edit.clear();
        platform::inform(alert_text::kCapAudioNotSavedTitle, copied.error);
        return;
    }
    edit.setText(QString::fromStdString(audio.wav));
}

CapSend CapDebugPanel::cap_send() const
{
    CapSend s;
    s.alert.eas_header = binding::to_latin1(edit_cap_header->text());
    s.alert.call_sign = binding::to_latin1(edit_cap_call_sign->text());
    s.alert.english = memo_bytes(*memo_cap_text);
    s.alert.spanish = memo_bytes(*memo_cap_spanish_text);
    s.alert.must_carry = cb_cap_must_carry->isChecked();
    s.alert.loop_english = cb_loop_ean_audio->isChecked();
    // More than 3 characters counts as a chosen file: a path such as "a.wav" (5) gives true, and
    // an edit cleared on opening gives false.
    s.english_audio = edit_cap_audio->text().size() > 3;
    s.spanish_audio = edit_cap_spanish_audio->text().size() > 3;
    // The port is taken from the working config's NIC record and narrowed to 16 bits.
    s.audio_port = uint16_t(config::working_config().nic.rec.comm.audio_port);
    // pc_utc_now is passed uncalled, so the sender reads the clock when it needs it.
    s.utc_now = pc_utc_now;
    return s;
}

// Each send builds its alert afresh from the widgets as they stand.
void CapDebugPanel::click_send_cap_msg() { qdeck::click_send_cap_msg(ctx_.link, ctx_.view, cap_send()); }

} // namespace qdeck
