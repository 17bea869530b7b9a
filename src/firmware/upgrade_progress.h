#pragma once
// What the boot-loader connection and image programming show while they run:
// the file progress label and bar of the wizard's programming panel (or the
// wait dialog's progress panel), the status bar, and the operator's ABORT.
// Served by whoever shows the operation; tests use a recorder.

#include <string>

namespace qdeck {

class UpgradeProgress {
public:
    virtual ~UpgradeProgress() = default;

    // The file progress label; an adapter whose panel is not showing ignores it.
    virtual void set_label(const std::string& text) = 0;
    // Panel 0 of the status bar.
    virtual void set_status(const std::string& text) = 0;
    // The file progress bar: its maximum, and its position (0..maximum).
    virtual void set_range(int maximum) = 0;
    virtual void set_progress(int position) = 0;
    // The operator asked to stop: the image in progress fails before its next block.
    virtual bool aborted() const = 0;
};

// Shows nothing and never stops.
class NoUpgradeProgress final : public UpgradeProgress {
public:
    void set_label(const std::string&) override {}
    void set_status(const std::string&) override {}
    void set_range(int) override {}
    void set_progress(int) override {}
    bool aborted() const override { return false; }
};

} // namespace qdeck
