#include "config/record_family.h"

#include "config/qcall_config_file_sections.h"

namespace record_family {

using namespace qcall_config_file;

uint32_t read_record(const tConfigFileContext& ctx, const SectionId& id, std::span<uint8_t> into)
{
    tConfigFileContext copy = ctx;
    return read_section(id.min_size, into.first(std::min<size_t>(into.size(), id.size)), id.magic_b, id.magic_a,
                        copy);
}

WriteResult write_record(const tConfigFileContext& ctx, const std::string& file_name, bool update, const SectionId& id,
                         std::span<const uint8_t> data)
{
    tConfigFileContext own = ctx;
    if (own.is_open())
        return write_section(data, id.version, id.magic_b, id.magic_a, own, update);
    if (!update) {
        // One record never replaces a whole file: it may only start a new one,
        // through the checks and the temporary file of a full save.
        if (QuorUtils::file_exists(file_name) || QuorUtils::directory_exists(file_name)) {
            set_error("A single record does not replace the existing file " + file_name + ".");
            return WriteResult::failed;
        }
        return save_whole_file(file_name,
                               [&](tConfigFileContext& fresh) {
                                   return write_section(data, id.version, id.magic_b, id.magic_a, fresh, false) ==
                                       WriteResult::written;
                               })
            ? WriteResult::written
            : WriteResult::failed;
    }
    open_for_update(file_name, own);
    if (!own.handle) {
        set_error("Cannot open the site file " + file_name + " for update.");
        return WriteResult::failed;
    }
    WriteResult result = write_section(data, id.version, id.magic_b, id.magic_a, own, update);
    // Written but not flushed is not written: the changed flag must stay set.
    if (!close(own) && result == WriteResult::written)
        result = WriteResult::failed;
    return result;
}

} // namespace record_family
