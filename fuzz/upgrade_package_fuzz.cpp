// An upgrade package from any bytes: its directory read, and every entry it
// accepts extracted into a folder of its own.
#include "firmware/mi_se_file_support.h"
#include "support/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace miSeFileSupport;
    const std::string file = (fuzz::scratch_dir() / "quordeck_upgrade.dat").string();
    const auto folder = fuzz::scratch_dir() / "tmpdat";
    fuzz::write_file(file, {data, size});
    std::filesystem::create_directory(folder);
    auto package = std::make_unique<UpgradePackage>();
    const int count = read_package(file, *package);
    for (int i = 0; i < count; ++i)
        extract_entry(file, package->entries[size_t(i)], folder.string());
    has_package_trailer(file);
    fuzz::clear_scratch();
    return 0;
}
