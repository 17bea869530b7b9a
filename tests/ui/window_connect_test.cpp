// The connect button in the running window against the simulated device over
// TCP: the wait dialog's CANCEL and a close of the window while it connects.

#include "device_window_fixture.h"

#include "platform/event_wait.h"
#include "support/fake_prompts.h"
#include "support/simdevice/sim_device.h"
#include "ui/qdeck.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

using namespace uitest;
using QdeckDialog::Part;

namespace {

class WindowConnect : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        reach_device(false);
    }

    // The device takes `ms` to answer the ping; -1: it never does.
    void ping_answer_after(int ms)
    {
        simdevice::Fault f;
        f.command = coms::CMD_PING;
        if (ms < 0) {
            f.kind = simdevice::Fault::Kind::silence;
            f.times = -1;
        } else {
            f.kind = simdevice::Fault::Kind::delay;
            f.delay_ms = ms;
        }
        device.model().inject(f);
    }
};

TEST_F(WindowConnect, CancelOnTheWaitDialogEndsTheConnectWithoutABox)
{
    testsupport::FakePrompts prompts; // any box fails the test
    ping_answer_after(-1);
    auto& dlg = w->wait_dialog();
    bool cancel_shown = false;
    QString wait_text;
    QTimer::singleShot(100, &dlg, [&] {
        cancel_shown = dlg.showing() && dlg.shown(Part::cancel_button);
        if (dlg.shown(Part::wait_text) && dlg.lblWait->isVisibleTo(&dlg))
            wait_text = dlg.lblWait->text();
        dlg.btnEXT->click();
    });
    main_widget<QPushButton>("btn_connect").click();
    EXPECT_TRUE(cancel_shown);
    EXPECT_EQ(wait_text, QString("... Wait a Moment ...\nConnecting to IP 127.0.0.1\nTCP Port %1").arg(device.tcp_port()));
    EXPECT_FALSE(w->link().state.connected);
    EXPECT_EQ(w->state().status_text(0), "Ethernet TCP Port Not Connected");
    EXPECT_TRUE(main_widget<QPushButton>("btn_connect").isEnabled());
    EXPECT_FALSE(dlg.showing());
    EXPECT_TRUE(w->pgcMain->isEnabled());
}

// The close waits for the connect, which ends as it would have; then the window closes.
TEST_F(WindowConnect, ACloseDuringAConnectWaitsForItsEnd)
{
    testsupport::FakePrompts prompts;
    ping_answer_after(300);
    bool shut = false;
    w->link_shutdown.close_tcp = [&, close_tcp = w->link_shutdown.close_tcp] {
        shut = true;
        close_tcp();
    };
    bool closed_at_once = true;
    QTimer::singleShot(100, w.get(), [&] { closed_at_once = w->close(); });
    main_widget<QPushButton>("btn_connect").click();
    EXPECT_FALSE(closed_at_once);
    EXPECT_FALSE(shut) << "nothing was closed under the connect";
    EXPECT_TRUE(w->link().state.connected) << "the connect was not cut short";
    EXPECT_TRUE(platform::wait_until([&] { return shut; }, 2000)) << "the close came after it";
    EXPECT_NE(w->link().com_tcp.PortState(), PkPort::psOpen);
}

} // namespace
