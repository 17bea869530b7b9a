#pragma once
// The wait dialog's progress panel as the programming sees it: the bar, whose
// maximum the panel was shown with, and ABORT.

#include "firmware/upgrade_progress.h"
#include "link/operation_view.h"

namespace qdeck {

class ViewProgress final : public UpgradeProgress {
public:
    // `text`: the panel's text when a routine sets a new maximum.
    explicit ViewProgress(OperationView& view, std::string text = {}) : view_(view), text_(std::move(text)) {}
    void set_label(const std::string&) override {}
    void set_status(const std::string&) override {}
    void set_range(int maximum) override
    {
        if (!text_.empty())
            view_.show_progress(text_, maximum);
    }
    void set_progress(int position) override { view_.set_progress_soon(position); }
    bool aborted() const override { return view_.abort_flag() != 0; }

private:
    OperationView& view_;
    std::string text_;
};

} // namespace qdeck
