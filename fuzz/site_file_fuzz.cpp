// A whole site file from any bytes, loaded through the real record table into
// the working configuration; then saved in full and loaded again, and saved
// once more in update mode.
#include "config/qcall_config_file.h"
#include "config/working_config.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string loaded = (fuzz::scratch_dir() / "site.cfg").string();
    const std::string saved = (fuzz::scratch_dir() / "saved.cfg").string();
    fuzz::write_file(loaded, {data, size});
    config::reset_working_config();
    qcall_config_file::load_site_file(loaded);
    if (qcall_config_file::save_site_file(saved)) {
        qcall_config_file::load_site_file(saved);
        for (const RecordUnit& unit : record_units())
            unit.save({}, saved, true);
    }
    fuzz::clear_scratch();
    return 0;
}
