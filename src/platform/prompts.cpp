/*
 * Routes every operator prompt through one process-wide Prompts object chosen at each call. The
 * silencing flag wins and yields a SilentPrompts that logs to stderr and answers safely; otherwise
 * an installed object is used, or else a QtPrompts built on first use. ScopedPrompts swaps the
 * installed pointer for one scope and puts the earlier one back. The free helpers turn a button
 * kind into its ordered button set, pick the safe answer and the icon, wrap the usual questions,
 * and convert pipe-separated dialog filters to Qt's filter form.
 */
#include "platform/prompts.h"

#include "platform/qt_prompts.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

namespace platform {

// The base version ignores the request and reports that nothing was printed, so any prompts that
// do not override it answer false.
bool Prompts::print_text(const PrintRequest& request)
{
    (void)request;
    return false;
}

namespace {
// Built on first use, so no Qt prompts object exists until a prompt needs the real dialogs and
// none is installed.
Prompts& real_prompts()
{
    static QtPrompts real;
    return real;
}
// Atomic so the pointer and the flag can be set on one thread and read by prompts() on another;
// the installed object stays owned by whoever passed it in and must outlive its installation.
std::atomic<Prompts*> installed{nullptr};
std::atomic<bool> silenced{false};

void note_unshown(const std::string& kind, const std::string& what)
{
    std::fprintf(stderr, "quordeck: %s not shown (the program is ending): %s\n", kind.c_str(), what.c_str());
}

class SilentPrompts final : public Prompts {
public:
    PromptAnswer message_box(const MessageRequest& r) override
    {
        note_unshown("message", r.title + ": " + r.text);
        // Answers as if the operator had closed the box: Cancel or No when the buttons offer them,
        // else OK.
        return safe_answer(r.buttons);
    }
    std::string open_file(const FileRequest& r) override { return unshown("open dialog", r.title); }
    std::string save_file(const FileRequest& r) override { return unshown("save dialog", r.title); }
    // The selection requests carry no title, so only the kind is logged.
    std::string select_com_port(const ComSelectRequest&) override { return unshown("port selection", {}); }
    std::string select_device(const DeviceSelectRequest&) override { return unshown("device selection", {}); }

private:
    static std::string unshown(const char* kind, const std::string& title)
    {
        note_unshown(kind, title);
        // The empty string is what every caller reads as a cancelled dialog.
        return {};
    }
};

// getline drops a final empty field but keeps the others: "a|b|" gives {"a","b"}, "|a" gives
// {"","a"}, and "" gives no parts at all.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    return parts;
}
} // namespace

Prompts& prompts()
{
    static SilentPrompts silent;
    if (silenced.load())
        return silent;
    Prompts* p = installed.load();
    return p ? *p : real_prompts();
}

void set_prompts(Prompts* p) { installed.store(p); }

void silence_prompts(bool silent) { silenced.store(silent); }
bool prompts_silenced() { return silenced.load(); }

// The previous pointer is read before the new one is stored, so nested scopes unwind in reverse
// order; a null previous pointer brings back the real dialogs.
ScopedPrompts::ScopedPrompts(Prompts& p) : previous_(installed.load()) { set_prompts(&p); }

ScopedPrompts::~ScopedPrompts() { set_prompts(previous_); }

ButtonSet buttons_of(PromptButtons kind)
{
    using A = PromptAnswer;
    switch (kind) {
    case PromptButtons::ok: return {{A::ok}, 1};
    case PromptButtons::ok_cancel: return {{A::ok, A::cancel}, 2};
    case PromptButtons::yes_no: return {{A::yes, A::no}, 2};
    case PromptButtons::yes_no_cancel: return {{A::yes, A::no, A::cancel}, 3};
    }
    // Reached only for a value outside the enum.
    return {{A::ok}, 1};
}

bool offers(PromptButtons kind, PromptAnswer answer)
{
    const ButtonSet set = buttons_of(kind);
    for (int i = 0; i < set.count; ++i)
        if (set.buttons[i] == answer)
            return true;
    return false;
}

PromptAnswer safe_answer(PromptButtons kind)
{
    // The order sets the preference: yes_no_cancel answers Cancel, yes_no answers No, and ok or
    // ok_cancel fall through to their own rules (ok_cancel offers Cancel, ok gives OK).
    for (PromptAnswer a : {PromptAnswer::cancel, PromptAnswer::no})
        if (offers(kind, a))
            return a;
    return PromptAnswer::ok;
}

PromptIcon icon_of(const MessageRequest& request)
{
    if (request.icon != PromptIcon::none)
        return request.icon;
    // A case-sensitive substring test: "Save Failed" picks the error icon, while "save failed"
    // does not.
    const auto titled = [&](const char* word) { return request.title.find(word) != std::string::npos; };
    if (titled("Error") || titled("Failed") || titled("Failure"))
        return PromptIcon::error;
    if (titled("Warning"))
        return PromptIcon::warning;
    // So an ok_cancel or yes_no box without an icon of its own shows a question.
    if (request.buttons != PromptButtons::ok)
        return PromptIcon::question;
    return PromptIcon::information;
}

// The empty title makes QtPrompts caption the box with the program title.
void show_message(const std::string& text) { prompts().message_box({{}, text}); }

void inform(const std::string& title, const std::string& text, PromptIcon icon)
{
    prompts().message_box({title, text, PromptButtons::ok, icon});
}

bool ask_ok_cancel(const std::string& title, const std::string& text, PromptIcon icon)
{
    return prompts().message_box({title, text, PromptButtons::ok_cancel, icon}) == PromptAnswer::ok;
}

bool ask_yes_no(const std::string& title, const std::string& text, PromptIcon icon)
{
    return prompts().message_box({title, text, PromptButtons::yes_no, icon}) == PromptAnswer::yes;
}

bool may_replace_derived(const std::string& title, const std::string& chosen, const std::string& target)
{
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, so it is asked about too; a status
    // that cannot be read counts as absent and lets the write go on. The chosen file itself needs
    // no question, since the save dialog already asked.
    if (target == chosen || !std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
        return true;
    return ask_ok_cancel(title, target + " exists already.\n\nSelect \"OK\" to replace it.", PromptIcon::warning);
}

std::string dialog_filter_to_qt(const std::string& filter)
{
    const std::vector<std::string> parts = split(filter, '|');
    std::string out;
    // Walks description and pattern pairs; a lone trailing description has no i + 1 and is
    // dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        // Empty pieces from ";;" or a trailing ';' are skipped: "Text|*.txt;*.log;" gives "Text
        // (*.txt *.log)".
        for (const std::string& p : split(parts[i + 1], ';')) {
            if (p.empty())
                continue;
            if (!patterns.empty())
                patterns += ' ';
            patterns += p;
        }
        if (!out.empty())
            out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

} // namespace platform
