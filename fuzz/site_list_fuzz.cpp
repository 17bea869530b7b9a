// The site list from any bytes: loaded, counted, saved and loaded again.
#include "config/endec_site_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace endec_site_config;
    const std::string loaded = (fuzz::scratch_dir() / kFileName).string();
    const std::string saved = (fuzz::scratch_dir() / "saved.dat").string();
    fuzz::write_file(loaded, {data, size});
    auto table = std::make_unique<SiteAddressTable>();
    // The count kept is what the load reports; the save gets only the count_valid number, and the
    // reload of the saved file is discarded, run only for its parse.
    table->count = load_site_info(loaded, *table);
    const int valid = count_valid(*table);
    if (save_site_info(saved, valid, *table)) {
        auto again = std::make_unique<SiteAddressTable>();
        load_site_info(saved, *again);
    }
    // Emptied so the next input starts with no files.
    fuzz::clear_scratch();
    return 0;
}
