#pragma once
// The network board's FTP server takes an image in pieces of 4096 bytes and
// may take long to confirm the whole: both image routes set the client so.

#include "platform/ftp_client.h"

#include <cstdint>

namespace qdeck {

inline constexpr uint32_t kBoardImageSendBuffer = 4096;
inline constexpr uint32_t kBoardImageReadTimeoutMs = 30000;

inline void prepare_board_image_ftp(platform::FtpClient& ftp)
{
    ftp.set_send_buffer_size(kBoardImageSendBuffer);
    ftp.set_read_timeout_ms(kBoardImageReadTimeoutMs);
}

} // namespace qdeck
