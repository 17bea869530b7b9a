#pragma once
// S-record programming on the Debug page's FLASH tab: the choices of pnlFlash
// (DSP, SRAM, the boot loader's generation), the file choice, the
// confirmation panel pnlFlashNFO with "Program FLASH", and the ROM image
// builder's button.

#include "firmware/flash_programmer.h"
#include "ui/pages/page_context.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;

namespace qdeck {

// What the panels of the FLASH tab reach of the Debug page.
struct FlashTabHost {
    std::function<void(const std::string&)> terminal_line;
    std::function<void()> keep_terminal_lines;                // see FlashUploadHost
    std::function<std::vector<std::string>()> terminal_lines;
    std::function<void(bool)> show_utilities; // pnlFutils, hidden while pnlFlashNFO shows
};

class FlashSrecordPanel final : public QWidget {
    Q_OBJECT

public:
    FlashSrecordPanel(const PageContext& context, FlashTabHost host, QWidget* parent);

    FlashOptions options() const;
    const FlashProgrammer& programmer() const { return programmer_; }
    // The terminal's "Clear Screen" drops the chosen file's lines.
    void clear_srecord_lines() { programmer_.clear(); }

    void btnSRecClick();
    void btnFlashClick();
    void btnFlashXClick();
    void btnBuildSRecClick();

private:
    // Shows or hides the confirmation panel, with the utilities the other way round.
    void show_confirmation(bool shown);
    // An open dialog starting in the folder of the last chosen file; "" on cancel.
    std::string choose_file(const char* title);

    PageContext ctx_;
    FlashTabHost host_;
    FlashProgrammer programmer_;
    std::string folder_; // of the last chosen file

    QGroupBox* pnlFlash = nullptr;
    QCheckBox* cbFDSP = nullptr;
    QCheckBox* cbFSram = nullptr;
    QGroupBox* radBLver = nullptr;
    QButtonGroup* generations_ = nullptr;
    QPushButton* btnSRec = nullptr;
    QPushButton* btnBuildSRec = nullptr;
    QGroupBox* pnlFlashNFO = nullptr;
    QPushButton* btnFlash = nullptr;
    QPushButton* btnFlashX = nullptr;
};

// Builds a ROM image through the wait dialog's S-record panel: the parts are
// checked there, then the output and each part's file chosen.
void build_rom_image(TwndQDECKmsg& dialog, OperationView& view, const std::function<void(const std::string&)>& line);

} // namespace qdeck
