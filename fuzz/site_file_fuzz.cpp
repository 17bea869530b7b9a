// A whole site file from any bytes, loaded through the real record table into
// the working configuration; then saved in full, loaded into a fresh working
// configuration and saved again, which must give the same bytes (every record
// is valid after a load); then every record is written again through one file
// opened for update, as the save of changed records does, which rewrites each
// section in place and so must leave those bytes as they are.
#include "config/qcall_config_file.h"
#include "config/working_config.h"
#include "support/fuzz_input.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string loaded = (fuzz::scratch_dir() / "site.cfg").string();
    const std::string saved = (fuzz::scratch_dir() / "saved.cfg").string();
    const std::string again = (fuzz::scratch_dir() / "again.cfg").string();
    fuzz::write_file(loaded, {data, size});
    config::reset_working_config();
    qcall_config_file::load_site_file(loaded);
    if (qcall_config_file::save_site_file(saved)) {
        config::reset_working_config();
        qcall_config_file::load_site_file(saved);
        if (qcall_config_file::save_site_file(again)) {
            const auto whole = fuzz::read_file(again);
            if (fuzz::read_file(saved) != whole)
                std::abort();
            qcall_config_file::tConfigFileContext ctx;
            qcall_config_file::open_for_update(again, ctx);
            bool written = ctx.is_open();
            for (const RecordUnit& unit : record_units())
                written = unit.save(ctx, again, true) == qcall_config_file::WriteResult::written && written;
            written = qcall_config_file::close(ctx) && written;
            const bool all_in_full_save = std::all_of(record_units().begin(), record_units().end(),
                                                      [](const RecordUnit& u) { return u.in_full_save; });
            if (!written || (all_in_full_save && fuzz::read_file(again) != whole))
                std::abort();
        }
    }
    fuzz::clear_scratch();
    return 0;
}
