// SCTE-18 replies from a device and descriptor bytes of every form, then
// validation and the upload pages of what was decoded.
#include "config/scte18_config.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace scte18_config;
    fuzz::Input in(data, size);
    const int first = in.take() % 70;
    const int entries = in.take() % 3;
    const uint32_t count_high = in.take();
    const uint32_t descriptor_count = count_high << 2 | in.take(); // up to 1023: beyond the field too
    const auto rest = in.rest();

    tScte18Entry entry{};
    descriptors_from_device(descriptor_count, rest, entry);
    validate_entry(entry);

    auto rec = std::make_unique<tScte18List>();
    set_defaults(*rec);
    from_device(first, entries, rest, *rec);
    // The same bytes as the first entry of a full first page, and spread over a later one.
    auto page = fuzz::padded(rest, 8 + 2 * kEntrySize);
    from_device(0, 2, page, *rec);
    from_device(first, entries, fuzz::padded(rest, size_t(entries) * kEntrySize), *rec);
    validate(*rec);
    to_device(0, 2, *rec);
    to_device(first, entries, *rec);
    for (auto& d : rec->entries[0].descriptors) {
        add_inband_exception(d, {uint16_t(first), uint16_t(entries)}, first % 5 - 1);
        add_nds_exception(d, {uint16_t(first), 1, uint16_t(entries)}, first % 5 - 1);
        delete_inband_exception(d, entries);
    }
    return 0;
}
