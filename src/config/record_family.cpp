#include "config/record_family.h"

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
    const bool opened_here = !ctx.is_open();
    if (opened_here) {
        if (update)
            open_for_update(file_name, own);
        else
            create(file_name, own);
        if (!own.handle)
            return WriteResult::failed;
    }
    const WriteResult result = write_section(data, id.version, id.magic_b, id.magic_a, own, update);
    if (opened_here)
        close(own);
    return result;
}

} // namespace record_family
