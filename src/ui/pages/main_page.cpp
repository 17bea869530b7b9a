// The Main tab: its layout, the current site with the site operations, and
// the import and export of a site file.
#include "ui/pages/main_page.h"

#include "link/operation_guard.h"
#include "link/operation_view.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialog_site_panel.h"
#include "ui/guarded_call.h"
#include "ui/program_texts.h"
#include "ui/site_ops.h"
#include "ui/site_panel_ops.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdeck {

using binding::latin1;
using binding::make;

// The site panel is built from the shared dialog before any group exists, because the site
// buttons' handlers hand it to every site operation; the four groups then stack top to bottom in
// the order called below.
MainPage::MainPage(const PageContext& context, QWidget* parent)
    : Page(context, parent), site_panel_(std::make_unique<DialogSitePanel>(context.dialog))
{
    auto* layout = new QVBoxLayout(body());
    layout->setSpacing(2); // the group titles already part the groups; the page must fit a 720-line screen
    // The device group is built before the communication group, so the registry receives the
    // device information entry ahead of the communication settings entry.
    build_site_controls(layout);
    build_device_controls(layout);
    build_comm_controls(layout);
    build_config_buttons(layout);
    // The stretch takes any height left over, so the groups stay packed at the top instead of
    // spreading out.
    layout->addStretch(1);
}

// Defined here rather than in the header so that the unique_ptr's deleter sees DialogSitePanel as
// a complete type, which the header only forward-declares.
MainPage::~MainPage() = default;

void MainPage::build_site_controls(QBoxLayout* layout)
{
    auto* site = make<QGroupBox>(this, "grp_site");
    site->setTitle(QStringLiteral("QuorDECK System"));
    auto* site_layout = new QVBoxLayout(site);
    label_curr_site = make<QLabel>(site, "label_curr_site");
    QFont bold = label_curr_site->font();
    bold.setBold(true);
    label_curr_site->setFont(bold);
    site_layout->addWidget(label_curr_site);
    auto* buttons = new QHBoxLayout;
    btn_select_site = make<QPushButton>(site, "btn_select_site", QStringLiteral("Select"));
    btn_add_site = make<QPushButton>(site, "btn_add_site", QStringLiteral("Add"));
    btn_change_site = make<QPushButton>(site, "btn_change_site", QStringLiteral("Modify"));
    btn_delete_site = make<QPushButton>(site, "btn_delete_site", QStringLiteral("Delete"));
    btn_import_config = make<QPushButton>(site, "btn_import_config", QStringLiteral("Import"));
    btn_export_config = make<QPushButton>(site, "btn_export_config", QStringLiteral("Export"));
    for (QPushButton* b :
         {btn_select_site, btn_add_site, btn_change_site, btn_delete_site, btn_import_config, btn_export_config})
        buttons->addWidget(b);
    site_layout->addLayout(buttons);
    layout->addWidget(site);

    // Wraps a site operation in a click handler. Each click builds a fresh SitePanelHost holding
    // the site host, the guard, the panel, a callback that enables or disables the pages, and one
    // that raises service_word_entered. It then runs the operation inside guarded_call, using the
    // label given in what.
    const auto site_op = [this](const char* what, auto op) {
        return [this, what, op] {
            guarded_call(what, [&] {
                SitePanelHost h{ctx_.site_host, ctx_.guard, *site_panel_,
                                [this](bool on) { ctx_.view.set_pages_enabled(on); },
                                [this] { emit service_word_entered(); }};
                op(h);
            });
        };
    };
    // Select and Delete share click_select_site, and the flag is true only for Delete; Add and
    // Modify share click_add_site, and the flag is true only for Add.
    connect(btn_select_site, &QPushButton::clicked, this,
            site_op("select", [](SitePanelHost& h) { click_select_site(h, false); }));
    connect(btn_delete_site, &QPushButton::clicked, this,
            site_op("delete", [](SitePanelHost& h) { click_select_site(h, true); }));
    connect(btn_add_site, &QPushButton::clicked, this,
            site_op("add", [](SitePanelHost& h) { click_add_site(h, true); }));
    connect(btn_change_site, &QPushButton::clicked, this,
            site_op("modify", [](SitePanelHost& h) { click_add_site(h, false); }));
    // Import and Export bypass SitePanelHost; they differ only in the export flag passed to
    // click_import_config.
    connect(btn_import_config, &QPushButton::clicked, this,
            [this] { guarded_call("import", [&] { click_import_config(false); }); });
    connect(btn_export_config, &QPushButton::clicked, this,
            [this] { guarded_call("export", [&] { click_import_config(true); }); });
}

void MainPage::show_site_name() { label_curr_site->setText(latin1(ctx_.state.site.name)); }

void MainPage::click_import_config(bool export_mode)
{
    // When the guard grants no scope because another operation holds it, the click does nothing:
    // the pages are not touched and no prompt opens.
    const OperationGuard::Scope busy = ctx_.guard.begin();
    if (!busy)
        return;
    ctx_.view.set_pages_enabled(false);
    const std::string start = ctx_.state.configs_dir;
    // Export offers only .cfg files, while import also accepts .dat. Both prompts start in the
    // site state's configs directory.
    if (export_mode) {
        const std::string chosen =
            platform::prompts().save_file({kExportTitle, "QuorDECK Configuration Files|*.cfg", start});
        export_config(ctx_.site_host, chosen);
    } else {
        const std::string chosen =
            platform::prompts().open_file({kImportTitle, "QuorDECK Configuration Files|*.cfg;*.dat", start});
        import_config(ctx_.site_host, chosen);
    }
    // Both branches end here. The method clears query_in_progress and enables the pages again
    // after the import or export call returns.
    ctx_.state.query_in_progress = false;
    ctx_.view.set_pages_enabled(true);
}

} // namespace qdeck
