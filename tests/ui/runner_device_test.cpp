// The simulated device as its runner starts it, for a person trying the
// program: a configuration queried from it goes back unchanged, its log has
// records to download, and its firmware takes audio uploads.

#include "device_window_fixture.h"

#include "link/command_words.h"
#include "link/config_transfer.h"
#include "ops/audio.h"
#include "support/fake_prompts.h"
#include "support/simdevice_runner/runner_device.h"
#include "ui/qdeck.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

using namespace uitest;

namespace {

class RunnerDevice : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        device.model().with_state([](simdevice::DeviceState& s) { simdevice::make_runner_device(s); });
        reach_device();
    }
};

TEST_F(RunnerDevice, TakesBackTheConfigurationItGaveAndHasALogAndAudioUploadFirmware)
{
    testsupport::FakePrompts prompts; // a refusal's box fails the test
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::transfer_text::kQueryTitle);
    w->transfer().click_query_config();
    const uint32_t firmware = config::working_config().board_info.rec.main_version;
    EXPECT_GE(firmware, qdeck::kFirstUploadVersion);

    w->state().show_changed_indicator(true);
    w->transfer().click_program_config();
    EXPECT_FALSE(w->state().changed_indicator_shown()) << "the upload went through";
    const auto& requests = device.model().requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.command == coms::CMD_SYNC; }));

    w->pgcMain->setCurrentIndex(w->tab_index(&window_page(*w, "tab_logs")));
    page_widget<QPushButton>(*w, "tab_logs", "btn_get_log").click();
    EXPECT_TRUE(page_widget<QPlainTextEdit>(*w, "tab_logs", "memo_eas_log").toPlainText().contains("Required Weekly Test"));
}

} // namespace
