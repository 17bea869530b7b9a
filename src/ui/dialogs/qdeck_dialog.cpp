/*
 * A message dialog whose four panels (upload progress, S-record file choice, site choice and port
 * type choice) share one grid cell over a wait-message page. set_shown keeps an ordered list of
 * shown parts; the last panel shown is raised, and it is the one reject answers for. Buttons do
 * not return results: they write numbers into tag fields, which a caller waits on with
 * wait_while_tag until the value leaves the waiting value. showing_ marks a show made through
 * show_dialog, and reject depends on it.
 */
#include "ui/dialogs/qdeck_dialog.h"

#include "platform/event_wait.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/qdeck_dialog_texts.h"
#include "ui/guarded_call.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

using binding::make;
using QdeckDialog::Part;
namespace texts = QdeckDialog::texts;

namespace {

constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 220;
constexpr int kSiteNameLength = 30;

QPushButton* button(const char* name, const char* text)
{
    // Widgets are made without a parent; the layouts below reparent them.
    auto* b = make<QPushButton>(nullptr, name, text);
    // Enter must never press a button behind the caller's back.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QLabel* centred_label(const char* name, const char* text)
{
    auto* l = make<QLabel>(nullptr, name, text);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

// A panel covers the whole dialog, as the wait message's own page does.
QFrame* panel(const char* name)
{
    auto* p = make<QFrame>(nullptr, name);
    // The filled background keeps a lower panel or the wait page from showing through a raised
    // panel.
    p->setAutoFillBackground(true);
    p->setFrameShape(QFrame::StyledPanel);
    p->hide();
    return p;
}

QHBoxLayout* centred_row(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (auto* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

// These four parts are the panels; the others are single widgets inside the dialog. top_panel and
// set_shown use this test.
bool is_panel(Part p)
{
    return p == Part::upload_panel || p == Part::srecord_panel || p == Part::site_panel || p == Part::port_type_panel;
}

} // namespace

TwndQDECKmsg::TwndQDECKmsg(QdeckDialog::LinkControl* link, QWidget* parent) : QDialog(parent), link_(link)
{
    setObjectName("TwndQDECKmsg");
    setWindowTitle(texts::caption);
    // build must run first, because FormCreate reads the size of bvlDialogSize.
    build();
    FormCreate();
}

void TwndQDECKmsg::build()
{
    // A hidden frame that only carries the 400×220 size FormCreate gives the dialog.
    bvlDialogSize = make<QFrame>(this, "bvlDialogSize");
    bvlDialogSize->setFixedSize(kDialogWidth, kDialogHeight);
    bvlDialogSize->hide();

    // The wait message's page.
    auto* base = new QWidget;
    lblWait = centred_label("lblWait", texts::default_wait);
    lblWait->hide();
    btnEXT = button("btnEXT", texts::cancel);
    btnEXT->hide();
    auto* base_layout = new QVBoxLayout(base);
    base_layout->addStretch();
    base_layout->addWidget(lblWait);
    base_layout->addLayout(centred_row({btnEXT}));
    base_layout->addStretch();

    pnlULoad = panel("pnlULoad");
    lblULoad = centred_label("lblULoad", texts::default_wait);
    barUload = make<QProgressBar>(nullptr, "barUload");
    barUload->setTextVisible(false);
    btnFAbort = button("btnFAbort", texts::abort);
    cbTerm = make<QCheckBox>(nullptr, "cbTerm", texts::enable_terminal);
    auto* upload = new QVBoxLayout(pnlULoad);
    upload->addStretch();
    upload->addWidget(lblULoad);
    upload->addWidget(barUload);
    auto* upload_row = new QHBoxLayout;
    upload_row->addWidget(cbTerm);
    upload_row->addStretch();
    upload_row->addWidget(btnFAbort);
    upload->addLayout(upload_row);
    upload->addStretch();

    pnlSCompile = panel("pnlSCompile");
    lblSRecTitle = centred_label("lblSRecTitle", texts::srecord_title);
    cblSCompile = make<QListWidget>(nullptr, "cblSCompile");
    for (const char* file : texts::srecord_files) {
        // cblSCompileClickCheck reaches these items by their positions,
        // texts::srecord_flash_tables and texts::srecord_rom_tables, so the order of
        // texts::srecord_files matters.
        auto* item = new QListWidgetItem(file, cblSCompile);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    lblSRecDlg = centred_label("lblSRecDlg", texts::default_wait);
    lblSRecDlg->hide();
    btnSCompile = button("btnSCompile", texts::ok);
    btnSRECcancel = button("btnSRECcancel", texts::cancel);
    auto* srecord = new QVBoxLayout(pnlSCompile);
    srecord->addWidget(lblSRecTitle);
    srecord->addWidget(cblSCompile, 1);
    srecord->addWidget(lblSRecDlg);
    srecord->addLayout(centred_row({btnSCompile, btnSRECcancel}));

    pnlSites = panel("pnlSites");
    label_site_title = centred_label("label_site_title", "");
    list_sites = make<QListWidget>(nullptr, "list_sites");
    // Key presses on the site list reach eventFilter and then key_press_list_sites.
    list_sites->installEventFilter(this);
    label_site_name = make<QLabel>(nullptr, "label_site_name", texts::system_name);
    edit_site_name = make<QLineEdit>(nullptr, "edit_site_name");
    edit_site_name->setMaxLength(kSiteNameLength);
    label_site_name->setBuddy(edit_site_name);
    btn_site_accept = button("btn_site_accept", texts::accept);
    btn_site_cancel = button("btn_site_cancel", texts::cancel);
    // The list takes the height when it shows; without it the title, the name
    // and the buttons stay together in the middle.
    label_site_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* sites = new QVBoxLayout(pnlSites);
    sites->addStretch();
    sites->addWidget(label_site_title);
    sites->addWidget(list_sites, 1);
    auto* name_row = new QHBoxLayout;
    name_row->addWidget(label_site_name);
    name_row->addWidget(edit_site_name, 1);
    sites->addLayout(name_row);
    sites->addLayout(centred_row({btn_site_accept, btn_site_cancel}));
    sites->addStretch();

    pnlComSel = panel("pnlComSel");
    Label19 = centred_label("Label19", texts::port_type_title);
    radComSel = make<QGroupBox>(nullptr, "radComSel");
    port_types_ = new QButtonGroup(this);
    auto* choices = new QVBoxLayout(radComSel);
    for (int i = 0; i < int(std::size(texts::port_types)); ++i) {
        auto* radio = new QRadioButton(texts::port_types[i]);
        // Button ids equal indices into texts::port_types, so checkedId returns that index.
        port_types_->addButton(radio, i);
        choices->addWidget(radio);
    }
    // The first type starts ticked, so checkedId does not return -1 before a choice is made.
    port_types_->button(0)->setChecked(true);
    btnComSel = button("btnComSel", texts::accept);
    auto* comsel = new QVBoxLayout(pnlComSel);
    comsel->addStretch();
    comsel->addWidget(Label19);
    comsel->addLayout(centred_row({radComSel}));
    comsel->addLayout(centred_row({btnComSel}));
    comsel->addStretch();

    // Every panel lies over the wait message's page and fills the dialog.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // All five widgets sit in cell (0,0); which one is on top depends on the raise in set_shown.
    for (QWidget* w : {base, static_cast<QWidget*>(pnlULoad), static_cast<QWidget*>(pnlSCompile),
                       static_cast<QWidget*>(pnlSites), static_cast<QWidget*>(pnlComSel)})
        grid->addWidget(w, 0, 0);

    connect(btnFAbort, &QPushButton::clicked, this, [this] { btnFAbortClick(); });
    connect(btnEXT, &QPushButton::clicked, this, [this] { btnEXTClick(); });
    // Each prompt button passes its own pointer to btnPromptClick, which maps it to a tag and a
    // value.
    for (QPushButton* b : {btnSCompile, btnSRECcancel, btn_site_accept, btn_site_cancel, btnComSel})
        connect(b, &QPushButton::clicked, this, [this, b] { btnPromptClick(b); });
    // A double-click on a site answers as Accept.
    connect(list_sites, &QListWidget::itemDoubleClicked, this, [this] { btnPromptClick(list_sites); });
    // Return in the name entry accepts, as ACCEPT does.
    connect(edit_site_name, &QLineEdit::returnPressed, this, [this] { btnPromptClick(btn_site_accept); });
    // Every tick change re-checks the rule that the flash and ROM tables exclude each other.
    connect(cblSCompile, &QListWidget::itemChanged, this, [this] { cblSCompileClickCheck(); });
}

void TwndQDECKmsg::FormCreate()
{
    resize(bvlDialogSize->size());
}

QWidget* TwndQDECKmsg::part_widget(Part part) const
{
    switch (part) {
    case Part::wait_text: return lblWait;
    case Part::cancel_button: return btnEXT;
    case Part::upload_panel: return pnlULoad;
    case Part::abort_button: return btnFAbort;
    case Part::terminal_box: return cbTerm;
    case Part::srecord_panel: return pnlSCompile;
    case Part::site_panel: return pnlSites;
    case Part::port_type_panel: return pnlComSel;
    }
    return nullptr;
}

void TwndQDECKmsg::show_dialog()
{
    // showing_ tells reject that a caller may be waiting on this dialog.
    showing_ = true;
    show();
    raise();
    activateWindow();
}

void TwndQDECKmsg::hide_dialog()
{
    showing_ = false;
    hide();
}

void TwndQDECKmsg::set_shown(Part part, bool on)
{
    // Erasing before pushing keeps each part in the list at most once, ordered by when it was last
    // shown. For example, showing upload, then site, then upload again gives [site, upload], and
    // top_panel returns upload.
    std::erase(shown_parts_, part);
    if (on)
        shown_parts_.push_back(part);
    QWidget* w = part_widget(part);
    w->setVisible(on);
    if (on && is_panel(part))
        w->raise();
}

bool TwndQDECKmsg::shown(Part part) const
{
    return std::find(shown_parts_.begin(), shown_parts_.end(), part) != shown_parts_.end();
}

bool TwndQDECKmsg::top_panel(Part& panel) const
{
    // The search runs from the back, so the panel shown last wins.
    const auto it = std::find_if(shown_parts_.rbegin(), shown_parts_.rend(), is_panel);
    if (it == shown_parts_.rend())
        return false;
    panel = *it;
    return true;
}

void TwndQDECKmsg::reset_wait_text()
{
    lblWait->setText(texts::default_wait);
}

int TwndQDECKmsg::wait_while_tag(const int& tag, int waiting)
{
    // platform::wait_until is repeated with the largest uint32 timeout until the predicate holds;
    // a false return only starts another wait. tag is read by reference, so a click handler
    // writing that field ends the loop, and the new value is returned.
    while (!platform::wait_until([&] { return tag != waiting; }, std::numeric_limits<uint32_t>::max())) {
    }
    return tag;
}

int TwndQDECKmsg::radComSel_index() const
{
    // Returns -1 when no button is checked.
    return port_types_->checkedId();
}

void TwndQDECKmsg::set_radComSel_index(int index)
{
    // An index with no button leaves the choice unchanged.
    if (auto* b = port_types_->button(index))
        b->setChecked(true);
}

void TwndQDECKmsg::ShowPanel(bool show, Part panel, const QString& caption, const QString& /*text*/)
{
    // Only the S-record panel is handled; any other panel returns with nothing changed, and the
    // text argument is not used.
    if (panel != Part::srecord_panel)
        return;
    if (show) {
        lblSRecDlg->hide();
        cblSCompile->show();
        set_shown(Part::srecord_panel, true);
        if (!caption.isEmpty())
            setWindowTitle(caption);
        show_dialog();
    } else {
        // Hiding also hides the upload panel and resets the label texts, so the next show starts
        // from the defaults.
        set_shown(Part::srecord_panel, false);
        lblSRecDlg->hide();
        set_shown(Part::upload_panel, false);
        lblULoad->setText(texts::default_wait);
        lblSRecTitle->show();
        hide_dialog();
    }
}

void TwndQDECKmsg::btnFAbortClick()
{
    // The field is set to 1 for a caller waiting on it.
    btnFAbort_tag = 1;
}

void TwndQDECKmsg::btnPromptClick(QObject* sender)
{
    // Answers: S-record OK gives 0 and its cancel gives -1; site Accept or a double-click gives 1
    // and site Cancel gives -1; port type Accept gives 1. Any other sender changes nothing.
    const struct {
        QObject* sender;
        int* tag;
        int value;
    } answers[] = {
        {btnSRECcancel, &btnSCompile_tag, -1},  {btnSCompile, &btnSCompile_tag, 0},
        {btn_site_accept, &btn_site_accept_tag, 1}, {list_sites, &btn_site_accept_tag, 1},
        {btn_site_cancel, &btn_site_accept_tag, -1}, {btnComSel, &btnComSel_tag, 1},
    };
    for (const auto& a : answers)
        if (a.sender == sender)
            *a.tag = a.value;
}

void TwndQDECKmsg::cblSCompileClickCheck()
{
    auto* flash = cblSCompile->item(texts::srecord_flash_tables);
    auto* rom = cblSCompile->item(texts::srecord_rom_tables);
    // Ticking both unticks ROM. The itemChanged that this raises finds only one ticked and stops
    // there.
    if (flash->checkState() == Qt::Checked && rom->checkState() == Qt::Checked)
        rom->setCheckState(Qt::Unchecked);
}

void TwndQDECKmsg::btnEXTClick()
{
    // Only a button reading Cancel hangs up; any other caption just closes the dialog.
    if (btnEXT->text() == texts::cancel && link_ != nullptr) {
        // Hanging up reaches the ports; whatever they raise stays here, so the dialog still closes.
        qdeck::guarded_call("cancel", [this] {
            if (link_->modem_link())
                link_->click_disconnect();
            else
                link_->set_user_cancel();
        });
    }
    // The connect tag is always cleared. The caption and wait text are then restored so the next
    // wait starts from the defaults.
    if (link_ != nullptr)
        link_->clear_connect_tag();
    hide_dialog();
    set_shown(Part::cancel_button, false);
    btnEXT->setText(texts::cancel);
    reset_wait_text();
}

void TwndQDECKmsg::reject()
{
    // Without show_dialog, reject closes the dialog as usual.
    if (!showing_) {
        QDialog::reject(); // not shown by a caller: nothing waits on it
        return;
    }
    Part panel{};
    if (!top_panel(panel)) {
        // The bare wait message: only a wait that offers CANCEL can be left.
        if (shown(Part::cancel_button))
            btnEXTClick();
        return;
    }
    // Each panel's Escape gives that panel's cancel answer. The port type panel has no cancel
    // button, so its tag gets kPortTypeDeclined. The dialog is not hidden here.
    switch (panel) {
    case Part::upload_panel: btnFAbortClick(); break;
    case Part::srecord_panel: btnPromptClick(btnSRECcancel); break;
    case Part::site_panel: btnPromptClick(btn_site_cancel); break;
    case Part::port_type_panel: btnComSel_tag = QdeckDialog::kPortTypeDeclined; break;
    default: break;
    }
}

bool TwndQDECKmsg::eventFilter(QObject* watched, QEvent* event)
{
    // For a key press on the site list, key_press_list_sites's return decides whether the event is
    // consumed.
    if (watched == list_sites && event->type() == QEvent::KeyPress)
        return key_press_list_sites(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}
