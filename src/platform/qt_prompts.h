#pragma once
// The real message boxes and file dialogs, on Qt Widgets.

#include "platform/prompts.h"

#include <memory>
#include <string>

class QMessageBox;
class QWidget;

namespace platform {

class QtPrompts : public Prompts {
public:
    // `program_title` captions boxes that have no title of their own.
    explicit QtPrompts(std::string program_title = {}) : program_title_(std::move(program_title)) {}

    PromptAnswer message_box(const MessageRequest& request) override;
    std::string open_file(const FileRequest& request) override;
    std::string save_file(const FileRequest& request) override;
    // The selection dialogs belong to the window's dialogs, which override
    // these; here they answer as cancelled.
    std::string select_com_port(const ComSelectRequest& request) override;
    std::string select_device(const DeviceSelectRequest& request) override;
    bool print_text(const PrintRequest& request) override;

private:
    std::string program_title_;
};

// The window a box or dialog belongs to: the active modal one, else the active
// window, else the program's main window; null only when none shows.
QWidget* dialog_parent();

// The box message_box shows for `request`, under `title`, not yet shown. A
// text set out in lines of its own keeps them: the box grows to its longest
// line (within the screen) rather than breaking lines again at its own width.
std::unique_ptr<QMessageBox> make_message_box(const MessageRequest& request, const std::string& title);

// True when no operator can answer a modal window (no widget application, or a
// display-less platform such as offscreen); the real prompts then answer safely.
bool prompts_unanswerable();

} // namespace platform
