/*
 * Builds the Utilities page's device-command widgets and turns their clicks into device commands.
 * The constructor lays out three button panels, the four test panels and the about panel. Each
 * test panel is one Panel record driven by panel_click, which hides the button panels while a test
 * panel is open and shows them again on Close. A start button's "tag" property holds 1 while its
 * test runs. start_payload reads the panel's inputs into bytes and DeviceCommands sends them; a
 * start that fails to get through is put back to stopped. The about panel refills its device lines
 * from the working configuration each time it opens.
 */
#include "ui/pages/utilities_page_tests.h"

#include "config/working_config.h"
#include "ui/bind/widget_helpers.h"
#include "ui/board_description.h"
#include "ui/guarded_call.h"
#include "ui/pages/page_context.h"
#include "ui/program_texts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::latin1;
using binding::make;
using binding::to_latin1;
using device_tests::TestPanel;

namespace {

// Upper bound on the CG test text that the line edit accepts.
constexpr int kCgTextLength = 1000;

// A caption given with CR LF breaks; the widget breaks at LF alone.
QString caption(const char* text) { return QString::fromLatin1(text).remove(QLatin1Char('\r')); }

// A push button whose caption may carry CR LF breaks; caption() drops the CR before the text is
// set.
QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    return make<QPushButton>(parent, name, caption(text));
}

// The outputs of the audio, CG and output tests.
QStringList main_outputs()
{
    // Fourteen items, "TTL 01" to "TTL 10" then "C.C. 01" to "C.C. 04". A check list's item order
    // is its bit order, so "C.C. 01", which is item 10, becomes bit 10 of checklist_mask.
    QStringList items;
    for (int i = 1; i <= 10; ++i)
        items << QStringLiteral("TTL %1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 4; ++i)
        items << QStringLiteral("C.C. %1").arg(i, 2, 10, QLatin1Char('0'));
    return items;
}

// "TTL 01" to "TTL 32": one item for each of the 32 bits that a uint32_t mask holds.
QStringList expansion_outputs()
{
    QStringList items;
    for (int i = 1; i <= 32; ++i)
        items << QStringLiteral("TTL %1").arg(i, 2, 10, QLatin1Char('0'));
    return items;
}

// Every item starts unchecked and user-checkable, so a freshly built list gives a mask of 0 until
// the operator ticks items.
QListWidget* check_list(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = make<QListWidget>(parent, name);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Radio buttons get ids 0, 1, 2 and so on in the order of `items`, and checkedId() later reports
// these ids; the first button is checked so that a choice exists from the start.
QButtonGroup* radio_group(QWidget* parent, QBoxLayout* layout, const char* name, const QStringList& items)
{
    auto* group = new QButtonGroup(parent);
    group->setObjectName(QString::fromLatin1(name));
    int id = 0;
    for (const QString& text : items) {
        auto* radio = new QRadioButton(text, parent);
        group->addButton(radio, id++);
        layout->addWidget(radio);
    }
    group->button(0)->setChecked(true);
    return group;
}

} // namespace

// Collects the checked flags in item order and hands them to the device-test encoding; a widget of
// any other class fails the cast and yields 0.
uint32_t checklist_mask(const QWidget* control)
{
    const auto* list = qobject_cast<const QListWidget*>(control);
    if (!list)
        return 0;
    // One flag per item in list order, so flag i becomes bit i of the mask.
    std::vector<bool> checked;
    for (int i = 0; i < list->count(); ++i)
        checked.push_back(list->item(i)->checkState() == Qt::Checked);
    return device_tests::checklist_mask(checked);
}

// Each button panel owns a QVBoxLayout that later steps reach through layout(). Panel 1 gets Abort
// and Reset, panel 2 the four test-open buttons from build_panels, and panel 3 About. btnAbout is
// made here, before build_about, so that the connection made there has a button to attach to.
UtilityTests::UtilityTests(const PageContext& context, QWidget* page, QBoxLayout* buttons, QBoxLayout* panels)
    : QObject(page), ctx_(context)
{
    static constexpr const char* kButtonPanels[] = {"panel_utils1", "panel_utils2", "panel_utils3"};
    for (int i = 0; i < 3; ++i) {
        auto* panel = make<QWidget>(page, kButtonPanels[i]);
        new QVBoxLayout(panel);
        panel_utils[i] = panel;
        buttons->addWidget(panel);
    }
    // The stretch after the three panels keeps them packed at the start of `buttons`.
    buttons->addStretch(1);
    btnAbort = button(page, "btnAbort", "Abort\r\nAlert");
    btnReset = button(page, "btnReset", "Reset\r\nHardware");
    btnAbout = button(page, "btnAbout", "ABOUT");
    auto* first = static_cast<QBoxLayout*>(panel_utils[0]->layout());
    first->addWidget(btnAbort);
    first->addWidget(btnReset);
    // Both buttons share btnAbortClick, which tells reset from abort by the button captured in the
    // lambda.
    for (QPushButton* b : {btnAbort, btnReset})
        connect(b, &QPushButton::clicked, this, [this, b] { guarded_call("abort", [&] { btnAbortClick(b); }); });
    build_panels(page, panels);
    build_about(page, panels);
    static_cast<QBoxLayout*>(panel_utils[2]->layout())->addWidget(btnAbout);
    // Stretches go in last, after every button, so each panel's buttons stay at its top.
    for (QWidget* p : panel_utils)
        static_cast<QBoxLayout*>(p->layout())->addStretch(1);
}

// The index is 1-based: n = 1 gives panel_utils[0], and 0, 4 or any other value gives nullptr.
QWidget* UtilityTests::button_panel(int n) const { return n >= 1 && n <= 3 ? panel_utils[n - 1] : nullptr; }

void UtilityTests::show_button_panels(bool shown)
{
    for (QWidget* p : panel_utils)
        p->setVisible(shown);
}

bool UtilityTests::test_panel_open() const
{
    // A panel whose box has not yet been built counts as closed.
    for (const Panel* p : {&audio_, &cg_, &gpo_, &calibration_})
        if (p->box && !p->box->isHidden())
            return true;
    return false;
}

void UtilityTests::build_panels(QWidget* page, QBoxLayout* panels)
{
    // The open buttons of the four test panels go into the second button panel.
    auto* second = static_cast<QBoxLayout*>(panel_utils[1]->layout());
    struct PanelRow {
        Panel* panel;
        TestPanel kind;
        const char* box, *open, *open_caption, *start, *start_caption, *running_caption, *close;
    };
    // One row per panel: its kind, the object names of its box and its open, start and close
    // buttons, and its captions. The open caption doubles as the box title, and the start caption
    // is restored whenever the test stops.
    const PanelRow rows[] = {
        {&audio_, TestPanel::audio, "pnlUtilA", "btnUtilA", "Test Audio", "btnATest", "Test Audio", "Stop Test",
         "btnATestCancel"},
        {&cg_, TestPanel::cg, "pnlCGutil", "btnCGtests", "Test CGs", "btnTestCG", "Test CGs", "Stop Test", "btnEXTcgs"},
        {&gpo_, TestPanel::gpo, "panel_gpo_test", "btn_test_gpo", "Test\r\nOutputs", "btn_start_gpo_test",
         "Start Test", "Stop Test", "btn_stop_gpo_test"},
        {&calibration_, TestPanel::hub_calibration, "panel_ask_cal", "btn_ask_cal", "Calibrate\r\nHub Sites",
         "btn_start_ask_cal", "Start Calibration", "Stop Calibration", "btn_close_ask_cal"},
    };
    for (const PanelRow& s : rows) {
        Panel& p = *s.panel;
        p.kind = s.kind;
        p.box = make<QGroupBox>(page, s.box);
        p.box->setTitle(caption(s.open_caption));
        p.open = button(page, s.open, s.open_caption);
        p.start = button(p.box, s.start, s.start_caption);
        // Tag 0 marks the test as stopped; running() reads 1 as running.
        p.start->setProperty("tag", 0);
        p.close = button(p.box, s.close, "Close");
        // The captions are kept on the Panel so that set_running can swap between them without
        // going back to the table.
        p.start_caption = s.start_caption;
        p.running_caption = s.running_caption;
        second->addWidget(p.open);
        // The inputs go above the start/stop and close row.
        auto* outer = new QVBoxLayout(p.box);
        auto* row = new QHBoxLayout;
        row->addWidget(p.start);
        row->addWidget(p.close);
        row->addStretch(1);
        outer->addLayout(row);
        p.box->hide();
        panels->addWidget(p.box);
        // p refers to a member Panel, so the lambda's reference stays valid for as long as this
        // object lives; each click reaches panel_click with the button that sent it.
        for (QPushButton* b : {p.open, p.start, p.close})
            connect(b, &QPushButton::clicked, this, [this, &p, b] { guarded_call("test panel", [&] { panel_click(p, b); }); });
    }

    // Each box's outer layout is the QVBoxLayout made above; the inputs are inserted at index 0,
    // ahead of the start/close row.
    const auto inputs = [](const Panel& p) { return static_cast<QVBoxLayout*>(p.box->layout()); };
    const QStringList outputs = main_outputs();
    auto* audio = new QHBoxLayout;
    inputs(audio_)->insertLayout(0, audio);
    auto* audio_choice = new QVBoxLayout;
    radAudioTest = radio_group(audio_.box, audio_choice, "radAudioTest",
                               {"Attention Tone", "FSK Preamble", "EAS Audio", "Tune-To Audio"});
    cbsATTLs = check_list(audio_.box, "cbsATTLs", outputs);
    audio->addLayout(audio_choice);
    audio->addWidget(cbsATTLs, 1);

    auto* cg = new QHBoxLayout;
    inputs(cg_)->insertLayout(0, cg);
    auto* cg_choice = new QVBoxLayout;
    radCGtest = radio_group(cg_.box, cg_choice, "radCGtest", {"Alignment Page", "Caption", "Crawl"});
    radCGtest->setExclusive(true); // one item always chosen
    edCGtest = make<QLineEdit>(cg_.box, "edCGtest", QStringLiteral("CG Test"));
    // This caps what the operator can type, and so the length of the text that to_latin1 converts
    // for the start payload.
    edCGtest->setMaxLength(kCgTextLength);
    cbxTCGadr = make<QComboBox>(cg_.box, "cbxTCGadr");
    cbxTCGadr->addItems({QStringLiteral("Internal CG Only"), QStringLiteral("All CGs")});
    cbTCGaudio = make<QCheckBox>(cg_.box, "cbTCGaudio", QStringLiteral("Play Attention Tone"));
    cb_test_ask = make<QCheckBox>(cg_.box, "cb_test_ask", QStringLiteral("Enable Hub Sites"));
    for (QWidget* w : std::initializer_list<QWidget*>{edCGtest, cbxTCGadr, cbTCGaudio, cb_test_ask})
        cg_choice->addWidget(w);
    cbsCGtest = check_list(cg_.box, "cbsCGtest", outputs);
    cg->addLayout(cg_choice);
    cg->addWidget(cbsCGtest, 1);

    auto* gpo = new QHBoxLayout;
    inputs(gpo_)->insertLayout(0, gpo);
    cb_list_gpo_test = check_list(gpo_.box, "cb_list_gpo_test", outputs);
    cb_list_exp_gpo_test = check_list(gpo_.box, "cb_list_exp_gpo_test", expansion_outputs());
    // The GPO test carries two masks, the main outputs and the expansion outputs, along with this
    // hub-sites flag.
    cb_enable_test_ask = make<QCheckBox>(gpo_.box, "cb_enable_test_ask", QStringLiteral("Enable Hub Sites"));
    gpo->addWidget(cb_list_gpo_test, 1);
    gpo->addWidget(cb_list_exp_gpo_test, 1);
    auto* gpo_side = new QVBoxLayout;
    gpo_side->addWidget(cb_enable_test_ask);
    gpo->addLayout(gpo_side);

}

void UtilityTests::build_about(QWidget* page, QBoxLayout* panels)
{
    // The about panel starts hidden in `panels`. Its first label shows the window caption, and its
    // second shows the device lines that btnAboutClick fills in.
    pnlAbout = make<QGroupBox>(page, "pnlAbout");
    auto* column = new QVBoxLayout(pnlAbout);
    lblAbout = make<QLabel>(pnlAbout, "lblAbout", QString::fromLatin1(window_caption));
    lblAboutDevice = make<QLabel>(pnlAbout, "lblAboutDevice");
    btnAboutOK = button(pnlAbout, "btnAboutOK", "OK");
    column->addWidget(lblAbout);
    column->addWidget(lblAboutDevice);
    column->addWidget(btnAboutOK, 0, Qt::AlignLeft);
    pnlAbout->hide();
    panels->addWidget(pnlAbout);
    // About and OK share one handler, which tells them apart by the sender.
    for (QPushButton* b : {btnAbout, btnAboutOK})
        connect(b, &QPushButton::clicked, this, [this, b] { guarded_call("about", [&] { btnAboutClick(b); }); });
}

bool UtilityTests::running(const QPushButton* start) { return start->property("tag").toInt() == 1; }

// Keeps the tag and the caption in step: on gives tag 1 and the running caption, off gives tag 0
// and the start caption.
void UtilityTests::set_running(Panel& p, bool on)
{
    p.start->setProperty("tag", on ? 1 : 0);
    p.start->setText(caption(on ? p.running_caption : p.start_caption));
}

// Reads the open panel's inputs at the moment of the start; a kind that is not in the switch
// returns empty bytes.
device_tests::Bytes UtilityTests::start_payload(const Panel& p) const
{
    switch (p.kind) {
    case TestPanel::audio: return device_tests::audio_test_start(radAudioTest->checkedId(), checklist_mask(cbsATTLs));
    case TestPanel::cg: {
        device_tests::CgTest t;
        // checkedId() is -1 when no radio is checked; std::max turns that into item 0.
        t.item = std::max(radCGtest->checkedId(), 0);
        // Combo index 1 is "All CGs"; index 0, "Internal CG Only", leaves all_cgs false.
        t.all_cgs = cbxTCGadr->currentIndex() == 1;
        t.attention_tone = cbTCGaudio->isChecked();
        t.hub_sites = cb_test_ask->isChecked();
        t.outputs = checklist_mask(cbsCGtest);
        t.text = to_latin1(edCGtest->text());
        return device_tests::cg_test_start(t);
    }
    case TestPanel::gpo:
        return device_tests::gpo_test_start(checklist_mask(cb_list_gpo_test), cb_enable_test_ask->isChecked(),
                                            checklist_mask(cb_list_exp_gpo_test));
    case TestPanel::hub_calibration: return device_tests::hub_calibration(true);
    }
    return {};
}

// Open resets the panel, Start toggles the test and Close hides the panel. Only Start and Close
// can produce bytes, and at most one payload goes out per click.
void UtilityTests::panel_click(Panel& p, QObject* sender)
{
    std::optional<device_tests::Bytes> payload;
    bool starting = false;
    // Opening shows the panel stopped with its start caption, the hub-sites box cleared and the
    // audio choice back on its first item, whatever state the panel was left in.
    if (sender == p.open) {
        set_running(p, false);
        if (p.kind == TestPanel::cg)
            cb_test_ask->setChecked(false);
        if (p.kind == TestPanel::gpo)
            cb_enable_test_ask->setChecked(false);
        if (p.kind == TestPanel::audio)
            radAudioTest->button(0)->setChecked(true);
        show_button_panels(false);
        p.box->show();
        return;
    }
    // The tag decides the direction. A stopped test gives starting = true, the running caption and
    // the start bytes; a running one gives the stop bytes for this kind. For example, a click on
    // "Stop Test" sends test_stop and restores "Test Audio".
    if (sender == p.start) {
        starting = !running(p.start);
        set_running(p, starting);
        payload = starting ? start_payload(p) : device_tests::test_stop(p.kind);
    } else if (sender == p.close) {
        p.box->hide();
        show_button_panels(true);
        // A stop goes out only when the test was still running at the moment of Close.
        if (running(p.start))
            payload = device_tests::test_stop(p.kind);
        // Only the CG panel's start button goes back to its start caption here; the others are
        // reset when their panel is next opened.
        if (p.kind == TestPanel::cg)
            set_running(p, false);
    }
    if (!payload)
        return;
    // send_test's result matters only for a start; a stop, or a start that was delivered, leaves
    // the button as set above.
    const auto sent = device_tests::DeviceCommands(ctx_.link, ctx_.view).send_test(p.kind, *payload);
    // A start that never reached the device, or that it refused, leaves the test stopped.
    if (starting && (sent == device_tests::TestSent::not_sent || sent == device_tests::TestSent::refused))
        set_running(p, false);
}

void UtilityTests::btnAbortClick(QObject* sender)
{
    // The argument is true for the Reset button and false for Abort.
    device_tests::DeviceCommands(ctx_.link, ctx_.view).abort_or_reset(sender == btnReset);
}

void UtilityTests::btnAboutClick(QObject* sender)
{
    // OK only hides the panel. The About button rebuilds the device text on every click, so the
    // text matches the working configuration as it stands at that moment.
    if (sender == btnAboutOK) {
        pnlAbout->hide();
        return;
    }
    QStringList lines;
    // Each line is converted from Latin-1, and the lines are joined with LF so that each becomes
    // one line of the label.
    for (const std::string& line : board_description_lines(config::working_config().board_info.rec))
        lines << latin1(line);
    lblAboutDevice->setText(lines.join(QLatin1Char('\n')));
    pnlAbout->show();
}

} // namespace qdeck
