/*
 * Implements the platform prompt interface from a queue of expected calls. Each expect_ method
 * appends an Expected entry. Each prompt method builds a Call and hands it to take(), which
 * records it, runs on_call, pops the front entry and checks its kind, title and text, failing the
 * running gtest test on a mismatch. The prompt method then turns the entry into its answer. On
 * failure it gives a refusing answer instead: the platform's safe button, an empty path or false.
 * Entries still queued at destruction fail the test, and installed_ keeps the fake installed for
 * the object's lifetime.
 */
#include "support/fake_prompts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

using platform::PromptAnswer;

// Names used in failure messages; "?" covers values outside the enumerators.
const char* to_string(FakePrompts::Kind kind)
{
    switch (kind) {
    case FakePrompts::Kind::message_box: return "message box";
    case FakePrompts::Kind::open_file: return "open dialog";
    case FakePrompts::Kind::save_file: return "save dialog";
    case FakePrompts::Kind::select_com_port: return "port selection";
    case FakePrompts::Kind::select_device: return "device selection";
    case FakePrompts::Kind::print: return "print";
    }
    return "?";
}

const char* to_string(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::ok: return "OK";
    case PromptAnswer::cancel: return "Cancel";
    case PromptAnswer::yes: return "Yes";
    case PromptAnswer::no: return "No";
    }
    return "?";
}

// Port and device selections report fixed titles; the other kinds take the title from their
// request.
std::string FakePrompts::Call::title() const
{
    switch (kind) {
    case Kind::message_box: return message.title;
    case Kind::open_file:
    case Kind::save_file: return file.title;
    case Kind::select_com_port: return "Select Port";
    case Kind::select_device: return "Device Selection";
    case Kind::print: return print.title;
    }
    return {};
}

FakePrompts::FakePrompts() : installed_(*this) {}

// Every entry still queued is reported as a separate failure, with its scripted title when one was
// given.
FakePrompts::~FakePrompts()
{
    for (const Expected& e : script_)
        ADD_FAILURE() << "scripted " << to_string(e.kind) << " never came"
                      << (e.title ? " (title \"" + *e.title + "\")" : std::string());
}

FakePrompts& FakePrompts::expect_message(PromptAnswer answer, std::optional<std::string> title,
                                         std::optional<std::string> text_has)
{
    script_.push_back({Kind::message_box, std::move(title), std::move(text_has), answer, {}});
    return *this;
}

FakePrompts& FakePrompts::expect_open_file(std::string path, std::optional<std::string> title)
{
    script_.push_back({Kind::open_file, std::move(title), {}, PromptAnswer::ok, std::move(path)});
    return *this;
}

FakePrompts& FakePrompts::expect_save_file(std::string path, std::optional<std::string> title)
{
    script_.push_back({Kind::save_file, std::move(title), {}, PromptAnswer::ok, std::move(path)});
    return *this;
}

FakePrompts& FakePrompts::expect_com_selection(std::string value)
{
    script_.push_back({Kind::select_com_port, {}, {}, PromptAnswer::ok, std::move(value)});
    return *this;
}

FakePrompts& FakePrompts::expect_device_selection(std::string value)
{
    script_.push_back({Kind::select_device, {}, {}, PromptAnswer::ok, std::move(value)});
    return *this;
}

// title_has goes into the text_has slot, and print_text passes the print title as the text, so the
// check is a substring match on the title. The answer slot holds ok or cancel.
FakePrompts& FakePrompts::expect_print(bool printed, std::optional<std::string> title_has)
{
    // The title carries the moment of printing: it is matched by a part of it.
    script_.push_back({Kind::print, {}, std::move(title_has), printed ? PromptAnswer::ok : PromptAnswer::cancel, {}});
    return *this;
}

// The call is recorded and on_call runs before any check, so calls() includes failing calls. The
// front entry is removed even when it does not match, so each later call is compared with the
// entry after it. text is matched by text_has and shown in failure messages.
std::optional<FakePrompts::Expected> FakePrompts::take(const Call& call, const std::string& text)
{
    calls_.push_back(call);
    if (on_call)
        on_call(call);
    const std::string seen = std::string(to_string(call.kind)) + " \"" + call.title() + "\": \"" + text + "\"";
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected " << seen;
        return std::nullopt;
    }
    Expected e = script_.front();
    script_.pop_front();
    if (e.kind != call.kind) {
        ADD_FAILURE() << "expected " << to_string(e.kind) << ", got " << seen;
        return std::nullopt;
    }
    if (e.title && *e.title != call.title()) {
        ADD_FAILURE() << "expected the title \"" << *e.title << "\", got " << seen;
        return std::nullopt;
    }
    if (e.text_has && text.find(*e.text_has) == std::string::npos) {
        ADD_FAILURE() << "expected a text with \"" << *e.text_has << "\", got " << seen;
        return std::nullopt;
    }
    return e;
}

PromptAnswer FakePrompts::message_box(const platform::MessageRequest& request)
{
    // If take fails, or the scripted answer is not one of the box's buttons, the answer falls back
    // to platform::safe_answer for those buttons.
    const auto e = take({Kind::message_box, request, {}, {}, {}}, request.text);
    if (!e)
        return platform::safe_answer(request.buttons);
    if (!platform::offers(request.buttons, e->answer)) {
        ADD_FAILURE() << "scripted answer " << to_string(e->answer) << " is not a button of message box \""
                      << request.title << "\": \"" << request.text << "\"";
        return platform::safe_answer(request.buttons);
    }
    return e->answer;
}

std::string FakePrompts::open_file(const platform::FileRequest& request)
{
    // File dialogs pass their filter as the text, which is what failure messages show for them.
    const auto e = take({Kind::open_file, {}, request, {}, {}}, request.filter);
    if (!e)
        return {};
    // The real open dialog takes only a file that exists.
    std::error_code error;
    // An empty path means cancel and skips the check. With the error_code overload, a path that
    // cannot be checked counts as missing instead of throwing.
    if (!e->path.empty() && !std::filesystem::is_regular_file(e->path, error)) {
        ADD_FAILURE() << "an open dialog cannot return the missing file \"" << e->path << "\" (\"" << request.title
                      << "\"); a new file is a save dialog's";
        return {};
    }
    return e->path;
}

std::string FakePrompts::save_file(const platform::FileRequest& request)
{
    const auto e = take({Kind::save_file, {}, request, {}, {}}, request.filter);
    return e ? e->path : std::string();
}

std::string FakePrompts::select_com_port(const platform::ComSelectRequest& request)
{
    Call call{Kind::select_com_port, {}, {}, request, {}};
    // The text is the number of ports offered, such as "3 ports". It only appears in failure
    // messages, since selection entries have no text_has.
    const auto e = take(call, std::to_string(request.ports.size()) + " ports");
    return e ? e->path : std::string();
}

std::string FakePrompts::select_device(const platform::DeviceSelectRequest& request)
{
    Call call{Kind::select_device, {}, {}, {}, request};
    const auto e = take(call, std::to_string(request.devices.size()) + " devices");
    return e ? e->path : std::string();
}

bool FakePrompts::print_text(const platform::PrintRequest& request)
{
    Call call{Kind::print, {}, {}, {}, {}, request};
    // A cancel entry and any failed match both report that nothing was printed.
    const auto e = take(call, request.title);
    return e && e->answer == PromptAnswer::ok;
}

} // namespace testsupport
