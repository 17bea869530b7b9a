#pragma once
// A main window whose site reaches the simulated device over loopback TCP.

#include "ui_fixture.h"

#include "support/simdevice/device_model.h"
#include "support/simdevice/sim_device.h"
#include "support/uploadable_config.h"

#include <QLineEdit>
#include <QSpinBox>

namespace uitest {

class DeviceWindowTest : public WindowTest {
protected:
    // Points the Main page's link at the device, with its password unless
    // the test wants none, and stores it as the operator's edits are.
    void reach_device(bool with_password = true)
    {
        main_page().load_comm_device("Ethernet TCP Port");
        main_widget<QLineEdit>("edit_comm_ip").setText("127.0.0.1");
        main_widget<QSpinBox>("spin_comm_tcp_port").setValue(device.listen_tcp());
        if (with_password)
            main_widget<QLineEdit>("edit_comm_password").setText("Quartermaster");
        main_page().store_comm_settings();
    }

    simdevice::SimDevice device;
};

// The same window with a configuration the device takes, reached and marked
// changed, as before an upload.
class UploadReadyWindowTest : public DeviceWindowTest {
protected:
    void SetUp() override
    {
        DeviceWindowTest::SetUp();
        testsupport::make_uploadable(config::working_config());
        reach_device();
        w->state().show_changed_indicator(true);
    }
};

} // namespace uitest
