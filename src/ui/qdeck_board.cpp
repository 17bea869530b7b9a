// The main page's device identity: the description of the device from the
// site's device information and the kind of encoder/decoder it is.
#include "ui/qdeck.h"

#include "config/working_config.h"
#include "ui/board_description.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int kAboutLines = 6; // the memo's height in text lines
} // namespace

// Builds the Encoder/Decoder group, with a bold kind label in a sunken panel above a read-only,
// unwrapped memo. It then registers show_board_info(false) as a fill of the main_comm page, so the
// kind is shown on every refill.
void TQuorDeckWnd::build_device_controls(QWidget* page, QBoxLayout* layout)
{
    auto* group = new QGroupBox(QStringLiteral("Encoder/Decoder"), page);
    group->setObjectName(QStringLiteral("grp_device"));
    auto* column = new QVBoxLayout(group);

    bevel_endec_type = new QFrame(group);
    bevel_endec_type->setObjectName(QStringLiteral("bevel_endec_type"));
    bevel_endec_type->setFrameShape(QFrame::Panel);
    bevel_endec_type->setFrameShadow(QFrame::Sunken);
    auto* kind_row = new QHBoxLayout(bevel_endec_type);
    label_endec_type = new QLabel(bevel_endec_type);
    label_endec_type->setObjectName(QStringLiteral("label_endec_type"));
    QFont bold = label_endec_type->font();
    bold.setBold(true);
    label_endec_type->setFont(bold);
    kind_row->addWidget(label_endec_type);
    // The panel goes in its own row with a trailing stretch, so it keeps its natural width instead
    // of spanning the group.
    auto* kind_line = new QHBoxLayout;
    kind_line->addWidget(bevel_endec_type);
    kind_line->addStretch(1);
    column->addLayout(kind_line);

    memo_about = new QPlainTextEdit(group);
    memo_about->setObjectName(QStringLiteral("memo_about"));
    memo_about->setReadOnly(true);
    memo_about->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The height is kAboutLines text lines plus the frame on both sides plus 8 pixels; with a line
    // spacing of 16 and a frame width of 1 that is 96 + 2 + 8 = 106.
    memo_about->setFixedHeight(memo_about->fontMetrics().lineSpacing() * kAboutLines +
                               2 * memo_about->frameWidth() + 8);
    column->addWidget(memo_about);
    layout->addWidget(group);

    // Before every other page: the page fills start with the device identity.
    pages_.add({qdeck::ConfigPage::main_comm, "device information", [this] { show_board_info(false); }, {}, {}});
}

// With hide_kind set, the panel and label are hidden and the label keeps its earlier text; the
// memo is refilled either way.
void TQuorDeckWnd::show_board_info(bool hide_kind)
{
    auto& working = config::working_config();
    // The working record is validated in place before the copy is taken, so the MAC text, the
    // description lines and the kind all come from the validated values.
    main_config::validate_board_info(working.board_info.rec);
    const tBoardInfo info = working.board_info.rec;
    working.mac_address_text = qdeck::mac_address_text(info);

    QStringList lines;
    for (const std::string& line : qdeck::board_description_lines(info))
        lines << QString::fromLatin1(line.data(), qsizetype(line.size()));
    memo_about->clear();
    memo_about->setPlainText(lines.join(QLatin1Char('\n')));

    bevel_endec_type->setVisible(!hide_kind);
    label_endec_type->setVisible(!hide_kind);
    if (!hide_kind)
        label_endec_type->setText(QString::fromLatin1(qdeck::endec_kind_text(info)));
}
