// The encoder/decoder entry dialog: the form, its panels and bevels, and the
// panels that nothing opens.
#include "ui/dialogs/endec_cfg_gui.h"

#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/endec_entries.h"
#include "ui/dialogs/plain_text_limit.h"
#include "ui/guarded_call.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using binding::make;

namespace {

// Item order here matches the rows of kStationModeRules: index 0 is Disabled, 1 is the caption and
// 2 is the crawl, and change_station_msg_mode picks a rule row by the combo's current index.
const char* const kStationModes[] = {"Disabled", "Display as a Caption", "Display as a Crawl"};
const char* const kJustify[] = {"Left", "Center", "Right"};
const char* const kCgColours[] = {"White Text, No Background", "Black Text, No Background",
                                  "Black Text, Gray Background", "White Text, Black Background",
                                  "White Text, Gray Background"};
// Index into kCgColours, so the colour combo starts on "White Text, Black Background".
constexpr int kDefaultCgColour = 3;

// One station mode's rules: line, justify and duration say whether the position spin, the
// justification combo and the duration spin are enabled; max_text caps the message memo;
// text_label captions it.
struct StationMode {
    const char* explanation;
    bool line, justify, duration;
    int max_text;
    const char* text_label;
};
// Item 0 stands for any other item too.
constexpr StationMode kStationModeRules[] = {
    {"The Station ID message will not be displayed", false, false, false, 25, "Text for the Station ID Message"},
    {"The Station ID message will be displayed\nevery hour as a static caption on the internal CG", true, true, true,
     25, "Text for the Station ID Message (25 characters max)"},
    {"The Station ID message will be displayed\nevery hour as a crawl on the internal CG", true, false, false, 242,
     "Text for the Station ID Message (242 characters max)"},
};

// Turns a table of Latin-1 C strings into a QStringList for addItems; a plain array such as
// kStationModes converts to the span directly.
QStringList items(std::span<const char* const> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromLatin1(t);
    return out;
}

} // namespace

// The bevels must exist before the build calls, because build_add_county_panel reads
// bevel_big_win_size->width() to cap the state list's popup.
Twnd_endec_cfg_gui::Twnd_endec_cfg_gui(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("wnd_endec_cfg_gui"));
    setWindowTitle(QStringLiteral("Encoder/Decoder Configuration"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    // The two form sizes, kept by hidden bevels.
    bevel_default_win_size = make<QFrame>(this, "bevel_default_win_size");
    // Hidden fixed-size frames that only hold sizes: show_panel resizes the dialog to one of them,
    // 420×260 for the event panel and 420×380 for the add-county and location panels.
    bevel_default_win_size->setFixedSize(420, 260);
    bevel_default_win_size->hide();
    bevel_big_win_size = make<QFrame>(this, "bevel_big_win_size");
    bevel_big_win_size->setFixedSize(420, 380);
    bevel_big_win_size->hide();

    build_event_panel();
    build_user_panel();
    build_add_county_panel();
    build_location_panel();
    build_unopened_panels();
    // FormCreate runs last because it hides every panel new_panel put into panels_ and fills
    // combo_state, which build_add_county_panel created.
    FormCreate();
}

Twnd_endec_cfg_gui::~Twnd_endec_cfg_gui() = default;

// Returns the dialog to the default size with no panel visible and reloads the state names; index
// -1 leaves no state chosen. combo_state's currentIndexChanged is connected to click_select_state,
// so the clear, the first addItem and the -1 all run it.
void Twnd_endec_cfg_gui::FormCreate()
{
    resize(bevel_default_win_size->size());
    for (QWidget* p : panels_)
        p->hide();
    combo_state->clear();
    for (const std::string& name : endec_entries::state_names())
        combo_state->addItem(binding::latin1(name));
    combo_state->setCurrentIndex(-1);
}

// A panel is a column: the body that panel_body inserts at the top, then a stretch, then a
// right-aligned OK/Cancel row. Cancel always rejects; OK accepts only when plain_accept, or else
// the caller connects its own handler. Each panel goes into the dialog's layout and into panels_,
// which show_panel, hide_panels and panel walk.
QWidget* Twnd_endec_cfg_gui::new_panel(const char* name, const char* accept, const char* cancel,
                                       bool plain_accept)
{
    auto* p = make<QWidget>(this, name);
    auto* column = new QVBoxLayout(p);
    column->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = make<QPushButton>(p, accept, QStringLiteral("OK"));
    auto* no = make<QPushButton>(p, cancel, QStringLiteral("Cancel"));
    // With no default or auto-default button, Enter in a field does not press OK; Enter on the
    // county list is handled in eventFilter instead.
    ok->setDefault(false);
    ok->setAutoDefault(false);
    no->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(no);
    // At this point the column holds [stretch, buttons]; panel_body inserts at index 0 and, when
    // it has a stretch, removes index 1, which is this spacer.
    column->addStretch(1);
    column->addLayout(buttons);
    if (plain_accept)
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    layout()->addWidget(p);
    panels_ << p;
    return p;
}

// Call once per panel. A second call would insert above the first body and push it to index 1,
// where a stretching call would take it out.
QVBoxLayout* Twnd_endec_cfg_gui::panel_body(QWidget* panel, int stretch)
{
    // The cast relies on new_panel having given every panel a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto* inner = new QVBoxLayout;
    column->insertLayout(0, inner, stretch);
    // Trace with stretch 1: [spacer, buttons] becomes [inner, spacer, buttons] after the insert,
    // and takeAt(1) leaves [inner (stretch 1), buttons].
    if (stretch > 0)
        delete column->takeAt(1); // the body takes the height the buttons' spacer held
    return inner;
}

// The height is the bevel's plus extra_height. For example, the event panel with its custom-code
// row is 260 + 20 = 280 pixels high.
void Twnd_endec_cfg_gui::show_panel(QWidget* shown, const QFrame* bevel, int extra_height)
{
    for (QWidget* p : panels_)
        p->setVisible(p == shown);
    resize(bevel->width(), bevel->height() + extra_height);
    show();
}

// Hiding the panels as well as the dialog means no stale panel is visible when show_panel is next
// called.
void Twnd_endec_cfg_gui::hide_panels()
{
    for (QWidget* p : panels_)
        p->hide();
    hide();
}

// A linear search by object name over panels_ only, so a bevel or any name new_panel did not make
// gives nullptr.
QWidget* Twnd_endec_cfg_gui::panel(const char* name) const
{
    for (QWidget* p : panels_)
        if (p->objectName() == QLatin1String(name))
            return p;
    return nullptr;
}

// The county and encoder-site panels get buttons but no body. All four panels here use
// plain_accept, so their OK simply accepts.
void Twnd_endec_cfg_gui::build_unopened_panels()
{
    panel_county_config = new_panel("panel_county_config", "btn_accept_county_cfg", "btn_cancel_county_cfg");
    panel_endec_sites_config = new_panel("panel_endec_sites_config", "btn_accept_endec_cfg", "btn_cancel_endec_cfg");
    panel_station_msg_gui = new_panel("panel_station_msg_gui", "btn_accept_station_msg", "btn_cancel_station_msg");
    build_station_panel(panel_station_msg_gui);

    // A second form of the event settings.
    panel_event_settings = new_panel("panel_event_settings", "btn_accept_event_settings", "btn_cancel_event_settings");
    // panel_body runs with stretch 0, so the spacer stays and the form sits at the top above it.
    auto* form = new QFormLayout;
    panel_body(panel_event_settings)->addLayout(form);
    form->addRow(make<QCheckBox>(panel_event_settings, "cb_enable_event2", QStringLiteral("Enable the EAS Event")));
    auto* scte = make<QSpinBox>(panel_event_settings, "spin_scte18_priority");
    // Same 0..15 range as spin_event_priority on the first event panel.
    scte->setRange(0, 15);
    form->addRow(QStringLiteral("SCTE-18 Priority"), scte);
    form->addRow(QStringLiteral("Automatic Mode"), make<QComboBox>(panel_event_settings, "combo_auto_mode"));
    form->addRow(QStringLiteral("Wait Time"), make<QComboBox>(panel_event_settings, "combo_wait_time"));
    auto* custom = new QHBoxLayout;
    cb_custom_event2 = make<QCheckBox>(panel_event_settings, "cb_custom_event2", QStringLiteral("Custom Event Code"));
    edit_custom_event2 = make<QLineEdit>(panel_event_settings, "edit_custom_event2");
    // Three characters at most, but unlike edit_custom_event this field has no validator.
    edit_custom_event2->setMaxLength(3);
    custom->addWidget(cb_custom_event2);
    custom->addWidget(edit_custom_event2);
    form->addRow(custom);
    // click_custom_event updates both checkbox/edit pairs, so clicking here also reapplies the
    // state of the first pair.
    connect(cb_custom_event2, &QCheckBox::clicked, this,
            [this] { qdeck::guarded_call("custom event", [&] { click_custom_event(); }); });
}

// change_station_msg_mode runs only after every widget it touches exists. The combo starts at
// index 0 (Disabled), so the memo is cleared and disabled before "Station ID" is placed in it.
void Twnd_endec_cfg_gui::build_station_panel(QWidget* panel)
{
    auto* column = panel_body(panel);
    column->addWidget(new QLabel(QStringLiteral("Station ID Message Settings"), panel));
    auto* form = new QFormLayout;
    column->addLayout(form);
    combo_station_msg_mode = make<QComboBox>(panel, "combo_station_msg_mode");
    combo_station_msg_mode->addItems(items(kStationModes));
    form->addRow(QStringLiteral("Mode"), combo_station_msg_mode);
    label_station_msg_mode = make<QLabel>(panel, "label_station_msg_mode");
    form->addRow(label_station_msg_mode);
    spin_cg_line = make<QSpinBox>(panel, "spin_cg_line");
    // Positions 1 to 11, starting at 11.
    spin_cg_line->setRange(1, 11);
    spin_cg_line->setValue(11);
    form->addRow(QStringLiteral("Position"), spin_cg_line);
    combo_cg_justify = make<QComboBox>(panel, "combo_cg_justify");
    combo_cg_justify->addItems(items(kJustify));
    form->addRow(QStringLiteral("Justification"), combo_cg_justify);
    spin_cg_dur = make<QSpinBox>(panel, "spin_cg_dur");
    // The range is 1 to 240 seconds. 30 is also the value change_station_msg_mode restores
    // whenever duration is disabled.
    spin_cg_dur->setRange(1, 240);
    spin_cg_dur->setValue(30);
    spin_cg_dur->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Duration"), spin_cg_dur);
    auto* colour = make<QComboBox>(panel, "combo_cg_color");
    colour->addItems(items(kCgColours));
    colour->setCurrentIndex(kDefaultCgColour);
    form->addRow(QStringLiteral("Color"), colour);
    label_station_msg_text = make<QLabel>(panel, "label_station_msg_text");
    form->addRow(label_station_msg_text);
    memo_station_msg = make<QPlainTextEdit>(panel, "memo_station_msg");
    form->addRow(memo_station_msg);
    auto* test_row = new QHBoxLayout;
    auto* test = make<QPushButton>(panel, "btn_test_station_msg", QStringLiteral("Test"));
    test->setAutoDefault(false);
    test_row->addWidget(test);
    test_row->addStretch(1);
    form->addRow(test_row);
    // Closing with result 2 lets a caller of exec tell Test apart from Accepted (1) and Rejected
    // (0).
    connect(test, &QPushButton::clicked, this, [this] { done(2); });
    // activated fires only on a user's choice and not on setCurrentIndex, so the initial state
    // comes from the explicit call below.
    connect(combo_station_msg_mode, &QComboBox::activated, this,
            [this] { qdeck::guarded_call("station message mode", [&] { change_station_msg_mode(); }); });
    change_station_msg_mode();
    memo_station_msg->setPlainText(QStringLiteral("Station ID"));
}

// Any index other than 1 or 2, including -1, uses rule row 0. Example, crawl (2): the position
// spin is enabled, justification is disabled and reset to Left, duration is disabled and reset to
// 30, and the memo is enabled with a 242-character limit.
void Twnd_endec_cfg_gui::change_station_msg_mode()
{
    const int item = combo_station_msg_mode->currentIndex();
    const StationMode& m = kStationModeRules[item == 1 || item == 2 ? item : 0];
    label_station_msg_mode->setText(QString::fromLatin1(m.explanation));
    spin_cg_line->setEnabled(m.line);
    combo_cg_justify->setEnabled(m.justify);
    if (!m.justify)
        combo_cg_justify->setCurrentIndex(0);
    spin_cg_dur->setEnabled(m.duration);
    if (!m.duration)
        spin_cg_dur->setValue(30);
    // Both caption and crawl take text; any other mode clears the memo and disables it.
    const bool text = item == 1 || item == 2;
    if (!text)
        memo_station_msg->clear();
    memo_station_msg->setEnabled(text);
    // The limit is applied even while the memo is disabled; row 0 sets 25.
    qdeck::limit_plain_text(*memo_station_msg, m.max_text);
    label_station_msg_text->setText(QString::fromLatin1(m.text_label));
}

namespace {

// How a key press on the second or third county box is treated: a field move, a lone modifier, or
// an ordinary key.
enum class KeyMove { none, next, previous, modifier };

// Shift+Tab may arrive as Tab with Shift or as Backtab, and both give previous. Arrow keys move
// focus instead of stepping the combo's items.
KeyMove county_key_move(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Tab:
        return event.modifiers() & Qt::ShiftModifier ? KeyMove::previous : KeyMove::next;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return KeyMove::next;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
        return KeyMove::previous;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return KeyMove::modifier;
    default:
        return KeyMove::none;
    }
}

} // namespace

// Only key presses are examined; every other event, and keys on other watched objects, go to
// QDialog's filter. list_state_fips is installed here in build_add_county_panel.
bool Twnd_endec_cfg_gui::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // press_key_user_county: any key clears the second or third county box,
    // but the keys that move between fields still move, and a modifier alone
    // (the Shift of Shift+Tab) is no key of its own.
    if (watched == combo_user_county[1] || watched == combo_user_county[2]) {
        // A lone modifier returns false so it still reaches the combo. Tab and arrow keys move
        // focus and are consumed.
        const KeyMove move = county_key_move(*static_cast<QKeyEvent*>(event));
        switch (move) {
        case KeyMove::modifier:
            return false;
        case KeyMove::next:
        case KeyMove::previous:
            focusNextPrevChild(move == KeyMove::next);
            return true;
        case KeyMove::none:
            break;
        }
        // Every other key empties the box and is consumed, so the combo never sees it: keys cannot
        // pick an item there, only clear it.
        static_cast<QComboBox*>(watched)->setCurrentIndex(-1);
        return true;
    }
    // press_key_fips_list: Enter adds the selected counties.
    if (watched == list_state_fips && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        qdeck::guarded_call("add county", [&] { finish_add_county(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
