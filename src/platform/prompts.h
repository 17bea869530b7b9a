#pragma once
// Message boxes and file dialogs. The whole program asks the operator through
// `prompts()` only, so that tests can install a scripted stand-in and no real
// modal box can hang a headless run.

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class PromptButtons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class PromptIcon { none, information, warning, error, question };
enum class PromptAnswer { ok, cancel, yes, no };

struct MessageRequest {
    MessageRequest(std::string title_, std::string text_, PromptButtons buttons_ = PromptButtons::ok,
                   PromptIcon icon_ = PromptIcon::none, std::optional<PromptAnswer> default_answer_ = {})
        : title(std::move(title_)), text(std::move(text_)), buttons(buttons_), icon(icon_),
          default_answer(default_answer_)
    {
    }
    MessageRequest() = default;

    std::string title; // empty: the program's own title, as for a plain message
    std::string text;
    PromptButtons buttons = PromptButtons::ok;
    PromptIcon icon = PromptIcon::none;
    std::optional<PromptAnswer> default_answer; // none: the first button
};

struct FileRequest {
    FileRequest(std::string title_, std::string filter_, std::string folder_ = {}, std::string file_name_ = {})
        : title(std::move(title_)), filter(std::move(filter_)), folder(std::move(folder_)),
          file_name(std::move(file_name_))
    {
    }
    FileRequest() = default;

    std::string title;
    std::string filter;    // "Text File|*.txt|Any File|*.*": description and patterns in pairs
    std::string folder;    // where the dialog starts; empty: the current folder
    std::string file_name; // proposed name; may be empty
};

// One entry of a selection dialog: the value the dialog returns, and a detail
// (a device path, say) shown beside it and never returned.
struct ChoiceItem {
    std::string value;
    std::string detail;
};

// The serial port selection: values "COM<n>".
struct ComSelectRequest {
    std::vector<ChoiceItem> ports;
};

// The device selection: modem lines by name and "Direct to COM<n>" entries;
// `current` is preselected when listed.
struct DeviceSelectRequest {
    std::vector<ChoiceItem> devices;
    std::string current;
};

// A text to print: the print dialog comes first.
struct PrintRequest {
    std::string title; // the document's name in the print queue
    std::string text;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer message_box(const MessageRequest& request) = 0;
    // The chosen path, or "" when the operator cancelled.
    virtual std::string open_file(const FileRequest& request) = 0;
    virtual std::string save_file(const FileRequest& request) = 0;
    // The chosen entry's value, or "" when the operator cancelled (OK on an
    // empty list counts as cancel).
    virtual std::string select_com_port(const ComSelectRequest& request) = 0;
    virtual std::string select_device(const DeviceSelectRequest& request) = 0;
    // True when the text went to the printer; false when the operator
    // cancelled or nothing can print. Prompts that cannot print answer false.
    virtual bool print_text(const PrintRequest& request);
};

Prompts& prompts();
// Installs `p` as the program's prompts; nullptr restores the real dialogs.
void set_prompts(Prompts* p);

// While the program ends on the session's request nobody may be there to
// answer: every box and dialog answers safely without showing (and is noted
// on stderr), whatever prompts are installed.
void silence_prompts(bool silent);
bool prompts_silenced();

// Installs prompts for the lifetime of a scope and puts the previous ones back.
class ScopedPrompts {
public:
    explicit ScopedPrompts(Prompts& p);
    ~ScopedPrompts();
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;

private:
    Prompts* previous_;
};

// The buttons a box of this kind offers, in display order (at most three).
struct ButtonSet {
    PromptAnswer buttons[3];
    int count;
};
ButtonSet buttons_of(PromptButtons kind);
bool offers(PromptButtons kind, PromptAnswer answer);
// What a box answers when nobody can choose: Cancel, else No, else OK.
PromptAnswer safe_answer(PromptButtons kind);
// The icon a box shows: its own, else the one of its kind: an error or a failure
// by its title, a warning by its title, a question by its buttons, else information.
PromptIcon icon_of(const MessageRequest& request);

// Short forms of the usual questions.
void show_message(const std::string& text); // plain message under the program's title
void inform(const std::string& title, const std::string& text, PromptIcon icon = PromptIcon::none);
bool ask_ok_cancel(const std::string& title, const std::string& text, PromptIcon icon = PromptIcon::none);
bool ask_yes_no(const std::string& title, const std::string& text, PromptIcon icon = PromptIcon::none);
// The save dialog asked about the file the operator chose; when another name
// derived from it will be written and exists, asks now. True to go on.
bool may_replace_derived(const std::string& title, const std::string& chosen, const std::string& target);

// "Text File|*.txt|Any File|*.*" -> "Text File (*.txt);;Any File (*.*)". Several
// patterns in one entry are separated by ';'. A trailing description without
// patterns is dropped.
std::string dialog_filter_to_qt(const std::string& filter);

} // namespace platform
