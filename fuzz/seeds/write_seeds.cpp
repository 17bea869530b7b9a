// Writes real inputs into the corpus folder of every fuzz target, so that a
// short run starts from whole, valid site files, sections and replies rather
// than from nothing:
//   fuzz_seed_writer <folder holding the <target>_corpus folders>
// The records are filled through the program's own operations (every list
// holds entries, the IP switch devices have location codes), saved through the
// real record table, and cut into the forms each target reads.
#include "config/endec_site_config.h"
#include "config/qcall_config_file.h"
#include "config/record_text.h"
#include "config/working_config.h"
#include "util/byte_order.h"
#include "support/package_writer.h"
#include "support/record_replies.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Packs a into the low byte and d into the high byte: ip(10, 0, 1, 10) is 0x0A01000A, so a
// little-endian store lays the bytes out as 10.0.1.10.
constexpr uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

// Validates each of the five device lists after filling it; the user and the county are added
// without a validate.
void fill_lists(config::WorkingConfig& w)
{
    for (int i = 0; i < 3; ++i) {
        tIpDevEntry e{};
        e.address = ip(10, 0, 1, uint8_t(10 + i));
        e.port = 9100;
        record_text::set(e.name, "switch " + std::to_string(i));
        e.codes[0] = 51059;
        e.codes[1] = 0xFFFFFFFF;
        e.codes[2] = uint32_t(6000 + i);
        ipdev_config::put_entry(w.ipdevs.rec, e, -1);
    }
    ipdev_config::validate(w.ipdevs.rec);

    // One flags word per server, so the four entries differ in their flags.
    const uint32_t kinds[] = {0, 1u << 30, 1u << 29, 0x0C};
    for (int i = 0; i < 4; ++i) {
        tDvs168Entry e = dvs168_config::empty_entry();
        e.flags = kinds[i];
        e.address = ip(10, 0, 2, uint8_t(10 + i));
        e.port = uint32_t(4000 + i);
        e.field12 = 3;
        e.locations[0] = 51059;
        e.locations[1] = 8000;
        record_text::set(e.name, "server " + std::to_string(i));
        record_text::set(e.ftp_user, "user");
        record_text::set(e.ftp_password, "secret");
        dvs168_config::put_entry(w.dvs168.rec, e, -1);
    }
    dvs168_config::validate(w.dvs168.rec);

    for (int i = 0; i < 2; ++i) {
        // Overlay devices start from block_template(), with resolutions 2 and 3.
        tLumenDevice d = lumen_config::block_template();
        d.address = ip(10, 0, 3, uint8_t(10 + i));
        d.port = 59901;
        d.resolution = uint32_t(2 + i);
        d.locations[0] = 51059;
        record_text::set(d.name, "overlay " + std::to_string(i));
        lumen_config::store_device(w.lumen.rec, d, -1);
    }
    lumen_config::validate(w.lumen.rec);

    // Three recipients in groups 0, 1 and 2: the first carries a vendor descriptor, the others an
    // inband, an NDS and a raw descriptor, the first two with one exception each.
    for (int i = 0; i < 3; ++i) {
        tScte18Entry e;
        scte18_config::set_entry_defaults(e);
        e.address = ip(10, 0, 4, uint8_t(10 + i));
        e.port = uint16_t(5050 + i);
        e.group = uint8_t(i);
        e.locations[0] = 51059;
        e.exceptions[0] = {1, 12, 3};
        e.exceptions[1] = {2, 700, 0};
        record_text::set(e.name, "recipient " + std::to_string(i));
        if (i == 0) {
            scte18_config::clear_vendor_descriptor(e.descriptors[0], 1);
        } else {
            scte18_config::clear_inband_descriptor(e.descriptors[0]);
            scte18_config::add_inband_exception(e.descriptors[0], {7, 42}, -1);
            scte18_config::clear_nds_descriptor(e.descriptors[1]);
            scte18_config::add_nds_exception(e.descriptors[1], {1, 2, 3}, -1);
            scte18_config::clear_raw_descriptor(e.descriptors[2]);
        }
        scte18_config::store_entry(w.scte18.rec, e, -1);
    }
    scte18_config::validate(w.scte18.rec);

    for (int i = 0; i < 3; ++i) {
        tSnmpDestination d = snmp_config::destination_template();
        d.address = ip(10, 0, 5, uint8_t(10 + i));
        d.port = uint16_t(162 + i);
        snmp_config::store_destination(w.snmp.rec, d, -1);
    }
    // enabled is set after the destinations are stored and before validate sees the record.
    w.snmp.rec.enabled = 1;
    snmp_config::validate(w.snmp.rec);

    // One user, id 501, and one county with every part, so the user and county sections are not
    // empty either.
    tUserEntry u{};
    user_config::default_user(u);
    u.id = 501;
    record_text::set(u.pin, "2468");
    record_text::set(u.name, "Operator");
    record_text::set(u.password, "Operator");
    u.locations[0] = 51059;
    user_config::put_user(u, w.users.rec, -1);

    tCountyEntry c{};
    c.fips = 51059;
    c.state = 51;
    c.parts = county_config::kAllParts;
    county_config::add_county(c, w.counties.rec);
}

Bytes read_file(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Writes <folder>/<target>_corpus/seed_<name>; a failure to make the folder is not reported itself
// but shows as a failed open, so the result is false when the file could not be opened or written.
bool write_seed(const fs::path& folder, const std::string& target, const std::string& name, const Bytes& data)
{
    const fs::path dir = folder / (target + "_corpus");
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::ofstream f(dir / ("seed_" + name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(f);
}

Bytes cat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Copies the record's byte view from bytes::of into a vector, so it can be put behind choice
// bytes.
template <class T>
Bytes record_bytes(const T& rec)
{
    const auto b = bytes::of(rec);
    return Bytes(b.begin(), b.end());
}

// A RIFF WAVE header with a LIST chunk holding only "INFO" ahead of the fmt chunk, then PCM mono
// at 8000 Hz and 16 bits with 64 data bytes; the RIFF size is left 0.
Bytes wav_file()
{
    Bytes b;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto id = [&](const char* four) { b.insert(b.end(), four, four + 4); };
    id("RIFF"), le(0, 4), id("WAVE");
    id("LIST"), le(4, 4), id("INFO");
    id("fmt "), le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
    id("data"), le(64, 4);
    b.resize(b.size() + 64, 0x80);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    // Exits with 2 on wrong usage and 1 when the site file cannot be saved, a decoder is missing
    // or any seed failed.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer <fuzz build folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path work = out / "seed_work";
    std::error_code ec;
    // The error code lets a missing work folder pass; create_directories without one throws if the
    // folder cannot be made.
    fs::remove_all(work, ec);
    fs::create_directories(work);
    bool ok = true;

    // A whole site file of every record.
    config::reset_working_config();
    // Reset just before, so the saved file holds only defaults and what fill_lists adds.
    auto& w = config::working_config();
    fill_lists(w);
    const fs::path site = work / "site.cfg";
    if (!qcall_config_file::save_site_file(site.string())) {
        std::fprintf(stderr, "fuzz_seed_writer: the site file could not be saved\n");
        return 1;
    }
    ok &= write_seed(out, "site_file_fuzz", "full", read_file(site));

    // One section each, behind the choice bytes of its target.
    ok &= write_seed(out, "dvs168_config_site_fuzz", "v1", cat({1}, record_bytes(w.dvs168.rec)));
    // Each site target reads its version from the first byte: {1} gives lumen's take() % 3 = 1,
    // and scte18's {2, 0} gives version 2 with an even second byte, the current section size.
    ok &= write_seed(out, "lumen_config_site_fuzz", "v1", cat({1}, record_bytes(w.lumen.rec)));
    ok &= write_seed(out, "scte18_config_site_fuzz", "v2", cat({2, 0}, record_bytes(w.scte18.rec)));

    // Every decoder's reply.
    const auto& decoders = fuzz::reply_decoders();
    // record_reply_fuzz picks its decoder by the first byte modulo the decoder count, so byte i
    // selects decoder i; the sample supplies the rest, starting with the two choice bytes.
    for (size_t i = 0; i < decoders.size(); ++i)
        ok &= write_seed(out, "record_reply_fuzz", std::to_string(i), cat({uint8_t(i)}, decoders[i].sample(w)));
    // The same replies behind the choice bytes of the single-record targets.
    const auto reply_of = [&](std::string_view name) {
        for (const auto& d : decoders)
            if (name == d.name) {
                const Bytes sample = d.sample(w);
                // Drops the sample's first two bytes, the decoder choices, leaving only the reply.
                return Bytes(sample.begin() + 2, sample.end());
            }
        std::fprintf(stderr, "fuzz_seed_writer: no decoder \"%s\"\n", std::string(name).c_str());
        std::exit(1);
    };
    ok &= write_seed(out, "dvs168_config_device_fuzz", "eac", cat({0, 0, 4, 0}, reply_of("EAC servers")));
    // {0, 2} makes the lumen target decode from device 0 for two devices, and scte18's {0, 2, 0,
    // 0} means first entry 0, two entries and a descriptor count of 0.
    ok &= write_seed(out, "lumen_config_device_fuzz", "first", cat({0, 2}, reply_of("video overlay devices")));
    ok &= write_seed(out, "scte18_config_device_fuzz", "first", cat({0, 2, 0, 0}, reply_of("SCTE-18 recipients")));

    // The site list.
    {
        auto table = std::make_unique<endec_site_config::SiteAddressTable>();
        for (int i = 0; i < 4; ++i) {
            endec_site_config::tSiteAddress& e = table->entries[size_t(i)];
            e = endec_site_config::template_entry();
            e.address = ip(10, 0, 6, uint8_t(10 + i));
            e.port = uint16_t(59911 + i);
        }
        const fs::path list = work / endec_site_config::kFileName;
        ok &= endec_site_config::save_site_info(list.string(), 4, *table);
        ok &= write_seed(out, "site_list_fuzz", "four", read_file(list));
    }

    ok &= write_seed(out, "wav_header_fuzz", "list_then_fmt", wav_file());

    // Upgrade packages: a small one of every kind of part, and one with a short name and extra bytes.
    {
        using testsupport::package_entry;
        using testsupport::pattern_bytes;
        auto board = package_entry("Qcal", 0x0309, "app_v0309.bin", pattern_bytes(200, 5), 0x01);
        const std::vector<testsupport::PackageEntry> entries{
            package_entry("FLdr", 0x0300, "QDECK_BOOT_V0300.bin", pattern_bytes(4100, 1)),
            package_entry("Qdk+", 0x0809, "QDECK_APP_V0809.bin", pattern_bytes(64, 2)), board};
        ok &= write_seed(out, "upgrade_package_fuzz", "three",
                         testsupport::build_package(testsupport::shipped_texts(), entries).bytes);
        // A two-character file name and three extra bytes on the entry, in a package with a single
        // text.
        auto odd = package_entry("fIpS", 0x0809, "ab", pattern_bytes(40, 4));
        odd.extra = {1, 2, 3};
        ok &= write_seed(out, "upgrade_package_fuzz", "short_name",
                         testsupport::build_package({{1, "intro"}}, {odd}, pattern_bytes(100, 7)).bytes);
    }

    // Only the work folder goes; the seeds stay in the target folders.
    fs::remove_all(work, ec);
    // A failed seed is reported once, after the others were still written.
    if (!ok)
        std::fprintf(stderr, "fuzz_seed_writer: a seed could not be written\n");
    return ok ? 0 : 1;
}
