// The video overlay's site-file section and older database sections, from any bytes.
#include "config/lumen_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lumen_config;
    fuzz::Input in(data, size);
    // Version is 0, 1 or 2.
    const uint32_t version = in.take() % 3;
    const auto rest = in.rest();
    auto rec = std::make_unique<tLumenConfig>();
    bool changed = false;
    qcall_config_file::tConfigFileContext ctx;
    // The data is padded or cut to kSection.size, so the section has its full stored size whatever
    // the input's length.
    const std::string file = fuzz::site_file_with(kSection, version, fuzz::padded(rest, kSection.size), ctx);
    load_from_site_file(*rec, changed, ctx);
    fuzz::remove_site_file(file, ctx);
    store_device(*rec, rec->devices[0], -1);
    delete_device(*rec, rec->devices[1].address, -1);
    const auto display = fuzz::padded(rest, kLegacyDisplaySize);
    // The display part is the first kLegacyDisplaySize bytes; the devices part is what follows, or
    // the same bytes again when nothing follows, each padded to its size.
    const auto devices = fuzz::padded(rest.size() > kLegacyDisplaySize ? rest.subspan(kLegacyDisplaySize) : rest,
                                      kLegacyDevicesSize);
    load_legacy(*rec, display, devices);
    return 0;
}
