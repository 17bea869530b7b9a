/*
 * Builds the lists of the port and device selection prompts and maps a choice back to a port
 * setting. ModemLineNames opens a short-lived telephony application, keeps the lines that
 * UsableLine accepts, and shuts the application down again. DeviceRequest combines those names
 * with the COM ports that are present. PromptForComNumber accepts only a choice that was offered.
 */
#include "ports/pk_tsel.h"

#include "platform/com_path.h"
#include "platform/selection_values.h"
#include "ports/pk_tutil.h"

#include <algorithm>

namespace PkTSel {

using namespace platform::tapi;

bool UsableLine(uint32_t app, uint32_t device, bool filter_unsupported, LineDevCaps& caps)
{
    Telephony& layer = PkTUtil::Tapi();
    uint32_t version = 0;
    // Both the lowest and the highest version are kApiVersion, so a line that cannot use exactly
    // that version is rejected. Any nonzero result counts as unusable.
    if (layer.negotiate_api_version(app, device, kApiVersion, kApiVersion, version) != 0)
        return false;
    if (layer.get_dev_caps(app, device, version, caps) != 0)
        return false;
    if (filter_unsupported && (!(caps.media_modes & LINEMEDIAMODE_DATAMODEM) ||
                               !(caps.line_features & LINEFEATURE_MAKECALL)))
        return false;
    // A line without a name is never listed.
    return !caps.line_name.empty();
}

std::vector<std::string> ModemLineNames(bool filter_unsupported)
{
    std::vector<std::string> names;
    Telephony& layer = PkTUtil::Tapi();
    uint32_t app = 0, count = 0;
    // The message callback ignores everything because the application exists only for this
    // enumeration. If initialize fails, the list is empty.
    if (layer.initialize([](const LineMessage&) {}, app, count) != 0)
        return names;
    for (uint32_t id = 0; id < count; ++id) {
        LineDevCaps caps;
        if (UsableLine(app, id, filter_unsupported, caps))
            names.push_back(caps.line_name);
    }
    layer.shutdown(app);
    return names;
}

platform::DeviceSelectRequest DeviceRequest(bool show_tapi_devices, bool show_ports, bool filter_unsupported,
                                            const std::string& current)
{
    platform::DeviceSelectRequest request;
    request.current = current;
    if (show_tapi_devices)
        for (const std::string& name : ModemLineNames(filter_unsupported))
            request.devices.push_back({name, {}});
    if (show_ports)
        for (const ComPath::PresentCom& com : ComPath::PresentComPorts())
            request.devices.push_back({platform::direct_com_entry(com.number), com.path});
    return request;
}

PkPort::TTapiMode TapiModeForKind(int kind)
{
    struct Row {
        int kind;
        PkPort::TTapiMode mode;
    };
    static constexpr Row rows[] = {
        {platform::kSelectTapiLine, PkPort::tmOn},
        {platform::kSelectDirectCom, PkPort::tmOff},
    };
    for (const Row& r : rows)
        if (r.kind == kind)
            return r.mode;
    // Any kind missing from the table maps to tmNone.
    return PkPort::tmNone;
}

} // namespace PkTSel

namespace PkSelCom {

uint16_t PromptForComNumber()
{
    platform::ComSelectRequest request;
    for (const ComPath::PresentCom& com : ComPath::PresentComPorts())
        request.ports.push_back({platform::com_entry(com.number), com.path});
    const std::string chosen = platform::prompts().select_com_port(request);
    // The answer counts only if it matches a listed value, so a cancel or any other answer returns
    // 0.
    const bool listed = std::any_of(request.ports.begin(), request.ports.end(),
                                    [&](const platform::ChoiceItem& i) { return i.value == chosen; });
    return listed ? platform::com_number_of(chosen) : 0;
}

} // namespace PkSelCom
