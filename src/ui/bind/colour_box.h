#pragma once
// A drop-down of colours that holds any 24-bit colour exactly: the standard
// colours by name, and one more item that carries any other colour shown.
// Colours are 0x00BBGGRR (red in the low byte), as the records keep them.

#include <QComboBox>

#include <cstdint>

namespace binding {

class ColourBox : public QComboBox {
    Q_OBJECT

public:
    explicit ColourBox(QWidget* parent = nullptr);

    uint32_t colour() const;
    // Selects the colour's standard item, or shows it on the custom item.
    void set_colour(uint32_t bgr);

    static constexpr int kStandardColours = 16;
};

} // namespace binding
