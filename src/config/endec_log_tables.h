#pragma once
// Tables and source ranges shared by the event-log formatters and the header
// translation (internal to the event-log unit).

#include <cstdint>
#include <string_view>

namespace endec_log {

inline constexpr uint8_t kAutomaticSource = 9;
inline constexpr uint8_t kExternalSource = 10;
inline constexpr uint8_t kFirstTelephoneSource = 20, kLastTelephoneSource = 44;
inline constexpr uint8_t kFirstCustomSource = 60, kLastCustomSource = 84;

constexpr bool is_telephone_source(uint8_t s) { return s >= kFirstTelephoneSource && s <= kLastTelephoneSource; }
constexpr bool is_custom_source(uint8_t s) { return s >= kFirstCustomSource && s <= kLastCustomSource; }

struct Originator {
    std::string_view code;
    std::string_view article; // empty: the name stands alone
    std::string_view name;
};

const Originator* find_originator(std::string_view code);
// The states whose single location is a marine area named by its code.
bool is_marine_state(uint32_t state);

} // namespace endec_log
