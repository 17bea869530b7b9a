// ABORT in the running window against a device that stops answering while a
// download sets up its session: the wait dialog offers it from the start.

#include "device_window_fixture.h"

#include "ops/event_log.h"
#include "support/fake_prompts.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/qdeck.h"

#include <QMetaObject>
#include <QPushButton>
#include <chrono>

using namespace uitest;

namespace {

using QdeckDialog::Part;

class WindowAbort : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        reach_device();
    }
    void TearDown() override
    {
        device.model().set_observer({});
        DeviceWindowTest::TearDown();
    }
};

TEST_F(WindowAbort, GetLogFromADeviceSilentAfterItsSecondRequestEndsOnAbort)
{
    testsupport::FakePrompts prompts;
    prompts.expect_message(platform::PromptAnswer::ok, {}, event_log::text::kAborted);
    simdevice::Fault silent;
    silent.kind = simdevice::Fault::Kind::silence;
    silent.skip = 2; // the connect's ping and device information
    silent.times = -1;
    device.model().inject(silent);
    auto& dialog = w->wait_dialog();
    bool offered = false;
    std::chrono::steady_clock::time_point pressed{};
    // The operator presses ABORT once the device has taken the request it leaves unanswered.
    device.model().set_observer([&, seen = 0](const simdevice::Request&, const simdevice::Reply&) mutable {
        if (++seen != 3)
            return;
        QMetaObject::invokeMethod(
            &dialog,
            [&] {
                offered = dialog.showing() && dialog.shown(Part::abort_button) &&
                          dialog.btnFAbort->isVisibleTo(&dialog) && !w->pgcMain->isEnabled();
                pressed = std::chrono::steady_clock::now();
                dialog.btnFAbort->click();
            },
            Qt::QueuedConnection);
    });
    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    page_widget<QPushButton>(*w, "tab_logs", "btn_get_log").click();
    ASSERT_NE(pressed, std::chrono::steady_clock::time_point{});
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(1500));
    EXPECT_TRUE(offered);
    EXPECT_FALSE(dialog.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

} // namespace
