#pragma once
// The record-unit family: each configuration record kind registers one entry
// here, and the whole-file operations walk the table in its order.

#include "config/qcall_config_file.h"

#include <cstdint>
#include <span>
#include <string>

// Where a record lives in the site file.
struct SectionId {
    uint32_t magic_a;
    uint32_t magic_b;
    uint32_t size;     // the record's size, and the most a load reads
    uint32_t min_size; // the smallest stored size a load accepts
    uint32_t version;  // the version a save writes
};

struct RecordUnit {
    const char* name;
    const SectionId* section;
    // Operations on the program-wide instance (and its changed flag).
    void (*set_defaults)();
    void (*load)(const qcall_config_file::tConfigFileContext& ctx);
    qcall_config_file::WriteResult (*save)(const qcall_config_file::tConfigFileContext& ctx,
                                           const std::string& file_name, bool update);
    bool in_full_save; // false: written only by the save of changed sections
};

// The registered units in file order.
std::span<const RecordUnit> record_units();

// Runs the whole-file operations over another table (tests).
class ScopedRecordUnits {
public:
    explicit ScopedRecordUnits(std::span<const RecordUnit> units);
    ~ScopedRecordUnits();
    ScopedRecordUnits(const ScopedRecordUnits&) = delete;
    ScopedRecordUnits& operator=(const ScopedRecordUnits&) = delete;

private:
    std::span<const RecordUnit> units_;
    const std::span<const RecordUnit>* previous_;
};
