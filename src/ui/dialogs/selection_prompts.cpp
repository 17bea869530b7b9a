/*
 * Shows the COM port and device selection forms modally; a rejected form gives an empty string,
 * and an accepted one gives the form's chosen value or device name.
 */
#include "ui/dialogs/selection_prompts.h"

#include "ui/dialogs/com_select_form.h"
#include "ui/dialogs/device_selection_form.h"


std::string QtDialogPrompts::select_com_port(const platform::ComSelectRequest& request)
{
    // In that case the base QtPrompts answer is returned and no form is created.
    if (platform::prompts_unanswerable())
        return QtPrompts::select_com_port(request);
    TComSelectForm form(request, platform::dialog_parent());
    return form.exec() == QDialog::Accepted ? form.SelectedValue() : std::string();
}

std::string QtDialogPrompts::select_device(const platform::DeviceSelectRequest& request)
{
    if (platform::prompts_unanswerable())
        return QtPrompts::select_device(request);
    TDeviceSelectionForm form(request, platform::dialog_parent());
    return form.exec() == QDialog::Accepted ? form.DeviceName : std::string();
}
