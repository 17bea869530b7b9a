// The ROM image builder's run through the wait dialog.

#include "ui/pages/flash_srecord_panel.h"

#include "firmware/rom_image.h"
#include "link/operation_view.h"
#include "platform/data_folder.h"
#include "platform/prompts.h"
#include "ui/bind/widget_helpers.h"
#include "ui/dialogs/qdeck_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

#include <filesystem>

namespace qdeck {
namespace {

using QdeckDialog::Part;

constexpr const char* kFilter = "S-Records|*.mot";
constexpr const char* kBuildingText = "... Wait a Moment ...\nBuilding Configuration S-Records";
constexpr const char* kInstruction = "Select the ROM File.\nAll other S-Records and Files will be\nCompiled into this "
                                     "file.  The ROM file\ncan then be used to burn ROMs or \nall of the Firmware && "
                                     "Configuration.";
// Used as the progress bar maximum only when a table part is checked; otherwise the maximum is 0,
// which makes a QProgressBar show a busy indicator.
constexpr int kTablesProgress = 3500;
// OK sets the tag to its initial value: the wait uses a value no button sets.
constexpr int kWaiting = 1;

// One title per part, indexed by part number; the DSP part's second file takes its own title in
// add_part.
constexpr const char* kPartTitles[rom_image::kParts] = {"Select Boot Loader File", "Select DSP Code File",
                                                        "Select MicroController File", "Select Constant Data File",
                                                        "Select Constant Data File"};

// Sets the tag to kWaiting and blocks until a button changes it; only a result of 0 counts as OK.
bool wait_for_ok(TwndQDECKmsg& dialog)
{
    dialog.btnSCompile_tag = kWaiting;
    return TwndQDECKmsg::wait_while_tag(dialog.btnSCompile_tag, kWaiting) == 0;
}

void error_box(const char* title, const char* text) { platform::inform(title, text); }

// One part's file or files; false when the operation ends.
bool add_part(rom_image::Builder& builder, int part, const std::string& folder,
              const std::function<void(const std::string&)>& line)
{
    const bool dsp = part == rom_image::kDsp;
    // The DSP part takes two files, code then data; every other part takes one. add_file's last
    // argument marks the DSP data file.
    for (int file = 0; file < (dsp ? 2 : 1); ++file) {
        const char* title = dsp && file == 1 ? "Select DSP Data File" : kPartTitles[part];
        const std::string path = platform::prompts().open_file({title, kFilter, folder});
        const rom_image::Error error = builder.add_file(part, path, dsp && file == 1);
        switch (error) {
        case rom_image::Error::none:
            // line may be empty; when set, each added file echoes the newest bounds line to the
            // terminal.
            if (line)
                line(builder.bounds_lines().back());
            // Moves on to the part's next file; after the last one the loop ends and the part
            // succeeds.
            continue;
        case rom_image::Error::no_such_file:
            // Only a missing DSP code file gets its own message; a missing DSP data file gets the
            // general one.
            if (dsp && file == 0)
                error_box("DSP Code File Open Error", "Select DSP Code Error");
            else
                error_box("S-Record File Open Error", "Select S-Record File Error");
            return false;
        case rom_image::Error::empty_file:
            error_box("S-Record File Open Error", "Open S-Record File Error");
            return false;
        case rom_image::Error::bad_address:
            error_box("S-Record Address Error", "Invalid Address Detected");
            return false;
        // An output_open result ends the build without a message box here.
        case rom_image::Error::output_open: return false;
        }
    }
    return true;
}

} // namespace

void build_rom_image(TwndQDECKmsg& dialog, OperationView& view, const std::function<void(const std::string&)>& line)
{
    view.set_pages_enabled(false);
    // Hides the S-record panel and re-enables the pages on every return path below.
    struct Restore {
        TwndQDECKmsg& dialog;
        OperationView& view;
        ~Restore()
        {
            dialog.ShowPanel(false, Part::srecord_panel, {}, {});
            view.set_pages_enabled(true);
        }
    } restore{dialog, view};

    dialog.ShowPanel(true, Part::srecord_panel, {}, {});
    // First wait: the user ticks the parts in the list, then presses OK.
    if (!wait_for_ok(dialog))
        return;
    bool checked[rom_image::kParts] = {};
    bool any = false;
    for (int part = 0; part < rom_image::kParts; ++part) {
        // List rows are read by part number, so the list's order must match the rom_image part
        // indices.
        checked[part] = dialog.cblSCompile->item(part)->checkState() == Qt::Checked;
        any = any || checked[part];
    }
    // With no part checked, the build ends silently.
    if (!any)
        return;

    dialog.barUload->setValue(0);
    dialog.barUload->setMaximum(checked[rom_image::kFlashTables] || checked[rom_image::kRomTables] ? kTablesProgress
                                                                                                  : 0);
    dialog.set_shown(Part::terminal_box, false);
    dialog.lblULoad->setText(QString::fromLatin1(kBuildingText));
    dialog.btnFAbort_tag = 0;
    dialog.cblSCompile->hide();
    dialog.lblSRecDlg->setText(QString::fromLatin1(kInstruction));
    dialog.lblSRecDlg->show();
    // Second wait: the list is replaced by the instruction text, and OK moves on to the output
    // file.
    if (!wait_for_ok(dialog))
        return;

    const std::string folder = platform::data_folder();
    const std::string output = platform::prompts().save_file({"Select ROM File to Compile", kFilter, folder});
    // Any path shorter than 3 characters, including the "" of a cancelled dialog, is refused.
    if (output.size() < 3) {
        error_box("ROM File Open Error", "Select ROM File Error");
        return;
    }
    rom_image::Builder builder(checked[rom_image::kRomTables]);
    if (builder.open(output) != rom_image::Error::none) {
        error_box("ROM File Open Error", "Open ROM File Error");
        return;
    }
    // Parts are added in index order, and the first failing part ends the build.
    for (int part = 0; part < rom_image::kParts; ++part)
        if (checked[part] && !add_part(builder, part, folder, line))
            return;
    // finish learns whether the microcontroller part was checked; on failure, its own error text
    // is shown.
    if (!builder.finish(checked[rom_image::kMicrocontroller]))
        error_box("ROM File Open Error", builder.error().c_str());
}

} // namespace qdeck
