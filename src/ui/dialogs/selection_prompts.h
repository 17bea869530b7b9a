#pragma once
// The program's real prompts: the message boxes and file dialogs, and the port
// and device selection dialogs.

#include "platform/qt_prompts.h"

class QtDialogPrompts final : public platform::QtPrompts {
public:
    using platform::QtPrompts::QtPrompts;
    std::string select_com_port(const platform::ComSelectRequest& request) override;
    std::string select_device(const platform::DeviceSelectRequest& request) override;
};
