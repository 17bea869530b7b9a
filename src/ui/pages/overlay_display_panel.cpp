/*
 * Builds the overlay page's display group from three bound sub-groups: Text, Crawl, and a Colors
 * group whose three boxes serve one of five colour triples, chosen with a combo box. The two row
 * tables map widget object names to byte ranges of the working config's display record. Edits run
 * the matching get_ method through on_edit; that method stores the widgets into the record under
 * read_back with the lumen modified flag, then validates it. The show_ methods validate the record
 * first and then fill the widgets. The constructor registers the two halves with the page
 * registry, each with its fill, its read-back and the tables bound over the record's bytes.
 */
#include "ui/pages/overlay_display_panel.h"

#include "config/working_config.h"
#include "ui/bind/build_rows.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/page_registry.h"
#include "ui/bind/query_scope.h"
#include "ui/bind/read_back.h"
#include "ui/bind/widget_helpers.h"
#include "ui/guarded_call.h"
#include "ui/pages/bound_groups.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include <array>

namespace qdeck {

using binding::make;

namespace {

// Both font lists take this one array, so the static text and crawl fonts offer the same three
// items.
constexpr const char* kFonts[] = {"EAS Font 1", "EAS Font 2", "EAS Font 3"};

// One table serves both the Text and Crawl groups; bound_group picks its rows by object name, and
// connect_rows wires every row. The spin rows carry their ranges; for example, the crawl position
// box accepts 1 to 478 and the static text position box 1 to 479.
constexpr binding::Row kDisplayRows[] = {
    // The read-back sets the flags from these two boxes alone.
    binding::rewritten(
        binding::check("cbBoldText", "Bold Text", QD_FIELD(tLumenDisplay, flags), lumen_config::kFlagBoldText)),
    binding::rewritten(
        binding::check("cbImageOnTop", "Images on Top", QD_FIELD(tLumenDisplay, flags), lumen_config::kFlagImageOnTop)),
    binding::check("cbShowEventText", "Show EAS Event Static Text", QD_FIELD(tLumenDisplay, show_static_text), 1),
    binding::spin("spinStaticTextPosition", "Static Text Position", QD_FIELD(tLumenDisplay, static_position), 1, 479),
    binding::spin("spinCrawlPosition", "Crawl Position", QD_FIELD(tLumenDisplay, crawl_position), 1, 478),
    binding::spin("spinCrawlSpeed", "Crawl Speed", QD_FIELD(tLumenDisplay, crawl_speed), 1, 10),
    binding::spin("spinCrawlRepeat", "Crawl Repeats", QD_FIELD(tLumenDisplay, crawl_repeats), 1, 99),
    binding::combo_index("cboStaticTextFont", "Static Text Font", QD_FIELD(tLumenDisplay, static_font), kFonts, 1),
    binding::spin("spinStaticTextSize", "Static Text Size", QD_FIELD(tLumenDisplay, static_size), 8, 40),
    binding::combo_index("cboCrawlFont", "Crawl Font", QD_FIELD(tLumenDisplay, crawl_font), kFonts, 1),
    binding::spin("spinCrawlSize", "Crawl Size", QD_FIELD(tLumenDisplay, crawl_size), 8, 80),
};

// The item order is the index into kColourRows: item 0 is the static text triple, and items 1 to 4
// are the crawl triples in order.
constexpr const char* kColourTypes[] = {"Static Text", "Crawl, Watches", "Crawl, Warnings", "Crawl, Tests",
                                        "Crawl, Emergencies"};
constexpr size_t kColourKinds = std::size(kColourTypes);
// Each colour is one 32-bit word of the record, so a triple's three colours lie 4 bytes apart.
constexpr size_t kWord = sizeof(uint32_t);

// The three colour boxes over one triple (text, background, edge).
constexpr std::array<binding::Row, 3> colour_rows(size_t triple_offset)
{
    // For a triple starting at offset o, the text colour is at o, the background at o + 4 and the
    // edge at o + 8.
    return {binding::colour("cboTextColor", "Text", {triple_offset, kWord, false}),
            binding::colour("cboBgColor", "Background", {triple_offset + kWord, kWord, false}),
            binding::colour("cboEdgeColor", "Edge", {triple_offset + 2 * kWord, kWord, false})};
}
// The crawl triples lie back to back, so triple k of crawl_colours starts 12 * k bytes into it.
constexpr size_t kTripleSize = 3 * kWord;
// These are indexed by the combo item. For example, item 2, "Crawl, Warnings", binds the boxes at
// crawl_colours + 12, + 16 and + 20.
constexpr std::array<binding::Row, 3> kColourRows[kColourKinds] = {
    colour_rows(offsetof(tLumenDisplay, static_colours)),
    colour_rows(offsetof(tLumenDisplay, crawl_colours) + 0 * kTripleSize),
    colour_rows(offsetof(tLumenDisplay, crawl_colours) + 1 * kTripleSize),
    colour_rows(offsetof(tLumenDisplay, crawl_colours) + 2 * kTripleSize),
    colour_rows(offsetof(tLumenDisplay, crawl_colours) + 3 * kTripleSize),
};

// Returns a reference into the working config, so each call sees the record as it stands at that
// moment.
tLumenDisplay& display() { return config::working_config().lumen.rec.display; }

} // namespace

OverlayDisplayPanel::OverlayDisplayPanel(const PageContext& context, QWidget* parent)
    : QGroupBox(parent), ctx_(context)
{
    setObjectName(QStringLiteral("grp_lumen_display"));
    setTitle(QStringLiteral("Display Settings"));
    auto* line = new QHBoxLayout(this);
    // The two flag check boxes sit in the Text group together with the static text rows.
    auto* text = bound_group(this, "grp_lumen_text", QStringLiteral("Text"), kDisplayRows,
                             {"cbShowEventText", "cbBoldText", "cbImageOnTop", "spinStaticTextPosition",
                              "cboStaticTextFont", "spinStaticTextSize"});
    auto* crawl = bound_group(this, "grp_lumen_crawl", QStringLiteral("Crawl"), kDisplayRows,
                              {"spinCrawlPosition", "spinCrawlSpeed", "spinCrawlRepeat", "cboCrawlFont",
                               "spinCrawlSize"});
    // The group is laid out from the static text triple's rows, but the same three boxes stand for
    // every triple.
    colours_ = bound_group(this, "grp_lumen_colors", QStringLiteral("Colors"), kColourRows[0],
                           {"cboTextColor", "cboBgColor", "cboEdgeColor"});
    // The combo is created after the group so it can live inside it.
    cboLumenColorType = make<QComboBox>(colours_, "cboLumenColorType");
    for (const char* t : kColourTypes)
        cboLumenColorType->addItem(QString::fromLatin1(t));
    // Row 0 puts the triple selector above the three colour boxes.
    form_of(colours_)->insertRow(0, QStringLiteral("Colors of"), cboLumenColorType);
    line->addWidget(text, 0, Qt::AlignTop);
    line->addWidget(crawl, 0, Qt::AlignTop);
    line->addWidget(colours_, 0, Qt::AlignTop);
    line->addStretch(1);

    binding::connect_rows(*this, kDisplayRows,
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_lumen_display_gui(); }); });
    // Connecting row set 0 is enough, because all five row sets name the same three boxes. The
    // read-back picks the triple from the combo index.
    binding::connect_rows(*colours_, kColourRows[0],
                          [this](QWidget&) { binding::on_edit(ctx_.state, [this] { get_lumen_color_gui(); }); });
    // activated fires only on the operator's choice, so setting the index from code does not
    // redraw the boxes.
    connect(cboLumenColorType, &QComboBox::activated, this,
            [this] { guarded_call("colour type", [this] { change_lumen_color_type(); }); });

    // Every table gets the whole record's bytes, so each row's offset lands at its own place in
    // the same record.
    const auto block = [] { return record_bytes(display()); };
    ctx_.registry.add({ConfigPage::video_overlay, "overlay display", [this] { show_lumen_display(); },
                       [this] { get_lumen_display_gui(); }, {{this, kDisplayRows, block}}});
    // There is one table per triple, all on colours_, so the registry holds all five triples even
    // though the boxes show only one at a time.
    std::vector<binding::BoundTable> colour_tables;
    for (const auto& rows : kColourRows)
        colour_tables.push_back({colours_, rows, block});
    ctx_.registry.add({ConfigPage::video_overlay, "overlay colours", [this] { show_lumen_color(); },
                       [this] { get_lumen_color_gui(); }, std::move(colour_tables)});
}

void OverlayDisplayPanel::show_lumen_display()
{
    tLumenDisplay& rec = display();
    lumen_config::validate_display(rec);
    binding::fill(*this, kDisplayRows, record_bytes(rec));
}

void OverlayDisplayPanel::get_lumen_display_gui()
{
    auto& lumen = config::working_config().lumen;
    // The store writes the widgets into the record, and validation follows inside the same
    // read-back.
    binding::read_back(ctx_.state, record_bytes(lumen.rec.display), lumen.modified, [&] {
        binding::store(*this, kDisplayRows, record_bytes(lumen.rec.display));
        lumen_config::validate_display(lumen.rec.display);
    });
    // The widgets are refilled from the record after the store, so any value that validation
    // changed shows as it was kept.
    binding::show_stored(*this, kDisplayRows, record_bytes(lumen.rec.display));
}

void OverlayDisplayPanel::show_lumen_color()
{
    lumen_config::validate_display(display());
    // currentIndex is -1 when the combo has no current item; in that case the static text triple
    // is shown.
    const int kind = std::max(cboLumenColorType->currentIndex(), 0);
    binding::fill(*colours_, kColourRows[kind], record_bytes(display()));
}

void OverlayDisplayPanel::change_lumen_color_type()
{
    if (ctx_.state.edits_blocked())
        return;
    // The scope on ctx_.state spans the fill of the three boxes, and their on_edit handlers use
    // that same state.
    const binding::QueryScope quiet_handlers(ctx_.state);
    show_lumen_color();
}

void OverlayDisplayPanel::get_lumen_color_gui()
{
    auto& lumen = config::working_config().lumen;
    const int kind = std::max(cboLumenColorType->currentIndex(), 0);
    // The first row's offset is the start of the triple. For example, item 1 gives
    // offsetof(tLumenDisplay, crawl_colours).
    const size_t at = kColourRows[kind][0].field.offset;
    // read_back sees only the selected triple's 12 bytes, while store writes through the whole
    // record using the rows' own offsets.
    binding::read_back(ctx_.state, record_bytes(lumen.rec.display).subspan(at, kTripleSize), lumen.modified, [&] {
        binding::store(*colours_, kColourRows[kind], record_bytes(lumen.rec.display));
    });
    // Unlike the display read-back, validation here runs after read_back has finished rather than
    // inside it.
    lumen_config::validate_display(lumen.rec.display);
}

} // namespace qdeck
