#pragma once
// The load and save that most record units share.

#include "util/byte_order.h"
#include "config/qcall_config_file.h"
#include "config/record_unit.h"

#include <span>
#include <string>

namespace record_family {

// Reads a record's section through a copy of the context into `into`;
// returns the stored version (0: absent, short or unreadable).
uint32_t read_record(const qcall_config_file::tConfigFileContext& ctx, const SectionId& id,
                     std::span<uint8_t> into);

// Writes a record's section. With a closed context it opens the named file
// itself in update mode and closes it again (a failed flush fails the write);
// without update mode it only starts a new file, and refuses to replace one.
qcall_config_file::WriteResult write_record(const qcall_config_file::tConfigFileContext& ctx,
                                            const std::string& file_name, bool update, const SectionId& id,
                                            std::span<const uint8_t> data);

// The common load: the written version is validated and clears the changed
// flag; anything else gives the defaults. A short section is read over zeros,
// so nothing of the record loaded before survives in its tail.
template <class T>
void load_record(T& record, bool& changed, const qcall_config_file::tConfigFileContext& ctx, const SectionId& id,
                 void (*set_defaults)(T&), void (*validate)(T&))
{
    T fresh{};
    const uint32_t version = read_record(ctx, id, bytes::of(fresh));
    if (version == id.version) {
        record = fresh;
        changed = false;
        validate(record);
    } else {
        qcall_config_file::mark_unread(ctx, version);
        set_defaults(record);
    }
}

// The common save: validate, write; the changed flag is cleared only once the
// section was really written, so a failed save keeps the edit marked.
template <class T>
qcall_config_file::WriteResult save_record(T& record, bool& changed, const qcall_config_file::tConfigFileContext& ctx,
                                           const std::string& file_name, bool update, const SectionId& id,
                                           void (*validate)(T&))
{
    validate(record);
    const auto result = write_record(ctx, file_name, update, id, bytes::of(record));
    if (result == qcall_config_file::WriteResult::written)
        changed = false;
    return result;
}

} // namespace record_family
