#pragma once
// The overlay page's display settings and colours, shared by every overlay
// device (the display block of the video overlay record). The device list is
// a list page of its own beside it.

#include "ui/pages/page_context.h"

#include <QGroupBox>

class QComboBox;

namespace qdeck {

class OverlayDisplayPanel final : public QGroupBox {
    Q_OBJECT

public:
    OverlayDisplayPanel(const PageContext& context, QWidget* parent);

    void show_lumen_display();
    void get_lumen_display_gui();
    void show_lumen_color();
    void get_lumen_color_gui();
    // Shows the triple that cboLumenColorType selects.
    void change_lumen_color_type();

private:
    const PageContext ctx_;
    QComboBox* cboLumenColorType = nullptr;
    QGroupBox* colours_ = nullptr;
};

} // namespace qdeck
