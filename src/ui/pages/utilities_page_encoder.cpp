// The Utilities tab's encoder panel, whose header preview follows the county
// list's ticks.
#include "ui/pages/encoder_panel.h"
#include "ui/pages/utilities_page.h"

#include "ui/bind/page_registry.h"

#include <QBoxLayout>

namespace qdeck {

void UtilitiesPage::build_encoder(QBoxLayout* layout)
{
    pnlEncoder = new EncoderPanel(ctx_.state, this);
    layout->addWidget(pnlEncoder);
    // No download refreshes the preview: the counties' fill rebuilds it.
    ctx_.registry.add({ConfigPage::counties, "encoder header", [this] { pnlEncoder->show_encoder_header(); }, {}, {}});
}

} // namespace qdeck
