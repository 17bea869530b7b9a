#pragma once
// Entries of the device's event log as the operator reads them: each formatter
// appends a separator and the entry's lines to the site's device log. The log
// download fills the common head and the record of the entry's type.

#include "util/quor_utils_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#pragma pack(push, 1)
struct tLogEntryHead {
    uint8_t stamp[19]; // date and time, length-prefixed, at most 18
    uint8_t zone[5];   // time-zone text, length-prefixed, at most 4
    uint16_t record_type;
    uint16_t value26; // carried, not used here
};

struct tLogPhoneSession {
    uint16_t user;
    uint16_t duration; // seconds
    uint8_t start[18]; // start time, length-prefixed, at most 17
    uint8_t name[32];  // length-prefixed, at most 31
};

struct tLogDigitalEas {
    uint8_t code;
    uint8_t second_status;
    uint32_t first_address;  // IPv4 value
    uint32_t second_address; // IPv4 value
};

struct tLogDeviceAlert {
    uint32_t address; // IPv4 value
    uint8_t kind;     // 1 video overlay, 2 head-end device, 3 IP switch
    uint8_t status;
    uint16_t description_length; // the description's length plus one
};
#pragma pack(pop)
static_assert(sizeof(tLogEntryHead) == 28);
static_assert(offsetof(tLogEntryHead, zone) == 19);
static_assert(offsetof(tLogEntryHead, record_type) == 24);

// A transmitted or received alert. The fixed fields stand where the device
// log's record has them; the header text is the record's own.
struct elogEAS {
    uint16_t status;
    uint8_t source;
    uint8_t direction;       // non-zero: transmitted
    uint8_t origination[18]; // length-prefixed, at most 17
    uint8_t expiration[18];  // length-prefixed, at most 17
    std::string header;      // the EAS header, "ZCZC-..."
};
static_assert(std::is_standard_layout_v<elogEAS>);
static_assert(offsetof(elogEAS, origination) == 4);
static_assert(offsetof(elogEAS, expiration) == 22);
static_assert(offsetof(elogEAS, header) == 40);

namespace endec_log {

// Where the formatters write: the device log file, or memory.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual bool is_open() const = 0;
    virtual void append(std::string_view text) = 0;
};

// Appends at the end of an open file; a closed handle takes nothing.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(QuorUtils::FileHandle file) : file_(file) {}
    bool is_open() const override { return bool(file_); }
    void append(std::string_view text) override;

private:
    QuorUtils::FileHandle file_;
};

class MemoryLogSink final : public LogSink {
public:
    bool is_open() const override { return true; }
    void append(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

struct EasTranslation {
    std::string translation;
    std::string originator;
    std::string event;
};

// The plain-language reading of the record's header; all empty when the
// header is too short or its event code unknown.
EasTranslation translate_eas_header(const elogEAS& rec, std::string_view zone);

// Texts of the tables; empty when the code has none.
std::string_view message_status_text(uint16_t status);
std::string transmit_source_text(uint8_t source);
std::string_view marine_area_name(uint32_t code);

void format_transmit_entry(LogSink& file, const tLogEntryHead& head, const elogEAS& rec, uint32_t address);
void format_eom_entry(LogSink& file, const tLogEntryHead& head, uint8_t source, uint8_t direction, uint32_t address);
void format_audio_entry(LogSink& file, const tLogEntryHead& head, uint8_t first, uint8_t second, uint32_t address);
void format_phone_session_entry(LogSink& file, const tLogEntryHead& head, const tLogPhoneSession& rec);
void format_invalid_audio_entry(LogSink& file, const tLogEntryHead& head);
void format_timeout_entry(LogSink& file, const tLogEntryHead& head, uint32_t address, uint16_t code);
void format_dsp_error_entry(LogSink& file, const tLogEntryHead& head, uint8_t code);
// from-major, from-minor, to-major, to-minor
void format_firmware_entry(LogSink& file, const tLogEntryHead& head, const std::array<uint8_t, 4>& versions);
void format_digital_eas_entry(LogSink& file, const tLogEntryHead& head, const tLogDigitalEas& rec);
void format_device_alert_entry(LogSink& file, const tLogEntryHead& head, const tLogDeviceAlert& rec,
                               std::string_view description);

} // namespace endec_log
