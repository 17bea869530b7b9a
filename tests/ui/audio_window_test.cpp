// The audio operations through the window: a WAV file converted by sox and
// uploaded into a section over TCP, with its progress shown; the toggles and
// the alert buttons where they stand.

#include "device_window_fixture.h"

#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/wav_file.h"
#include "ui/dialogs/qdeck_dialog.h"
#include "ui/pages/utilities_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <fstream>

using namespace uitest;
using QdeckDialog::Part;

namespace {

// Each test starts with the device reached at this board version; the fault injections below act
// on the same simulated model.
class AudioWindow : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        // The model is changed before reach_device, so anything the window reads while reaching
        // the device already carries this version.
        device.model().with_state([](simdevice::DeviceState& s) { return s.board.main_version = 0x70000; });
        reach_device();
    }
};

TEST_F(AudioWindow, ConvertedWavUploadsWithItsProgress)
{
    const std::string wav = home.file("alert.wav");
    // Three seconds at the default 8000 one-byte samples a second is 24000 bytes of WAV data.
    testsupport::write_wav(wav, 3); // 8 kHz 8-bit mono silence
    testsupport::FakePrompts prompts;
    prompts.expect_open_file(wav, "Alert Audio File");
    // Each block takes a while, so the panel can be seen while it runs.
    simdevice::Fault slow;
    slow.kind = simdevice::Fault::Kind::delay;
    slow.command = coms::CMD_AUDIO_UPLOAD_DATA;
    slow.delay_ms = 40;
    slow.times = -1;
    device.model().inject(slow);

    auto& dlg = w->wait_dialog();
    int highest = 0;
    bool panel_seen = false, pages_off = false;
    // The click below returns only when the upload is over, so a 20 ms timer firing inside it is
    // what samples the dialog, its bar and the disabled pages mid-upload.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.showing() && dlg.shown(Part::upload_panel) && dlg.shown(Part::abort_button)) {
            panel_seen = true;
            // The highest value seen, above 5, shows the bar moved during the run and not only at
            // its end.
            highest = std::max(highest, dlg.barUload->value());
            pages_off = pages_off || !w->pgcMain->isEnabled();
        }
    });
    watch.start(20);
    // Index 2 here ends up in sections[3] below.
    page_widget<QComboBox>(*w, "tab_audio_cfg", "cboAudioSection").setCurrentIndex(2); // "User 2"
    page_widget<QPushButton>(*w, "tab_audio_cfg", "btn_upload_audio").click();
    watch.stop();

    EXPECT_TRUE(panel_seen);
    EXPECT_TRUE(pages_off);
    EXPECT_GT(highest, 5);
    // 48000 bytes converted: 18 whole blocks of 2640 land in section 3.
    const auto stored = device.model().with_state([](simdevice::DeviceState& s) { return s.audio.sections[3]; });
    EXPECT_EQ(stored.size(), 18u * 2640);
    EXPECT_FALSE(dlg.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

TEST_F(AudioWindow, PlaybackToggleCarriesTheDeviceState)
{
    testsupport::FakePrompts prompts;
    auto& play = page_widget<QToolButton>(*w, "tab_audio_cfg", "spdPlayAudio");
    auto& record = page_widget<QToolButton>(*w, "tab_audio_cfg", "spdRecordAudio");
    auto& tone = page_widget<QToolButton>(*w, "tab_utilities", "spdPlayTone");
    // Playing checks the toggle, relabels it STOP and disables recording and the tone, and the
    // model records the play.
    play.click();
    EXPECT_TRUE(play.isChecked());
    EXPECT_EQ(play.text(), "STOP");
    EXPECT_FALSE(record.isEnabled());
    EXPECT_FALSE(tone.isEnabled());
    EXPECT_EQ(device.model().with_state([](simdevice::DeviceState& s) { return s.audio.playing; }), 1);
    play.click();
    EXPECT_FALSE(play.isChecked());
    EXPECT_EQ(play.text(), "Playback");
    EXPECT_TRUE(record.isEnabled());
    EXPECT_TRUE(tone.isEnabled());

    // A refused play puts the toggle back up at once.
    simdevice::Fault refuse;
    refuse.kind = simdevice::Fault::Kind::nak;
    refuse.command = coms::CMD_AUDIO_PLAY;
    device.model().inject(refuse);
    prompts.expect_message(platform::PromptAnswer::ok, "Audio Play/Record Failed");
    play.click();
    EXPECT_FALSE(play.isChecked());
    EXPECT_TRUE(record.isEnabled());
}

// A recording whose start the device refuses after it took the selection:
// the window and the device agree afterwards.
TEST_F(AudioWindow, ARefusedRecordStartLeavesNoSelectionBehindTheRecordButton)
{
    testsupport::FakePrompts prompts;
    auto& record = page_widget<QToolButton>(*w, "tab_audio_cfg", "spdRecordAudio");
    // Reads record_select afresh from the model on each call.
    const auto selected = [&] {
        return device.model().with_state([](simdevice::DeviceState& s) { return s.audio.record_select; });
    };
    simdevice::Fault refuse;
    refuse.kind = simdevice::Fault::Kind::nak;
    refuse.command = coms::CMD_AUDIO_RECORD_START;
    device.model().inject(refuse);
    prompts.expect_message(platform::PromptAnswer::ok, "Start Audio Record Failed");
    // The device refuses the start after taking the selection, so the window has to clear it
    // again: the model's record_select must be back to 0.
    record.click();
    EXPECT_FALSE(record.isChecked());
    EXPECT_EQ(record.text(), "Record");
    EXPECT_EQ(selected(), 0) << "the window shows Record while the device keeps a section selected";

    // When the device will not let go either, the button stays down and its next press stops.
    for (uint32_t on : {coms::CMD_AUDIO_RECORD_START, coms::CMD_AUDIO_RECORD_STOP}) {
        refuse.command = on;
        device.model().inject(refuse);
    }
    prompts.expect_message(platform::PromptAnswer::ok, "Start Audio Record Failed");
    record.click();
    EXPECT_TRUE(record.isChecked());
    EXPECT_EQ(record.text(), "STOP");
    // Requests are cleared so the count below covers only this press, which must send exactly one
    // stop.
    device.model().clear_requests();
    record.click();
    EXPECT_FALSE(record.isChecked());
    size_t stops = 0;
    for (const auto& r : device.model().requests())
        stops += r.command == coms::CMD_AUDIO_RECORD_STOP;
    EXPECT_EQ(stops, 1u);
    EXPECT_EQ(selected(), 0);
}

TEST_F(AudioWindow, ToneLocksItsChoiceWhilePlaying)
{
    testsupport::FakePrompts prompts;
    auto& tone = page_widget<QToolButton>(*w, "tab_utilities", "spdPlayTone");
    auto& choice = page_widget<QComboBox>(*w, "tab_utilities", "cbxAudioTone");
    // While the tone plays, its choice is disabled. The model's tone word is compared as the tone
    // command shifted left 8 with 0xFF below it.
    choice.setCurrentIndex(3);
    tone.click();
    EXPECT_TRUE(tone.isChecked());
    EXPECT_FALSE(choice.isEnabled());
    EXPECT_EQ(device.model().with_state([](simdevice::DeviceState& s) { return s.audio.tone; }),
              coms::CMD_TONE_FSK << 8 | 0xFF);
    tone.click();
    EXPECT_TRUE(choice.isEnabled());
    EXPECT_EQ(tone.text(), "Play Tone");
}

TEST_F(AudioWindow, DebugSwitchShowsTheEomAndCapButtons)
{
    auto& page = window_page<qdeck::UtilitiesPage>(*w, "tab_utilities");
    auto& eom = page_widget<QPushButton>(*w, "tab_utilities", "btnEOMencode");
    auto& cap = page_widget<QPushButton>(*w, "tab_utilities", "btn_open_cap_debug");
    auto& panel = page_widget<QWidget>(*w, "tab_utilities", "panel_cap_debug");
    EXPECT_TRUE(eom.isHidden());
    EXPECT_TRUE(cap.isHidden());
    EXPECT_TRUE(panel.isHidden());
    // The debug buttons start hidden and only show_debug_widgets(true) reveals them.
    page.show_debug_widgets(true);
    EXPECT_FALSE(eom.isHidden());
    EXPECT_FALSE(cap.isHidden());
    // Text put in before the panel opens shows that opening the panel clears the audio path.
    page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_audio").setText("old.wav");
    cap.click();
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_audio").text().isEmpty());
    page_widget<QPushButton>(*w, "tab_utilities", "btn_close_cap_debug").click();
    EXPECT_TRUE(panel.isHidden());

    auto& encoder = page_widget<QWidget>(*w, "tab_utilities", "pnlEncoder");
    page_widget<QPushButton>(*w, "tab_utilities", "btnEncoder").click();
    EXPECT_FALSE(encoder.isHidden());
    page_widget<QPushButton>(*w, "tab_utilities", "btnExitEncoder").click();
    EXPECT_TRUE(encoder.isHidden());
}

// Converting CAP audio is one operation like any other: none starts beside
// another (a second converter would rewrite the file the first one writes).
TEST_F(AudioWindow, CapAudioIsNotChosenWhileAnotherOperationRuns)
{
    auto& page = window_page<qdeck::UtilitiesPage>(*w, "tab_utilities");
    page.show_debug_widgets(true);
    page_widget<QPushButton>(*w, "tab_utilities", "btn_open_cap_debug").click();
    auto& audio = page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_audio");
    // The guard stays held until the test ends, so the double-click finds an operation running.
    const auto running = w->link().guard.begin();
    testsupport::FakePrompts prompts;
    prompts.expect_message(platform::PromptAnswer::ok, qdeck::link_text::kOperationBusyTitle); // and no file dialog
    QTest::mouseDClick(&audio, Qt::LeftButton);
    // No prompts left means the busy box was shown and no file dialog was asked for.
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_TRUE(audio.text().isEmpty());
}

// A converter that hangs holds the window only until the operator's CANCEL.
TEST_F(AudioWindow, CapAudioConversionWaitsWithCancel)
{
    const std::string wav = home.file("english.wav");
    testsupport::write_wav(wav, 3);
    // The executable at sox/sox in the test's data folder writes 32000 zero bytes to eas_audio.raw
    // and then sleeps 60 s, so the conversion only ends when cancelled.
    fs::create_directories(home.file("sox"));
    std::ofstream(home.file("sox/sox")) << "#!/bin/sh\nhead -c 32000 /dev/zero > eas_audio.raw\nexec sleep 60\n";
    fs::permissions(home.file("sox/sox"), fs::perms::owner_all);
    testsupport::FakePrompts prompts; // the file choice only: a cancel says nothing
    prompts.expect_open_file(wav, "Alert Audio File");
    auto& page = window_page<qdeck::UtilitiesPage>(*w, "tab_utilities");
    page.show_debug_widgets(true);
    page_widget<QPushButton>(*w, "tab_utilities", "btn_open_cap_debug").click();
    auto& audio = page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_audio");

    auto& dlg = w->wait_dialog();
    QString wait_text;
    bool pages_off = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!dlg.showing() || !dlg.shown(Part::cancel_button))
            return;
        // The timer stops itself before clicking, so the cancel is pressed once.
        watch.stop();
        wait_text = dlg.lblWait->text();
        pages_off = !w->pgcMain->isEnabled();
        dlg.btnEXT->click();
    });
    watch.start(50);
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseDClick(&audio, Qt::LeftButton);
    watch.stop();
    // Finishing under 20 s shows the cancel ended the wait, not the 60 s sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(wait_text, "... Wait a Moment ...\nConverting Audio File");
    EXPECT_TRUE(pages_off);
    EXPECT_TRUE(audio.text().isEmpty());
    // After a cancel, the partial output is not turned into cap_eng_audio.raw.
    EXPECT_FALSE(fs::exists(home.file("cap_eng_audio.raw")));
    EXPECT_FALSE(dlg.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());
    EXPECT_EQ(prompts.pending(), 0u);
}

TEST_F(AudioWindow, CapPanelConvertsItsAudioAndSendsTheAlert)
{
    const std::string wav = home.file("english.wav");
    testsupport::write_wav(wav, 3); // 8 kHz 8-bit mono silence
    testsupport::FakePrompts prompts;
    prompts.expect_open_file(wav, "Alert Audio File");
    auto& page = window_page<qdeck::UtilitiesPage>(*w, "tab_utilities");
    page.show_debug_widgets(true);
    page_widget<QPushButton>(*w, "tab_utilities", "btn_open_cap_debug").click();
    auto& audio = page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_audio");
    QTest::mouseDClick(&audio, Qt::LeftButton);
    EXPECT_EQ(audio.text().toStdString(), wav);
    // The 3 s, 24000-byte WAV converts to 48000 bytes.
    EXPECT_EQ(fs::file_size(home.file("cap_eng_audio.raw")), 48000u);

    auto& header = page_widget<QLineEdit>(*w, "tab_utilities", "edit_cap_header");
    QTest::mouseDClick(&header, Qt::LeftButton);
    // The generated header has a fixed prefix and suffix and 42 characters in all.
    EXPECT_TRUE(header.text().startsWith("ZCZC-EAS-RMT-018000+0015-"));
    EXPECT_TRUE(header.text().endsWith("-CAP SOFT-"));
    EXPECT_EQ(header.text().size(), 42);

    device.listen_audio();
    // The TCP link flag is set directly and the audio port is taken from the simulated device's
    // listener, so the send reaches it without a connect.
    w->link().state.tcp_link = true;
    auto& send = page_widget<QPushButton>(*w, "tab_utilities", "btn_send_cap_msg");
    config::working_config().nic.rec.comm.audio_port = device.audio_port()->port();
    send.click();
    const auto state = device.model().with_state([](simdevice::DeviceState& s) { return s.audio; });
    // One CAP start reached the device, and the window is released afterwards.
    EXPECT_EQ(state.cap_started.size(), 1u);
    EXPECT_TRUE(w->pgcMain->isEnabled());
    EXPECT_FALSE(w->wait_dialog().showing());
}

} // namespace
