#pragma once
// Small pieces the operations share: the pages held off before the road is
// open, the one failure report, and a raw audio file read by offset.

#include "link/device_link.h"
#include "link/operation_view.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace qdeck {

// Turns the pages off once armed and on again when it goes: for steps that
// come before the connect (choosing and converting a file).
class PagesOff {
public:
    explicit PagesOff(OperationView& view) : view_(view) {}
    ~PagesOff()
    {
        if (armed_)
            view_.set_pages_enabled(true);
    }
    PagesOff(const PagesOff&) = delete;
    PagesOff& operator=(const PagesOff&) = delete;
    void arm()
    {
        armed_ = true;
        view_.set_pages_enabled(false);
    }

private:
    OperationView& view_;
    bool armed_ = false;
};

// The link's error text for `result`, else `own_text`, under `title`.
void report_failure(const DeviceLink& link, int32_t result, const std::string& own_text,
                    const std::string& title = {});

// A converted audio file: its length capped, read block by block.
class RawAudioFile {
public:
    // False when it cannot be opened.
    bool open(const std::string& path, uint32_t cap);
    bool is_open() const { return file_.is_open(); }
    void close() { file_.close(); }
    uint32_t length() const { return length_; }
    // Exactly `size` bytes at `offset`, or false.
    bool read(uint32_t offset, uint32_t size, Bytes& out);

private:
    std::ifstream file_;
    uint32_t length_ = 0;
};

// Raw audio below this many bytes (two seconds) is no audio at all.
inline constexpr uint32_t kMinRawAudio = 32000;
inline constexpr uint32_t kMaxEasRawAudio = 1920000;
inline constexpr uint32_t kMaxUserRawAudio = 960000;

} // namespace qdeck
