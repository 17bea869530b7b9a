#include "ui/pages/audio_page.h"

namespace qdeck {

AudioPage::AudioPage(const PageContext& context, QWidget* parent) : Page(context, parent) {}

} // namespace qdeck
