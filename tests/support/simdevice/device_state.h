#pragma once
// Everything the simulated device holds. Tests change it through
// DeviceModel::with_state; handlers change it while answering.

#include "support/simdevice/device_audio.h"
#include "support/simdevice/device_event_log.h"
#include "support/simdevice/sim_types.h"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <set>

namespace simdevice {

// The device's clock: seconds since 2000-01-01 00:00:00 UTC, running from the
// moment it was last set, and the time zone that came with it.
struct DeviceClock {
    using steady = std::chrono::steady_clock;
    static uint32_t host_seconds(); // the host's UTC clock in device seconds

    uint32_t seconds_at_set = host_seconds();
    steady::time_point set_at = steady::now(); // a test may move it back to let time pass
    uint8_t time_zone = 0;

    uint32_t now() const;
    void set(uint32_t seconds, uint8_t zone);
};

// The 60-byte device information record, field by field; the clock and time
// zone come from the device clock when it is encoded.
struct BoardInfo {
    uint32_t bootloader_version = 0x2000A;
    uint32_t dsp_version = 0x10005;
    uint32_t main_version = 0x60061;
    uint32_t fips_version = 0x60061;
    uint32_t unique_id = 500000000;
    uint32_t options = 0;
    uint8_t model_type = 1;
    uint8_t flag = 0;
    uint8_t expansion_board = 2;
    uint32_t nic_version = 0x30010;
    std::array<uint8_t, 4> nic_address{127, 0, 0, 1};
    std::array<uint8_t, 8> reserved{};
    uint32_t nic_port = 59911;
    std::array<uint8_t, 6> mac{0x00, 0x1B, 0xC5, 0x01, 0x02, 0x03}; // the maker's prefix
    uint16_t model_code = 0x512B; // "Q+"

    Bytes encode(const DeviceClock& clock) const; // device layout, big-endian
};

// One erase or program of the FLASH, in the order they came.
struct FlashOp {
    enum class Kind { erase, program };
    Kind kind = Kind::program;
    uint32_t address = 0; // erase: the first sector's start
    uint32_t length = 0;  // erase: up to the last sector's end
    bool over_unerased = false; // a program that met bytes not erased: an error of the sender
};

// The FLASH behind the boot loader and the memory dump, as the part behaves:
// eight 8 KB sectors, then 64 KB ones up to 2 MB; erasing works on whole
// sectors, programming only clears bits.
struct Memory {
    static constexpr uint32_t flash_size = 0x200000;
    Bytes flash = Bytes(flash_size, 0xFF);
    std::vector<FlashOp> log;

    // The sector that holds `address`: its start and size.
    static uint32_t sector_start(uint32_t address);
    static uint32_t sector_size(uint32_t address);

    uint8_t at(uint32_t address) const { return address < flash_size ? flash[address] : 0; }
    Bytes read(uint32_t address, uint32_t length) const;
    void program(uint32_t address, const Bytes& data);
    // Every sector that [address, address + length) touches.
    void erase(uint32_t address, uint32_t length);
    void erase_sector(uint32_t address);
    // The programs that met bytes not erased.
    size_t write_errors() const;
};

// What the serial boot loader remembers between S-record lines (handlers_boot_srecords.cpp).
struct SrecordSession {
    bool erasing = false;    // after the older loaders' ERASE, until the S9 record
    bool erased_any = false; // an S204 record named a sector since ERASE
    bool dsp = false;        // after PROGDSP: records land in the DSP's place
};

// The SRAM the boot loader can load (from sram_start); records may reach
// sram_first..sram_last only.
inline constexpr uint32_t sram_start = 0xA80000, sram_size = 0x40000;
inline constexpr uint32_t sram_first = 0xA82000, sram_last = 0xABFFFF;

// The configuration image as a freshly started device holds it, by set command.
std::map<uint32_t, Bytes> default_blocks();

struct DeviceState {
    using steady = std::chrono::steady_clock;

    Profile profile = Profile::current;
    Mode mode = Mode::application;
    BoardInfo board;
    DeviceClock clock;
    Bytes version_record; // 12 bytes of older firmware; empty: built from `board`

    std::set<int32_t> sessions;
    int32_t next_session = 1000;
    size_t max_sessions = 4;

    // Every configuration block, by its set command, in the layout its query
    // answers with; the user accounts live in theirs (see add_user).
    std::map<uint32_t, Bytes> blocks = default_blocks();
    // Fixed answers by command word, ahead of any handler.
    std::map<uint32_t, Bytes> canned;

    // After a reset the boot loader listens for `start_window_ms`; unless it is
    // held meanwhile the application then runs again.
    int start_window_ms = 150;
    // A restart into the boot loader drops the TCP link this long after its reply.
    int restart_drop_ms = 0;
    std::optional<steady::time_point> restart_at;
    bool boot_held = false;
    bool boot_programming = false; // between a PROGRAM line and the S9 record
    SrecordSession srecords;       // the serial boot loader's S-record forms
    Bytes sram = Bytes(sram_size, 0);
    std::string boot_version_text = "V02.10";
    uint16_t boot_ping_word = 1;
    Memory memory;
    uint32_t baud_code = 0;
    bool ean_test_message = false; // shown with the next EAN, then off again
    AudioState audio;
    EventLog event_log;

    // The application starts when the start window ran out.
    void settle();
    // A reset: the boot loader runs and waits for a hold.
    void restart();
    // The boot loader stays.
    void hold_boot_loader();
};

// Puts an account with this id and password into the first free user slot;
// false when all are taken.
bool add_user(DeviceState& s, uint16_t id, const std::string& password);

} // namespace simdevice
