// The older configuration database reader and its import into the working
// configuration from any file bytes, and the conversion of the older
// network-device sections from any section bytes.
#include "config/legacy_config_db.h"
#include "config/legacy_dvs_config.h"
#include "config/working_config.h"
#include "support/fuzz_input.h"

#include <algorithm>
#include <memory>

namespace {

// These sections are looked up after the database is opened, and each one is searched for whether
// or not the file holds it.
constexpr const char* kNames[] = {"MAININFO", "QLANMAIN", "DVS DEVS", "MESSGDVS", "SCTE-18", "A"};

// A real header in front of the bytes, so that the section walk is reached.
std::vector<uint8_t> database_file(fuzz::Input& in)
{
    std::vector<uint8_t> file;
    // An odd first byte builds a 48-byte header: the text's length at byte 0, the text from byte
    // 1, and a fixed byte or taken bytes at 40, 42 and 44.
    if (in.take() & 1) {
        const char text[] = "QuorDECK PC CONFIG DATABASE";
        file.assign(48, 0);
        file[0] = uint8_t(sizeof text - 1);
        std::copy(text, text + sizeof text - 1, file.begin() + 1);
        file[40] = 6;
        file[42] = in.take();
        file[44] = in.take();
    }
    const auto rest = in.rest();
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

void read_database(fuzz::Input in)
{
    const std::string name = (fuzz::scratch_dir() / "older.cfg").string();
    {
        const auto file = database_file(in);
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    qcall_config_file::tConfigFileContext ctx;
    qcall_config_file::open_legacy_database(name, ctx);
    for (const char* section : kNames) {
        const uint32_t size = qcall_config_file::find_legacy_section(section, ctx);
        // Each section is read twice, once up to 4096 bytes and once for 16, so a short read of
        // the same section runs as well.
        qcall_config_file::legacy_section_bytes(section, std::min<uint32_t>(size, 4096), ctx);
        qcall_config_file::legacy_section_bytes(section, 16, ctx);
    }
    qcall_config_file::close(ctx);
    // The import starts from a reset working configuration, so no state carries over between
    // inputs.
    config::reset_working_config();
    qcall_config_file::import_legacy_database(name);
    std::remove(name.c_str());
}

void convert_sections(std::span<const uint8_t> data)
{
    using namespace legacy_dvs_config;
    // The three sections one after another, as an older database holds them.
    const auto rest = [&](size_t from) { return data.subspan(std::min(from, data.size())); };
    const auto qlanmain = fuzz::padded(data, kQlanMainSize);
    const auto devices = fuzz::padded(rest(kQlanMainSize), kDevicesSize);
    const auto recipients = fuzz::padded(rest(kQlanMainSize + kDevicesSize), kRecipientsSize);
    auto servers = std::make_unique<tDvs168List>();
    auto scte18 = std::make_unique<tScte18List>();
    tSnmpConfig snmp{};
    tIpDevList ipdevs{};
    tNicConfig nic{};
    std::array<uint32_t, kCountyCodes> counties{};
    std::array<uint32_t, kUserCodes> users{};
    // County codes run 1000, 1997, 2994 and on, and user codes run 500, 501 and on, so all values
    // are distinct.
    for (size_t i = 0; i < counties.size(); ++i)
        counties[i] = 1000 + uint32_t(i) * 997;
    for (size_t i = 0; i < users.size(); ++i)
        users[i] = 500 + uint32_t(i);
    convert({*servers, *scte18, snmp, ipdevs, nic, 2}, counties, users, {qlanmain, devices, recipients});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The low bit of the first byte picks either section conversion or the database reader, and
    // the chosen path gets the rest of the input.
    if (in.take() & 1)
        convert_sections(in.rest());
    else
        read_database(in);
    return 0;
}
