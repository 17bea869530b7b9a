// Writing one image file into the device's FLASH through the boot loader.
#include "firmware/boot_commands.h"
#include "firmware/boot_programming.h"
#include "firmware/flash_layout.h"
#include "firmware/progress_bar.h"

#include "platform/event_wait.h"
#include "util/quor_utils_file.h"
#include "util/quor_utils_text.h"

#include <array>
#include <vector>

namespace qdeck {
namespace {

constexpr int64_t kMinImage = 64;
constexpr size_t kHeadSize = 32; // programmed last
constexpr int64_t kBarUnit = 65536;

// Ethernet.
constexpr int kBlock = 2800;
constexpr int32_t kReconnectMs = 10000;
constexpr int32_t kEraseMs = 30000;
constexpr int32_t kProgramMs = 0; // the transaction's default
constexpr uint32_t kRetryPauseMs = 500;
constexpr uint32_t kHeadRetryPauseMs = 1000;

// Serial.
constexpr int kRecordData = 240;
constexpr int32_t kEraseLineMs = 8000;
constexpr int32_t kProgramLineMs = 2000;
constexpr int32_t kRecordMs = 4000;
constexpr int32_t kEndRecordMs = 2000;
constexpr int32_t kEscapeMs = 500;

using Head = std::array<uint8_t, kHeadSize>;

// One image on its way: the open file, what is still unacknowledged, the bar.
class ImageSender {
public:
    ImageSender(DeviceLink& link, UpgradeProgress& progress, QuorUtils::FileHandle file, uint32_t start,
                int64_t size)
        : link_(link), progress_(progress), file_(file), start_(start), size_(size),
          bar_(progress, size / kBarUnit + size + 2, 1), remaining_(size)
    {
    }

    // True when the whole image was programmed; the bar is full then.
    bool send(uint32_t address, uint16_t port)
    {
        const bool done = ethernet_medium(address, port) ? by_ethernet(address, port) : by_serial();
        if (done)
            bar_.fill();
        return done;
    }

private:
    bool by_ethernet(uint32_t address, uint16_t port);
    bool by_serial();
    // Reads the head from the file's start, which leaves the file at the body.
    bool read_head(Head& head) const
    {
        return QuorUtils::file_read(file_, head, 0, QuorUtils::from_start) == int64_t(head.size());
    }
    bool body_left() const { return remaining_ > int64_t(kHeadSize); }
    void sent(int bytes)
    {
        remaining_ -= bytes;
        bar_.step(bytes);
    }

    bool reconnect();
    bool boot_command(uint32_t command, std::span<const uint8_t> payload, int32_t timeout_ms, uint32_t retry_after);
    bool serial_step(const std::string& line, int retries, int32_t timeout_ms)
    {
        return boot_commands::line_accepted(link_.send_ascii_command(line, retries, timeout_ms));
    }
    bool send_records();

    DeviceLink& link_;
    UpgradeProgress& progress_;
    QuorUtils::FileHandle file_;
    uint32_t start_;
    int64_t size_;
    ProgressBar bar_;
    int64_t remaining_; // bytes not yet acknowledged, the head included
    std::string host_;
    uint16_t port_ = 0;
};

// A link that stands is used as it is; only a closed one is dialled again.
bool ImageSender::reconnect()
{
    if (link_.tcp_connected())
        return true;
    const bool open = link_.open_com_tcp(host_, port_, kReconnectMs);
    link_.tmrGUI.stop();
    return open;
}

// A command that gets no reply is sent once more after a pause, on a link
// opened again if it went down.
bool ImageSender::boot_command(uint32_t command, std::span<const uint8_t> payload, int32_t timeout_ms,
                              uint32_t retry_after)
{
    const Bytes frame = coms::build_frame(command, payload, 0, 0);
    if (!link_.transact(frame, 0, 1, timeout_ms).empty())
        return true;
    platform::pause_with_events(retry_after);
    return reconnect() && !link_.transact(frame, 0, 1, timeout_ms).empty();
}

bool ImageSender::by_ethernet(uint32_t address, uint16_t port)
{
    coms::LinkState& state = link_.state;
    state.tcp_link = true;
    state.modem_link = false;
    state.binary_protocol = true;
    host_ = QuorUtils::ip_to_text(address);
    port_ = port;
    if (!reconnect())
        return false;
    const Bytes erase = boot_commands::build_flash_erase(start_, size_);
    if (erase.empty() || !boot_command(coms::CMD_BOOT_ERASE, erase, kEraseMs, kRetryPauseMs))
        return false;

    Head head{};
    if (!read_head(head))
        return false;
    std::vector<uint8_t> buffer(kBlock + 6);
    uint32_t at = start_ + kHeadSize;
    while (body_left()) {
        if (progress_.aborted())
            return false;
        // Always a whole block asked: the last one carries what is left, a single byte too.
        const int count = boot_commands::read_flash_program(at, kBlock, file_, buffer);
        if (count < 1 || !boot_command(coms::CMD_BOOT_PROGRAM, std::span(buffer).first(size_t(count) + 6),
                                       kProgramMs, kRetryPauseMs))
            return false;
        at += uint32_t(count);
        sent(count);
    }
    if (progress_.aborted() || !read_head(head))
        return false;
    const Bytes last = boot_commands::build_flash_program(start_, int(kHeadSize), head);
    if (!boot_command(coms::CMD_BOOT_PROGRAM, last, kProgramMs, kHeadRetryPauseMs))
        return false;
    sent(int(kHeadSize));
    return remaining_ == 0;
}

// The body as S2 records, then the head; false when a record was refused
// (no end record then).
bool ImageSender::send_records()
{
    Head head{};
    if (!read_head(head))
        return false;
    uint32_t at = start_ + kHeadSize;
    while (body_left()) {
        if (progress_.aborted())
            return false;
        std::string line;
        int count = 0;
        if (!boot_commands::build_s2_record(kRecordData, at, file_, line, count))
            break;
        if (!serial_step(line, 0, kRecordMs))
            return false;
        at += uint32_t(count);
        sent(count);
    }
    if (remaining_ == int64_t(kHeadSize) && read_head(head) &&
        serial_step(boot_commands::build_s2_line(start_, head), 1, kRecordMs))
        sent(int(kHeadSize));
    serial_step(boot_commands::s9_end_record, 1, kEndRecordMs);
    return true;
}

bool ImageSender::by_serial()
{
    coms::LinkState& state = link_.state;
    state.tcp_link = false;
    state.modem_link = false;
    if (!state.connected && !link_.open_serial_link(false))
        return false;
    bool going = true;
    for (const uint32_t sector : flash_layout::sectors_touched(start_, uint64_t(size_))) {
        going = serial_step(boot_commands::line_erase_sector(sector), 1, kEraseLineMs);
        if (!going)
            break;
        bar_.step(1);
    }
    if (going && !serial_step(boot_commands::line_program(), 1, kProgramLineMs)) {
        serial_step(boot_commands::s9_end_record, 1, kEndRecordMs);
        going = false;
    }
    if (going && send_records() && remaining_ == 0)
        return true;
    serial_step(std::string(1, boot_commands::escape), 1, kEscapeMs);
    return false;
}

} // namespace

bool send_srecord_file(DeviceLink& link, uint32_t start, uint32_t address, UpgradeProgress& progress,
                       const std::string& image_file, uint16_t port)
{
    if (start < flash_layout::kFirstImageAddress || !QuorUtils::file_exists(image_file))
        return false;
    QuorUtils::ScopedFile file(QuorUtils::file_open(image_file, QuorUtils::access_read, QuorUtils::share_read));
    if (!file)
        return false;
    const int64_t size = QuorUtils::file_size(file.get());
    // An image that does not fit the FLASH is refused before anything is erased.
    if (size < kMinImage || uint64_t(start) + uint64_t(size) > flash_layout::kFlashEnd)
        return false;
    return ImageSender(link, progress, file.get(), start, size).send(address, port);
}

} // namespace qdeck
