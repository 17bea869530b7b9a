/*
 * Reports a failed result under the link's own error text when it has one, and reads a raw audio
 * file, its length capped, block by block at given offsets.
 */
#include "ops/op_support.h"

#include "platform/prompts.h"

#include <algorithm>

namespace qdeck {

void report_failure(const DeviceLink& link, int32_t result, const std::string& own_text, const std::string& title)
{
    std::string text = coms::error_text(result, link.state);
    platform::inform(title, text.empty() ? own_text : text);
}

bool RawAudioFile::open(const std::string& path, uint32_t cap)
{
    // Clearing after the close lets a reused object start without stale error flags.
    file_.close();
    file_.clear();
    file_.open(path, std::ios::binary);
    if (!file_.is_open())
        return false;
    file_.seekg(0, std::ios::end);
    const std::streamoff size = file_.tellg();
    // A longer file reports just `cap`.
    length_ = uint32_t(std::clamp<std::streamoff>(size, 0, cap));
    return true;
}

bool RawAudioFile::read(uint32_t offset, uint32_t size, Bytes& out)
{
    out.resize(size);
    // An earlier short read leaves eof set, which would make this seek fail.
    file_.clear();
    file_.seekg(offset);
    file_.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
    return file_.gcount() == std::streamsize(size);
}

} // namespace qdeck
