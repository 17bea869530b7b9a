#pragma once
// The Audio tab: the audio sources and levels.

#include "ui/pages/page.h"

namespace qdeck {

class AudioPage final : public Page {
    Q_OBJECT

public:
    AudioPage(const PageContext& context, QWidget* parent);
};

} // namespace qdeck
