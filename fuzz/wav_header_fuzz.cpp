// The WAV header walk over any bytes, from memory and from a file: both must
// agree, and what they report must lie within the input.
#include "util/quor_utils_wav.h"
#include "support/fuzz_input.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QuorUtils;
    const tWavInfo from_memory = read_wav_header(std::span<const uint8_t>(data, size));
    const auto path = fuzz::scratch_dir() / "a.wav";
    fuzz::write_file(path, {data, size});
    tWavInfo from_file{};
    {
        ScopedFile f(file_open(path.string(), access_read, share_read));
        from_file = read_wav_header(f.get());
    }
    fuzz::clear_scratch();
    if (std::memcmp(&from_memory, &from_file, sizeof from_file) != 0)
        std::abort();
    const uint64_t offset = from_memory.data_offset, length = from_memory.data_size;
    if (offset != 0 && (offset < 44 || offset + length > size))
        std::abort();
    return 0;
}
