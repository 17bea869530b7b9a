// The server list's site-file section and older database section, from any bytes.
#include "config/dvs168_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace dvs168_config;
    fuzz::Input in(data, size);
    const uint32_t version = in.take() % 3;
    // A section longer than 64 bytes is brought to kSection.size, while a shorter one keeps its
    // own length, so both short and full sections reach the loader.
    const auto section = fuzz::padded(in.rest(), in.rest().size() > 64 ? kSection.size : in.rest().size());
    auto rec = std::make_unique<tDvs168List>();
    bool changed = true;
    qcall_config_file::tConfigFileContext ctx;
    const std::string file = fuzz::site_file_with(kSection, version, section, ctx);
    load_from_site_file(*rec, changed, ctx);
    fuzz::remove_site_file(file, ctx);
    // These edits work on whatever the site file loaded: the first entry is put back, and the
    // second is deleted by its own address and port.
    put_entry(*rec, rec->entries[0], -1);
    delete_entry(*rec, rec->entries[1].address, rec->entries[1].port, -1);
    load_legacy(*rec, fuzz::padded(in.rest(), kLegacySectionSize));
    return 0;
}
