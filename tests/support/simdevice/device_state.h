#pragma once
// Everything the simulated device holds. Tests change it through
// DeviceModel::with_state; handlers change it while answering.

#include "support/simdevice/sim_types.h"

#include <array>
#include <map>
#include <set>

namespace simdevice {

// The 60-byte device information record, field by field.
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
    uint8_t time_zone = 0;
    uint32_t clock = 0;
    uint32_t nic_version = 0x30010;
    std::array<uint8_t, 4> nic_address{127, 0, 0, 1};
    std::array<uint8_t, 8> reserved{};
    uint32_t nic_port = 59911;
    std::array<uint8_t, 6> mac{0x00, 0x1C, 0x2A, 0x01, 0x02, 0x03};
    uint16_t model_code = 0x512B; // "Q+"

    Bytes encode() const; // device layout, big-endian
};

struct DeviceUser {
    uint16_t id = 500;
    std::string password;
};

// The memory behind the boot loader and the memory dump.
struct Memory {
    static constexpr uint32_t flash_size = 0x200000;
    Bytes flash = Bytes(flash_size, 0xFF);
    uint8_t at(uint32_t address) const { return address < flash_size ? flash[address] : 0; }
    Bytes read(uint32_t address, uint32_t length) const;
    void write(uint32_t address, const Bytes& data);
    void erase(uint32_t address, uint32_t length);
};

struct DeviceState {
    Profile profile = Profile::current;
    Mode mode = Mode::application;
    BoardInfo board;
    Bytes version_record; // 12 bytes of older firmware; empty: built from `board`

    // Built-in accounts, used until a user table is uploaded.
    std::vector<DeviceUser> users{{500, "Quartermaster"}};
    std::set<int32_t> sessions;
    int32_t next_session = 1000;
    size_t max_sessions = 4;

    // Every configuration block received, by its set command, as raw bytes.
    std::map<uint32_t, Bytes> blocks;
    // Fixed answers by command word, ahead of any handler (older query commands and the like).
    std::map<uint32_t, Bytes> canned;

    bool boot_held = false;
    bool boot_programming = false; // between a PROGRAM line and the S9 record
    std::string boot_version_text = "V02.10";
    uint16_t boot_ping_word = 1;
    Memory memory;
    uint32_t baud_code = 0;
};

} // namespace simdevice
