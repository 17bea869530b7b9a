// The older site information database reader from any file bytes.
#include "config/legacy_site_db.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    std::vector<uint8_t> file;
    if (in.take() & 1) { // a real header in front, so that the rows are reached
        const char text[] = "QuorCALL SITE INFORMATION DATABASE";
        file.assign(48, 0);
        file[0] = uint8_t(sizeof text - 1);
        std::copy(text, text + sizeof text - 1, file.begin() + 1);
        file[40] = uint8_t(in.take() % 6);
    }
    const auto rest = in.rest();
    file.insert(file.end(), rest.begin(), rest.end());
    const std::string name = (fuzz::scratch_dir() / "sites.dat").string();
    {
        std::ofstream f(name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    std::vector<tLegacySiteRow> rows;
    const int n = qcall_config_file::read_legacy_site_database(name, rows);
    std::remove(name.c_str());
    if (n != int(rows.size()) || n > 127)
        __builtin_trap();
    return 0;
}
