// A whole site file from any bytes, loaded through the real record table into
// the working configuration; then saved in full, loaded into a fresh working
// configuration and saved again, which must give the same bytes (every record
// is valid after a load); and saved once more record by record in update mode.
#include "config/qcall_config_file.h"
#include "config/working_config.h"
#include "support/fuzz_input.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> file_bytes(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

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
        if (qcall_config_file::save_site_file(again) && file_bytes(saved) != file_bytes(again))
            std::abort();
        for (const RecordUnit& unit : record_units())
            unit.save({}, saved, true);
    }
    fuzz::clear_scratch();
    return 0;
}
