/*
 * Fills a working configuration so that every county, user, overlay device, server, SCTE-18
 * recipient, SNMP destination and IP switch slot holds a distinct entry, then checks a downloaded
 * configuration against it. maximal_config writes each list and runs that list's validate after
 * filling it, where one exists. lists_not_read_back reduces each list on both sides to a sorted
 * set of non-empty keys (names, FIPS codes or addresses) and names the lists whose keys differ.
 * Entries match by key, not by slot, so a download that puts them in other slots still passes.
 */
#pragma once
// A configuration with every list full, for the transfer benchmarks, and the
// check that a download brought it back.

#include "config/record_text.h"
#include "config/working_config.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace benchsupport {

inline uint32_t ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // The first octet goes in the lowest byte: ip(192, 168, 1, 20) is 0x1401A8C0. The readback
    // compares only these numbers, so it holds as long as both sides use the same packing.
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

template <size_t N>
void text(uint8_t (&field)[N], const std::string& value)
{
    record_text::set(std::span<uint8_t>(field, N), value);
}

// Every list full.
inline void maximal_config(config::WorkingConfig& cfg)
{
    for (int i = 0; i < county_config::kEntries; ++i) {
        tCountyEntry& e = cfg.counties.rec.entries[i];
        // Odd codes from 51001 (51001, 51003, ...), all distinct, so each county is its own key
        // when read back.
        e.fips = 51001u + uint32_t(2 * i);
        e.state = 51;
        e.parts = county_config::kAllParts;
    }
    // Defaults are set first and the loop starts at 1, so entry 0 keeps what set_defaults gave it.
    user_config::set_defaults(cfg.users.rec);
    for (int i = 1; i < user_config::kEntries; ++i) {
        tUserEntry& e = cfg.users.rec.entries[i];
        e.id = uint16_t(600 + i);
        e.interfaces = 31;
        e.permissions = 255;
        text(e.pin, std::to_string(100000 + i));
        text(e.password, "Password" + std::to_string(i));
        text(e.name, "Operator number " + std::to_string(i));
    }
    user_config::validate(cfg.users.rec);
    cfg.nic.rec.network.address = ip(192, 168, 1, 20);
    cfg.nic.rec.network.mask = ip(255, 255, 255, 0);
    for (int i = 0; i < lumen_config::kDevices; ++i) {
        // Starting from the template keeps every field not set here at the template's value.
        tLumenDevice d = lumen_config::block_template();
        d.address = ip(10, 1, 1, uint8_t(1 + i));
        d.port = 5000;
        text(d.name, "Overlay " + std::to_string(i));
        cfg.lumen.rec.devices[i] = d;
    }
    lumen_config::validate(cfg.lumen.rec);
    for (int i = 0; i < dvs168_config::kSlots; ++i) {
        tDvs168Entry e = dvs168_config::empty_entry();
        // The first eight slots have flags 0 and the rest the splicer flag, so both kinds are in
        // the configuration.
        e.flags = i < 8 ? 0 : dvs168_config::kFlagDcmSplicer;
        e.address = ip(172, 16, 1, uint8_t(1 + i));
        e.port = 4000;
        text(e.name, "Server " + std::to_string(i));
        text(e.ftp_user, "user");
        cfg.dvs168.rec.entries[i] = e;
    }
    dvs168_config::validate(cfg.dvs168.rec);
    for (int i = 0; i < scte18_config::kEntries; ++i) {
        tScte18Entry& e = cfg.scte18.rec.entries[i];
        e.address = ip(10, 2, 1, uint8_t(1 + i));
        e.port = 6000;
        e.exception_count = scte18_config::kExceptions;
        for (auto& x : e.exceptions)
            x = {scte18_config::kExceptionInBand, 3, 1};
        text(e.name, "Headend " + std::to_string(i));
    }
    scte18_config::validate(cfg.scte18.rec);
    for (int i = 0; i < snmp_config::kDestinations; ++i) {
        cfg.snmp.rec.destinations[i].address = ip(10, 9, 8, uint8_t(1 + i));
        cfg.snmp.rec.destinations[i].port = 162;
    }
    snmp_config::validate(cfg.snmp.rec);
    for (int i = 0; i < ipdev_config::kEntries; ++i) {
        tIpDevEntry& e = cfg.ipdevs.rec.entries[i];
        e.address = ip(10, 3, 1, uint8_t(1 + i));
        e.port = 7000;
        e.code_count = 32;
        for (size_t k = 0; k < 32; ++k)
            e.codes[k] = 51059; // by index: the record is packed
    }
    ipdev_config::validate(cfg.ipdevs.rec);
}

namespace readback {

template <size_t N>
std::string name(const uint8_t (&field)[N])
{
    return record_text::peek(std::span<const uint8_t>(field, N));
}

// The values of one list, in order, without the empty ones.
template <class Entries, class Value>
std::vector<std::string> values(const Entries& entries, Value value)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (std::string v = value(e); !v.empty() && v != "0")
            out.push_back(std::move(v));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace readback

// The lists a download read back that do not hold what `expected` does
// (entries compared by their names or addresses, in any order); empty when
// all came back.
inline std::vector<std::string> lists_not_read_back(const config::WorkingConfig& expected,
                                                    const config::WorkingConfig& got)
{
    using namespace readback;
    // Keys are decimal text, so FIPS codes and packed addresses share the string comparison with
    // names.
    const auto number = [](uint64_t v) { return std::to_string(v); };
    struct List {
        const char* name;
        std::vector<std::string> want, have;
    };
    const List lists[] = {
        {"counties", values(expected.counties.rec.entries, [&](const auto& e) { return number(e.fips); }),
         values(got.counties.rec.entries, [&](const auto& e) { return number(e.fips); })},
        {"users", values(expected.users.rec.entries, [](const auto& e) { return name(e.name); }),
         values(got.users.rec.entries, [](const auto& e) { return name(e.name); })},
        {"overlay devices", values(expected.lumen.rec.devices, [](const auto& e) { return name(e.name); }),
         values(got.lumen.rec.devices, [](const auto& e) { return name(e.name); })},
        {"servers", values(expected.dvs168.rec.entries, [](const auto& e) { return name(e.name); }),
         values(got.dvs168.rec.entries, [](const auto& e) { return name(e.name); })},
        {"SCTE-18 recipients", values(expected.scte18.rec.entries, [](const auto& e) { return name(e.name); }),
         values(got.scte18.rec.entries, [](const auto& e) { return name(e.name); })},
        {"SNMP destinations",
         values(expected.snmp.rec.destinations, [&](const auto& e) { return number(e.address); }),
         values(got.snmp.rec.destinations, [&](const auto& e) { return number(e.address); })},
        {"IP switches", values(expected.ipdevs.rec.entries, [&](const auto& e) { return number(e.address); }),
         values(got.ipdevs.rec.entries, [&](const auto& e) { return number(e.address); })},
        {"network address", {number(expected.nic.rec.network.address)}, {number(got.nic.rec.network.address)}},
    };
    std::vector<std::string> out;
    for (const List& l : lists)
        if (l.want != l.have || l.want.empty())
            out.push_back(l.name);
    return out;
}

} // namespace benchsupport
