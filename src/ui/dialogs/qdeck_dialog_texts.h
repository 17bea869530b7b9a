/*
 * Fixed English strings for the QuorDECK wait dialog: its caption, button labels, the site panel's
 * titles, the S-record file choice and the port-type choice. The default wait text is taken from
 * qdeck::kDefaultWaitText instead of being spelled out here. The two table indexes below point
 * into srecord_files, so that array's order is part of its meaning.
 */
#pragma once
// The wait dialog's own texts.

#include "link/operation_view.h"

namespace QdeckDialog::texts {

inline constexpr const char* caption = "QuorDECK Configuration Message";
inline constexpr const char* default_wait = qdeck::kDefaultWaitText;
inline constexpr const char* cancel = "CANCEL";
inline constexpr const char* abort = "ABORT";
inline constexpr const char* enable_terminal = "Enable Terminal";
inline constexpr const char* srecord_title = "Select S-Record Files for ROM";
// The order matters: srecord_flash_tables (3) and srecord_rom_tables (4) index this array, naming
// "FLASH Defaults & Tables" and "ROM Defaults & Tables".
inline constexpr const char* srecord_files[] = {"BootLoader", "DSP File", "H8 File", "FLASH Defaults & Tables",
                                                "ROM Defaults & Tables"};
inline constexpr int srecord_flash_tables = 3; // the two tables exclude each other
inline constexpr int srecord_rom_tables = 4;
inline constexpr const char* ok = "OK";
inline constexpr const char* system_name = "System Name";
inline constexpr const char* accept = "ACCEPT";
// The trailing underscore is there because delete is a C++ keyword.
inline constexpr const char* delete_ = "DELETE";
inline constexpr const char* exit = "EXIT";
inline constexpr const char* title_delete = "Delete QuorDECK Systems";
inline constexpr const char* title_select = "Select an QuorDECK System";
inline constexpr const char* title_modify = "Modify an QuorDECK System";
inline constexpr const char* title_add = "Add a New QuorDECK System";
inline constexpr const char* port_type_title = "Select Type of Communication Port";
inline constexpr const char* port_types[] = {"SERIAL / MODEM", "ETHERNET"};

} // namespace QdeckDialog::texts
