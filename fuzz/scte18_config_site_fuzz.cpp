// The SCTE-18 site-file section in both stored versions, and the older
// database section, from any bytes.
#include "config/scte18_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace scte18_config;
    fuzz::Input in(data, size);
    const uint32_t version = in.take() % 4;
    // An odd second byte gives the version-1 stored size, an even one the current size,
    // independent of the version 0 to 3.
    const size_t stored = in.take() % 2 ? kVersion1Size : kSection.size;
    const auto section = fuzz::padded(in.rest(), stored);
    auto rec = std::make_unique<tScte18List>();
    bool changed = false;
    qcall_config_file::tConfigFileContext ctx;
    const std::string file = fuzz::site_file_with(kSection, version, section, ctx);
    load_from_site_file(*rec, changed, ctx);
    fuzz::remove_site_file(file, ctx);
    // The loaded record then goes through group apply, entry delete and the legacy load, using
    // entry 0's own group and entry 1's address and port.
    apply_to_group(*rec, rec->entries[0], rec->entries[0].group);
    delete_entry(*rec, rec->entries[1].address, rec->entries[1].port, -1);
    load_legacy(*rec, fuzz::padded(in.rest(), kLegacySectionSize));
    to_device(0, 2, *rec);
    return 0;
}
