#pragma once
// The blocks of the configuration upload and download as data: command,
// frame kind, minimum result, the record operation, how the block is cut into
// frames, what a failure does, how the progress bar moves, which pages show
// the records, and the operator's texts. One routine walks each table.

#include "config/working_config.h"
#include "link/coms.h"
#include "link/config_page.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace transfer {

using coms::Bytes;

// ---- upload ----

// What an upload block's operations work on: the working records, and the
// slots of the servers of one kind.
struct UploadPass {
    config::WorkingConfig& cfg;
    std::vector<int> list;
    // The audio block alone may leave one of its parts as the device has it.
    bool keep_audio = false;
    bool keep_receivers = false;
};

struct UploadPager {
    enum Kind {
        one,         // a single frame
        fixed_pages, // the pages below, each sent only after the one before succeeded
        counted,     // frames of `page` entries while entries remain (a first frame even for none), at most `most`
    };
    Kind kind = one;
    int page = 0;
    int most = 0;
    // fixed_pages: first entry and entries of each page.
    std::span<const std::pair<int, int>> pages{};
};

struct UploadBlock {
    const char* routine;
    uint32_t command;
    int kind;        // frame kind: 1 scrambles the payload
    int32_t minimum; // the least result that counts as success
    bool network;    // a network-board block: skipped without a board
    // Validates what the block sends; returns the entries the pager cuts into frames.
    int (*prepare)(UploadPass&);
    // The payload of entries first .. first + count - 1 (a single block ignores both).
    Bytes (*encode)(UploadPass&, int first, int count);
    UploadPager pager;
    bool first_failure_aborts; // a failure of the first frame sets the abort flag
    bool later_failure_aborts; // a failure of a later frame does
    bool step_on_failure;      // the progress bar steps whether the block succeeded or not
    int extra_step_below;      // one more step at the end when fewer entries than this were sent
    const char* default_text;
    const char* title;
    bool bare = false; // the command carries no payload
};

// Blocks 1 to 6: the main board, in sending order.
std::span<const UploadBlock> main_board_upload();
// Blocks 7 to 17: the network board, in sending order.
std::span<const UploadBlock> network_upload();
// Block 18: the network board saves its files to flash.
const UploadBlock& save_nic_files_block();
// The IP address alone, sent without a session.
const UploadBlock& ip_address_block();

// ---- download ----

// Records a download block writes; it commits them together when it succeeds.
enum Record : uint32_t {
    rec_system = 1u << 0,
    rec_audio = 1u << 1,
    rec_device = 1u << 2,
    rec_events = 1u << 3,
    rec_counties = 1u << 4,
    rec_users = 1u << 5,
    rec_nic = 1u << 6,
    rec_lumen = 1u << 7,
    rec_servers = 1u << 8,
    rec_scte18 = 1u << 9,
    rec_snmp = 1u << 10,
    rec_ipdevs = 1u << 11,
};

// What a download block's operations see: a copy of the working records that
// the block decodes into, the page asked, and what the device reported.
struct DownloadPass {
    config::WorkingConfig& copy;
    int first = 0;        // the page's first entry, or the entry's index
    int count = 0;        // entries asked
    int reported = -1;    // the entry count the device gave on the first page
    int server_slot = 0;  // servers: the slot the next valid entry goes to
    bool list_full = false; // servers: no slot is left
    // The progress bar's step and the fixed pause, for the work of `finish`.
    std::function<void()> step;
    std::function<void(uint32_t ms)> pause;
};

// When a row of the download runs.
enum class Gate {
    current_main,       // main firmware after the legacy range
    legacy_main,        // the legacy range: older commands, no session
    older_network,      // the older single network reply (binary links only)
    current_network,    // the network board's current blocks
    network_lists,      // SNMP and IP switches of a board that keeps them
    older_network_lists // a board that does not: the records go back to their defaults
};

struct DownloadPager {
    enum Kind {
        one,         // a single request
        pair,        // two requests, both needed for one decode
        entries,     // one request per entry index (2-byte payload) 0 .. `most` - 1
        fixed_pages, // the pages below in order
        counted,     // pages of `page` entries until the reported count (at most `most`) was read
        reset_only,  // nothing is asked: the records take what `prepare` gave them
    };
    enum Ends {
        first_failure_fails, // any failure fails the block
        needs_one,           // the list ends at the first failure; at least one entry needed
        always_succeeds,     // the list ends at the first failure; the block succeeds
    };
    Kind kind = one;
    int page = 0;
    int most = 0;
    Ends ends = first_failure_fails;
    std::span<const std::pair<int, int>> pages{};
};

enum class Argument { session, none, eac_session };

enum class DownloadProgress {
    once,      // one step when the block succeeded
    per_page,  // one step per page read
    per_slot,  // one step per possible pass, whether it ran or not (`most` / `page`)
};

struct DownloadBlock {
    const char* routine;
    Gate gate;
    uint32_t command;
    uint32_t second_command; // the pair's second request
    int kind;                // -1: the link's protocol (binary or ASCII)
    Argument argument;
    uint32_t records;        // Record bits
    bool needs_session;      // skipped without a session
    // Sets the copy up before the first request (defaults, clearing); may be empty.
    void (*prepare)(DownloadPass&);
    // The request payload for a page or an entry; may be empty (no payload).
    Bytes (*request)(DownloadPass&);
    // Decodes one reply into the copy.
    bool (*decode)(DownloadPass&, std::span<const uint8_t> reply);
    bool (*decode_pair)(DownloadPass&, std::span<const uint8_t> first, std::span<const uint8_t> second);
    // Runs on the copy after the last page, before it is committed; may be empty.
    void (*finish)(DownloadPass&);
    DownloadPager pager;
    bool first_failure_aborts;
    bool later_failure_aborts;
    DownloadProgress progress;
    std::span<const qdeck::ConfigPage> pages;
    const char* default_text;
    const char* title;
    // The list goes on in the next row: both decode into one copy, which is
    // committed after the list's last row and only when every row of it succeeded.
    bool list_goes_on = false;
    // The most entries a page may still ask (the free slots of a list); may be empty.
    int (*room)(const DownloadPass&) = nullptr;
};

// The copy of the working records that download rows decode into: one for a
// row, or one for all the rows of a list.
struct DownloadCopy {
    DownloadCopy(const config::WorkingConfig& from, std::function<void()> step,
                 std::function<void(uint32_t ms)> pause)
        : records(from), pass{records, 0, 0, -1, 0, false, std::move(step), std::move(pause)}
    {
    }
    config::WorkingConfig records;
    DownloadPass pass;
    uint32_t read = 0;                    // Record bits of the rows that succeeded
    std::vector<qdeck::ConfigPage> pages; // the pages those rows show
    bool failed = false;                  // a row failed: nothing of the copy is committed
};

// The whole download in order; the gates pick the rows that run.
std::span<const DownloadBlock> download_blocks();

// Copies the records named by `records` from `from` into `to`.
void copy_records(uint32_t records, const config::WorkingConfig& from, config::WorkingConfig& to);
// Sets the changed flag of every record named.
void mark_records(uint32_t records, config::WorkingConfig& cfg);

} // namespace transfer
