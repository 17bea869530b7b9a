/*
 * Turns the fields of device-list entries into cell texts: addresses, resolutions, input triggers,
 * images, protocols, transports, PIDs, options and trap kinds. The location and user columns pass
 * a code list to the county and user configs, which read the working tables on each call.
 */
#include "ui/pages/ip_device_list_texts.h"

#include "config/county_config.h"
#include "config/user_config.h"
#include "config/working_config.h"
#include "util/quor_utils_text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace ipdev_texts {

namespace {

// The first part goes in without a separator, so joining "A" and then "B" gives "A, B".
void join(std::string& text, const char* part)
{
    if (!text.empty())
        text += ", ";
    text += part;
}

// The codes of a record, which may sit unaligned in a packed entry.
std::array<uint32_t, 32> codes_of(const void* codes)
{
    std::array<uint32_t, 32> out{};
    // Always copies all 32 codes (128 bytes), whatever the count, so the source must span that
    // many bytes.
    std::memcpy(out.data(), codes, sizeof out);
    return out;
}

} // namespace

std::string address_text(uint32_t address) { return QuorUtils::ip_to_text(address); }

std::string overlay_resolution(const tLumenDevice& d)
{
    // Resolution 2 shows 720 and 3 shows 1080; every other value, 0 included, shows 525.
    return d.resolution == 2 ? "720" : d.resolution == 3 ? "1080" : "525";
}

std::string overlay_inputs(const tLumenDevice& d)
{
    std::string text;
    if (d.input_trigger)
        join(text, "GPI-2");
    if (d.holdoff_input)
        join(text, "GPI-4");
    return text;
}

std::string overlay_images(const tLumenDevice& d)
{
    std::string text;
    if (d.show_alert_image)
        join(text, "Alert");
    if (d.show_logo)
        join(text, "Station ID");
    return text.empty() ? "None" : text;
}

// The flags are tested in this order and the first match wins, so an entry with several flags
// shows only the earliest; an entry with none falls back to the last name.
std::string server_protocol(const tDvs168Entry& e)
{
    if (e.flags & dvs168_config::kFlagTextProtocol)
        return "Mediaroom Protocol Adapter";
    if (e.flags & dvs168_config::kFlagMiddleware)
        return "iTVManager Socket Message";
    if (e.flags & dvs168_config::kFlagFtpRecipient)
        return "FTP Alert Files";
    if (e.flags & dvs168_config::kFlagDcmSplicer)
        return "DCM Splicer";
    return "DNCS";
}

std::string scte18_transport(const tScte18Entry& e)
{
    // Transport 1 and 2 name TCP and the gateway; every other value, 0 included, means UDP.
    return e.transport == 1 ? "TCP, RAW MPEG Table" : e.transport == 2 ? "Docsis Set-top Gateway" : "UDP MPEG Packets";
}

std::string scte18_pid(const tScte18Entry& e)
{
    // A PID is shown only for transport 0 and printed in hexadecimal, so 8187 shows as "1FFB".
    if (e.transport != 0)
        return "N/A";
    char text[8];
    std::snprintf(text, sizeof text, "%X", unsigned(e.pid));
    return text;
}

std::string scte18_options(const tScte18Entry& e)
{
    // Example: a repeat rate of 10, two exceptions and send_twice give "Repeat every 10 seconds, 2
    // exceptions, send twice".
    std::string text = e.repeat_rate ? "Repeat every " + std::to_string(e.repeat_rate) + " seconds" : "No Repeats";
    if (e.exception_count == 1)
        text += ", 1 exception";
    else if (e.exception_count > 1)
        text += ", " + std::to_string(e.exception_count) + " exceptions";
    if (e.send_twice)
        text += ", send twice";
    if (e.exclude_crawl_text)
        text += ", do not include text";
    if (e.exclude_start_time)
        text += ", use start time of 0";
    if (e.discontinuity)
        text += ", include discontinuity indicator";
    if (e.audio_duration)
        text += ", timing based on audio";
    if (e.flags & scte18_config::kFlagDisableAbort)
        text += ", abort messages are disabled";
    if (e.initial_repeats)
        text += ", repeat new EAS messages " + std::to_string(e.initial_repeats) + " time" +
                (e.initial_repeats > 1 ? "s" : "");
    return text;
}

std::string snmp_traps(const tSnmpDestination& d)
{
    // Traps are read from the bits above the low eight of kinds; either 0x01 or 0x20 gives
    // Heartbeat, and it is listed once even when both are set.
    const unsigned traps = d.kinds >> 8;
    std::string text;
    if (traps & 0x21)
        join(text, "Heartbeat");
    if (traps & 0x42)
        join(text, "Status");
    if (traps & 0x10)
        join(text, "Alert Ready");
    if (traps & 0x04)
        join(text, "EAS");
    if (traps & 0x08)
        join(text, "Logs");
    return text;
}

std::string locations(uint32_t count, const void* codes)
{
    const auto c = codes_of(codes);
    // The count is capped at the 32 codes copied, so a larger stored count lists at most 32
    // places.
    return county_config::location_text(int(std::min<uint32_t>(count, 32)), c,
                                        config::working_config().counties.rec);
}

std::string user_accounts(uint32_t count, const void* codes)
{
    const auto c = codes_of(codes);
    return user_config::user_list_text(int(std::min<uint32_t>(count, 32)), c, config::working_config().users.rec);
}

} // namespace ipdev_texts
