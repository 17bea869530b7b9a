#pragma once
// Scripted prompts for tests. The test lists the message boxes and file dialogs
// it expects, in order, with the answer for each; the fake installs itself for
// its lifetime, records every call, fails the running test on a call that was
// not scripted (and answers it safely so nothing blocks), and fails it again at
// destruction for every scripted call that never came.

#include "platform/prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class FakePrompts final : public platform::Prompts {
public:
    enum class Kind { message_box, open_file, save_file, select_com_port, select_device, print };

    struct Call {
        Kind kind;
        platform::MessageRequest message; // message boxes
        platform::FileRequest file;       // file dialogs
        platform::ComSelectRequest com;   // port selection
        platform::DeviceSelectRequest device; // device selection
        platform::PrintRequest print = {};    // printing
        std::string title() const;
    };

    FakePrompts();
    ~FakePrompts() override;
    FakePrompts(const FakePrompts&) = delete;
    FakePrompts& operator=(const FakePrompts&) = delete;

    // `title`: when given, must equal the call's title; `text_has`: when given,
    // must occur in the box's text. A dialog's answer is the path ("" = cancel);
    // an open dialog's path must name an existing file, as the real one insists.
    FakePrompts& expect_message(platform::PromptAnswer answer, std::optional<std::string> title = {},
                                std::optional<std::string> text_has = {});
    FakePrompts& expect_open_file(std::string path, std::optional<std::string> title = {});
    FakePrompts& expect_save_file(std::string path, std::optional<std::string> title = {});
    // A selection's answer is the chosen value ("" = cancel).
    FakePrompts& expect_com_selection(std::string value);
    FakePrompts& expect_device_selection(std::string value);
    // A print's answer: whether the text went to the printer.
    FakePrompts& expect_print(bool printed, std::optional<std::string> title_has = {});

    platform::PromptAnswer message_box(const platform::MessageRequest& request) override;
    std::string open_file(const platform::FileRequest& request) override;
    std::string save_file(const platform::FileRequest& request) override;
    std::string select_com_port(const platform::ComSelectRequest& request) override;
    std::string select_device(const platform::DeviceSelectRequest& request) override;
    bool print_text(const platform::PrintRequest& request) override;

    // Runs as each call arrives, before it is answered.
    std::function<void(const Call&)> on_call;

    const std::vector<Call>& calls() const { return calls_; }
    // Forgets the calls recorded so far; the script stays.
    void clear_calls() { calls_.clear(); }
    size_t pending() const { return script_.size(); }

private:
    struct Expected {
        Kind kind;
        std::optional<std::string> title;
        std::optional<std::string> text_has;
        platform::PromptAnswer answer = platform::PromptAnswer::ok;
        std::string path;
    };

    // The scripted entry for this call, or none (the test has failed then).
    std::optional<Expected> take(const Call& call, const std::string& text);

    std::deque<Expected> script_;
    std::vector<Call> calls_;
    platform::ScopedPrompts installed_;
};

const char* to_string(FakePrompts::Kind kind);
const char* to_string(platform::PromptAnswer answer);

} // namespace testsupport
