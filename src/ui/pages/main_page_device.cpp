// The Main tab's device identity: the description of the device from the
// site's device information and the kind of encoder/decoder it is.
#include "ui/pages/main_page.h"

#include "config/working_config.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/widget_helpers.h"
#include "ui/board_description.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace qdeck {

using binding::latin1;
using binding::make;

namespace {

constexpr int kAboutLines = 6; // the most a description has

// The memo takes the room its lines need, so that it never scrolls.
void fit_to_lines(QPlainTextEdit& memo, const QStringList& lines)
{
    const QFontMetrics metrics(memo.font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margins = 2 * (memo.frameWidth() + int(memo.document()->documentMargin())) + 4;
    const int rows = std::max(kAboutLines, int(lines.size()));
    memo.setMinimumWidth(widest + margins + metrics.averageCharWidth());
    memo.setFixedHeight(rows * metrics.lineSpacing() + margins);
}

} // namespace

void MainPage::build_device_controls(QBoxLayout* layout)
{
    auto* group = make<QGroupBox>(this, "grp_device");
    group->setTitle(QStringLiteral("Encoder/Decoder"));
    // The kind beside the description, not above it: the page keeps the height
    // the changed banner takes from the window's start size.
    auto* row = new QHBoxLayout(group);

    bevel_endec_type = make<QFrame>(group, "bevel_endec_type");
    bevel_endec_type->setFrameShape(QFrame::Panel);
    bevel_endec_type->setFrameShadow(QFrame::Sunken);
    auto* kind_row = new QHBoxLayout(bevel_endec_type);
    label_endec_type = make<QLabel>(bevel_endec_type, "label_endec_type");
    QFont bold = label_endec_type->font();
    bold.setBold(true);
    label_endec_type->setFont(bold);
    kind_row->addWidget(label_endec_type);
    row->addWidget(bevel_endec_type, 0, Qt::AlignTop);

    memo_about = make<QPlainTextEdit>(group, "memo_about");
    memo_about->setReadOnly(true);
    memo_about->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_about->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_about->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fit_to_lines(*memo_about, {});
    row->addWidget(memo_about, 1);
    layout->addWidget(group);

    // Before every other page: the page fills start with the device identity.
    ctx_.registry.add({ConfigPage::main_comm, "device information", [this] { show_board_info(false); }, {}, {}});
}

void MainPage::show_board_info(bool hide_kind)
{
    auto& working = config::working_config();
    main_config::validate_board_info(working.board_info.rec);
    const tBoardInfo info = working.board_info.rec;
    working.mac_address_text = mac_address_text(info);

    QStringList lines;
    for (const std::string& line : board_description_lines(info))
        lines << latin1(line);
    memo_about->clear();
    memo_about->setPlainText(lines.join(QLatin1Char('\n')));
    fit_to_lines(*memo_about, lines);

    bevel_endec_type->setVisible(!hide_kind);
    label_endec_type->setVisible(!hide_kind);
    if (!hide_kind)
        label_endec_type->setText(QString::fromLatin1(endec_kind_text(info)));
}

} // namespace qdeck
