#pragma once
// The encoder panel of the Utilities tab (`pnlEncoder`): the event, the
// duration and the header preview. The locations are the ticked items of the
// county list `cblist_encode_fips`, which the Counties page owns and fills;
// the panel finds it by name in its window.

#include "ui/qdeck_state.h"

#include <QGroupBox>
#include <QPointer>

#include <string>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QSpinBox;
class QVBoxLayout;

namespace qdeck {

class EncoderPanel final : public QGroupBox {
    Q_OBJECT

public:
    EncoderPanel(const WindowState& state, QWidget* parent);

    // The preview from the current event, ticks and duration.
    void show_encoder_header();
    // The event list or a duration box changed.
    void clickEncoderCfg();
    // A location was ticked or unticked.
    void clickEncoderCO(QListWidgetItem* item);

    // The ticked locations as the header carries them, from the list as it is now.
    std::string location_string() const;
    // Room for the alert buttons below the preview.
    QVBoxLayout* column() const { return column_; }

private:
    QListWidget* locations();

    const WindowState& state_;
    QPointer<QListWidget> list_; // connected once found
    QComboBox* cboEncode = nullptr;
    QSpinBox* spnDurHr = nullptr;
    QSpinBox* spnDurMin = nullptr;
    QPlainTextEdit* mmoEncHdr = nullptr;
    QVBoxLayout* column_ = nullptr;
};

} // namespace qdeck
