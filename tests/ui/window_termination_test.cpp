// Termination by the session (SIGTERM) while the window waits for the
// operator: a site panel, a connect, a modal box. The program ends with its
// changes saved, asking nothing.

#include "ui_fixture.h"

#include "platform/event_wait.h"
#include "platform/termination_signals.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/qdeck.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <csignal>
#include <optional>

using namespace uitest;
using QdeckDialog::Part;

namespace {

class Termination : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        signals_.emplace([this](int) { w->close_from_signal(); });
        w->link_shutdown.close_serial = [this, close = w->link_shutdown.close_serial] {
            ended = true;
            close();
        };
        // A change the site file does not hold yet.
        config::working_config().system.rec.clock_correction = 77;
        config::working_config().system.modified = true;
        w->state().config_changed = true;
        w->state().show_changed_indicator(true);
    }

    // SIGTERM once `ready` holds (checked every 20 ms), as the session sends it.
    void terminate_when(std::function<bool()> ready)
    {
        auto* poll = new QTimer(w.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready)] {
            if (!ready())
                return;
            poll->deleteLater();
            poll->stop();
            std::raise(SIGTERM);
        });
        poll->start(20);
    }

    // Should the signal leave the wait up, it ends after a while: a failure, not a hang.
    void unless_ended_after_5s(std::function<void()> end_wait)
    {
        QTimer::singleShot(5000, w.get(), [this, end_wait = std::move(end_wait)] {
            if (ended)
                return;
            ADD_FAILURE() << "the wait outlived the signal";
            end_wait();
        });
    }

    // The window closed and the change reached the site file.
    void expect_ended_and_saved()
    {
        EXPECT_TRUE(platform::wait_until([&] { return ended; }, 5000)) << "the window did not close";
        EXPECT_FALSE(w->state().config_changed);
        const std::string file = w->state().site.cfg_file;
        config::reset_working_config();
        ASSERT_TRUE(qcall_config_file::load_site_file(file));
        const int correction = config::working_config().system.rec.clock_correction;
        EXPECT_EQ(correction, 77);
    }

    std::optional<platform::TerminationSignals> signals_; // once the application stands
    bool ended = false;
};

TEST_F(Termination, WithTheSiteNameEntryUp)
{
    testsupport::FakePrompts prompts;
    auto& d = w->wait_dialog();
    terminate_when([&] { return d.shown(Part::site_panel); });
    unless_ended_after_5s([&] { d.btn_site_cancel->click(); });
    main_widget<QPushButton>("btn_add_site").click();
    EXPECT_FALSE(d.shown(Part::site_panel));
    expect_ended_and_saved();
}

TEST_F(Termination, DuringAConnectToASilentDevice)
{
    testsupport::FakePrompts prompts;
    simdevice::SimDevice device;
    simdevice::Fault silent;
    silent.command = coms::CMD_PING;
    silent.kind = simdevice::Fault::Kind::silence;
    silent.times = -1;
    device.model().inject(silent);
    main_page().load_comm_device("Ethernet TCP Port");
    main_widget<QLineEdit>("edit_comm_ip").setText("127.0.0.1");
    main_widget<QSpinBox>("spin_comm_tcp_port").setValue(device.listen_tcp());

    auto& d = w->wait_dialog();
    terminate_when([&] { return d.showing() && d.shown(Part::cancel_button); });
    main_widget<QPushButton>("btn_connect").click();
    EXPECT_FALSE(w->link().state.connected);
    expect_ended_and_saved();
}

TEST_F(Termination, WithAModalBoxUp)
{
    QDialog box(w.get());
    terminate_when([&] { return box.isVisible(); });
    unless_ended_after_5s([&] { box.reject(); });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    expect_ended_and_saved();
}

} // namespace
