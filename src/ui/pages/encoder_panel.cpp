#include "ui/pages/encoder_panel.h"

#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/encoder_header.h"
#include "ui/guarded_call.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vector>

namespace qdeck {

using binding::make;
using binding::to_latin1;

namespace {
constexpr char kLocationList[] = "cblist_encode_fips";
constexpr int kPreviewLines = 3;
constexpr int kListLines = 8;

// A spin box whose typed values keep to its steps, as its arrows do: another
// value is not taken, and the box goes back to the one it had. An EAS duration
// counts in quarter hours.
class StepSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Acceptable || singleStep() <= 1)
            return state;
        return (valueFromText(text) - minimum()) % singleStep() == 0 ? state : QValidator::Intermediate;
    }
};
} // namespace

EncoderPanel::EncoderPanel(const WindowState& state, QWidget* parent) : QGroupBox(parent), state_(state)
{
    setObjectName(QStringLiteral("pnlEncoder"));
    setTitle(QStringLiteral("Encoder"));
    column_ = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The window's first display fills the events; the county list goes below them.
    cboEncode = make<QComboBox>(this, "cboEncode");
    cboEncode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(QStringLiteral("Event"), cboEncode);

    spnDurHr = make<QSpinBox>(this, "spnDurHr");
    spnDurHr->setRange(0, 24);
    spnDurHr->setValue(0);
    spnDurMin = make<StepSpinBox>(this, "spnDurMin");
    spnDurMin->setRange(0, 45);
    spnDurMin->setSingleStep(15);
    spnDurMin->setValue(15);
    auto* duration = new QHBoxLayout;
    duration->addWidget(spnDurHr);
    duration->addWidget(new QLabel(QStringLiteral("Hours"), this));
    duration->addSpacing(12);
    duration->addWidget(spnDurMin);
    duration->addWidget(new QLabel(QStringLiteral("Minutes"), this));
    duration->addStretch(1);
    form->addRow(QStringLiteral("Duration"), duration);
    column_->addLayout(form);

    mmoEncHdr = make<QPlainTextEdit>(this, "mmoEncHdr");
    mmoEncHdr->setReadOnly(true);
    mmoEncHdr->setFixedHeight(mmoEncHdr->fontMetrics().lineSpacing() * kPreviewLines + 2 * mmoEncHdr->frameWidth() +
                              8);
    column_->addWidget(mmoEncHdr);

    connect(cboEncode, &QComboBox::activated, this, [this] { guarded_call("encoder event", [this] { clickEncoderCfg(); }); });
    for (QSpinBox* box : {spnDurHr, spnDurMin})
        connect(box, &QSpinBox::valueChanged, this,
                [this] { guarded_call("encoder duration", [this] { clickEncoderCfg(); }); });
    locations();
}

QListWidget* EncoderPanel::locations()
{
    if (!list_) {
        list_ = window()->findChild<QListWidget*>(QString::fromLatin1(kLocationList));
        if (!list_)
            return nullptr;
        // The county page keeps the list; the operator ticks it here, through a
        // view of the same items.
        auto* view = make<QListView>(this, "lst_encode_locations");
        view->setModel(list_->model());
        view->setMinimumHeight(view->fontMetrics().lineSpacing() * kListLines);
        column_->insertWidget(1, view, 1);
        connect(list_, &QListWidget::itemChanged, this,
                    [this](QListWidgetItem* item) { guarded_call("encoder location", [&] { clickEncoderCO(item); }); });
        // Items taken out of the list change no item: the header follows them all the same.
        // (A list being destroyed resets its model instead, which is not heard.)
        connect(list_->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
            guarded_call("encoder locations", [this] {
                if (!state_.starting_up)
                    show_encoder_header();
            });
        });
    }
    return list_;
}

std::string EncoderPanel::location_string() const
{
    std::vector<std::string> ticked;
    if (list_)
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->checkState() == Qt::Checked)
                ticked.push_back(to_latin1(list_->item(i)->text()));
    return qdeck::location_string(ticked);
}

void EncoderPanel::show_encoder_header()
{
    locations();
    mmoEncHdr->clear();
    mmoEncHdr->appendPlainText(QString::fromLatin1(
        encoder_header_line(to_latin1(cboEncode->currentText()), location_string(), spnDurHr->value(), spnDurMin->value())));
}

void EncoderPanel::clickEncoderCfg() { show_encoder_header(); }

void EncoderPanel::clickEncoderCO(QListWidgetItem*)
{
    QListWidget* list = locations();
    if (!list)
        return;
    int ticked = 0, last_ticked = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) {
            ++ticked;
            last_ticked = i;
        }
    if (ticked > kMaxEncodeLocations) {
        platform::inform(kMaxCountiesTitle, kMaxCountiesText);
        // The ticked item lowest in the list goes; the other 31 stay in the header.
        const QSignalBlocker quiet(list);
        list->item(last_ticked)->setCheckState(Qt::Unchecked);
    }
    if (!state_.starting_up)
        show_encoder_header();
}

} // namespace qdeck
