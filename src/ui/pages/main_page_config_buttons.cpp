// The Main tab's buttons that send the whole configuration, read it back, and
// set or show the device clock.
#include "ui/pages/main_page.h"

#include "link/config_transfer.h"
#include "link/device_clock.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace qdeck {

using binding::make;

// Puts the four transfer and clock buttons on one line. Each click runs inside guarded_call under
// its own label: upload and download go to ctx_.transfer, and setting or reading the clock goes to
// ctx_.clock.
void MainPage::build_config_buttons(QBoxLayout* layout)
{
    auto* group = make<QGroupBox>(this, "grp_config_transfer");
    group->setTitle(QStringLiteral("Encoder/Decoder Configuration"));
    auto* line = new QHBoxLayout(group);
    btn_program_config = make<QPushButton>(group, "btn_program_config", QStringLiteral("Program Configuration"));
    btn_query_config = make<QPushButton>(group, "btn_query_config", QStringLiteral("Query Configuration"));
    btn_program_time = make<QPushButton>(group, "btn_program_time", QStringLiteral("Upload PC Time"));
    btn_get_time = make<QPushButton>(group, "btn_get_time", QStringLiteral("Query Encoder/Decoder Time"));
    for (QPushButton* b : {btn_program_config, btn_query_config, btn_program_time, btn_get_time})
        line->addWidget(b);
    // The stretch keeps the buttons at their natural width and packed to the left.
    line->addStretch(1);
    layout->addWidget(group);

    connect(btn_program_config, &QPushButton::clicked, this,
            [this] { guarded_call("upload", [this] { ctx_.transfer.click_program_config(); }); });
    connect(btn_query_config, &QPushButton::clicked, this,
            [this] { guarded_call("download", [this] { ctx_.transfer.click_query_config(); }); });
    connect(btn_program_time, &QPushButton::clicked, this,
            [this] { guarded_call("set clock", [this] { ctx_.clock.click_program_time(); }); });
    connect(btn_get_time, &QPushButton::clicked, this,
            [this] { guarded_call("read clock", [this] { ctx_.clock.click_get_time(); }); });
}

} // namespace qdeck
