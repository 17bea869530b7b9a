/*
 * Builds the device description text from a device information record: the model name (by model
 * code, then by model type), the version lines, the expansion board lines and the encoder/decoder
 * kind. hex formats every number, and mac_address_text and model_name feed
 * board_description_lines. The functions share no state.
 */
#include "ui/board_description.h"

#include "util/quor_utils_text.h"

#include <cstdio>

namespace qdeck {

namespace {

std::string hex(unsigned value, int digits)
{
    char buf[16];
    // "%0*X" pads with zeros to `digits` uppercase hexadecimal digits, so hex(0x1A, 2) gives "1A"
    // and hex(0x5, 8) gives "00000005"; a value wider than `digits` is printed in full.
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    return buf;
}

struct ModelCodeName {
    uint16_t code;
    const char* name;
};
constexpr ModelCodeName kModelCodeNames[] = {
    {main_config::kModelOrigin, "QuorCALL"},
    {main_config::kModelMain, "QuorDECK"},
    {main_config::kModelIp, "QuorIX"},
};

} // namespace

std::string mac_address_text(const tBoardInfo& info)
{
    std::string text;
    // A colon goes before every byte but the first, so bytes 0x00 and 0x1B start the text as
    // "00:1B".
    for (size_t i = 0; i < sizeof info.mac; ++i) {
        if (i)
            text += ':';
        text += hex(info.mac[i], 2);
    }
    return text;
}

std::string model_name(const tBoardInfo& info)
{
    const uint16_t code = info.model_code;
    // The code table is checked first; only when no code matches does model_type pick the name,
    // and any type not listed gives "QuorDECK".
    for (const ModelCodeName& m : kModelCodeNames)
        if (m.code == code)
            return m.name;
    switch (info.model_type) {
    case 2:
    case 3:
        return "QuorIX";
    case 4:
    case 5:
        return "QuorCALL";
    default:
        return "QuorDECK";
    }
}

std::vector<std::string> board_description_lines(const tBoardInfo& info)
{
    std::vector<std::string> lines;
    lines.push_back(model_name(info) + " Version " + version_text(info.main_version) +
                    ", Unique Identifier = " + hex(info.identifier, 8));
    lines.push_back("    Bootstrap Version " + version_text(info.boot_version) + ", DSP Version " +
                    version_text(info.dsp_version) + ", FIPS Version " + version_text(info.fips_version));
    // An empty line separates the version lines from the expansion lines, and the last empty line
    // ends the description.
    lines.emplace_back();
    const uint8_t expansion = info.expansion;
    const std::string nic_version = version_text(info.nic_version);
    // Expansion 1 gives one line, 2 and 3 add an address line (3 naming no modem), and any other
    // value reports no board.
    switch (expansion) {
    case 1:
        lines.emplace_back("Expansion QuorTEL Telephone/MODEM Board Installed");
        break;
    case 2:
    case 3:
        lines.push_back((expansion == 2 ? "QuorLAN Board Installed, Version "
                                        : "QuorLAN Board (NO MODEM) Installed, Version ") +
                        nic_version);
        lines.push_back("    IP Address " + QuorUtils::ip_to_text(info.nic_address) + ", TCP Port " +
                        std::to_string(uint32_t(info.nic_port)) + ", MAC Address " + mac_address_text(info));
        break;
    default:
        lines.emplace_back("Expansion Board Not Installed");
        break;
    }
    lines.emplace_back();
    return lines;
}

const char* endec_kind_text(const tBoardInfo& info)
{
    const uint8_t type = info.model_type;
    // Model types 0 and 5 are decoder only; every other type is a full encoder/decoder.
    return type == 0 || type == 5 ? kDecoderOnly : kFullEndec;
}

} // namespace qdeck
