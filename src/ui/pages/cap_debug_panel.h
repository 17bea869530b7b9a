#pragma once
// The CAP debug panel of the Utilities tab (`panel_cap_debug`): an alert's
// header, call sign, English and Spanish texts and audio, sent over Ethernet.

#include "ops/cap_alert.h"
#include "ui/pages/page_context.h"

#include <QGroupBox>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qdeck {

class CapDebugPanel final : public QGroupBox {
    Q_OBJECT

public:
    CapDebugPanel(const PageContext& context, QWidget* parent);

    // Shown by btn_open_cap_debug (both audio edits cleared), hidden by any other sender.
    void click_open_cap_debug(QObject* sender);
    void click_make_cap_eas_header();
    void click_default_cap_text(QPlainTextEdit& memo);
    void click_select_cap_audio(QLineEdit& edit);
    void click_send_cap_msg();
    // What the send would carry now.
    CapSend cap_send() const;

    QPushButton* open_button() const { return btn_open_cap_debug; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const PageContext ctx_;
    QPushButton* btn_open_cap_debug = nullptr;
    QPushButton* btn_close_cap_debug = nullptr;
    QLineEdit* edit_cap_header = nullptr;
    QLineEdit* edit_cap_call_sign = nullptr;
    QPlainTextEdit* memo_cap_text = nullptr;
    QPlainTextEdit* memo_cap_spanish_text = nullptr;
    QLineEdit* edit_cap_audio = nullptr;
    QLineEdit* edit_cap_spanish_audio = nullptr;
    QCheckBox* cb_cap_must_carry = nullptr;
    QCheckBox* cb_loop_ean_audio = nullptr;
    QPushButton* btn_send_cap_msg = nullptr;
};

// The samples a double-click puts into the text memos.
inline constexpr const char* kEnglishSample =
    "English Alert Text ... CAP-EAS Alert Text derived from the elements of a CAP message.";
inline constexpr const char* kSpanishSample =
    "No Hablo Ingles ... This is the Spanish alert text derived from the CAP info block marked as Spanish language.";
inline constexpr int kCapMemoLimit = 2048;

} // namespace qdeck
