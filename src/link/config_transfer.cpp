// The whole upload: checks, logon, the main board's blocks, "sYnC", the network
// board's blocks and its save to flash, between one logon and one logoff.
#include "link/config_transfer.h"

#include "link/transfer_gates.h"
#include "platform/event_wait.h"
#include "platform/prompts.h"

#include <algorithm>
#include <cstring>

namespace qdeck {

namespace {

using transfer::UploadBlock;
using transfer::UploadPager;
using transfer::UploadPass;

constexpr uint8_t kSyncText[] = {'s', 'Y', 'n', 'C'};
constexpr uint32_t kFirstCountyCode = 1000, kLastCountyCode = 99999;

} // namespace

ConfigTransfer::ConfigTransfer(DeviceLink& link, OperationView& view, ConfigHost& host)
    : pause([](uint32_t ms) { platform::pause_with_events(ms); }), link_(link), view_(view), host_(host)
{
}

bool ConfigTransfer::network_blocks() const
{
    return transfer_gates::network_blocks(config::working_config().board_info.rec, link_.state.tcp_link);
}

// The device information of this moment; without it nothing is sent or reset.
bool ConfigTransfer::reread_board_info(DeviceOperation& op)
{
    if (link_.read_board_info(false))
        return true;
    op.fail();
    return false;
}

// ---- one upload block ----

bool ConfigTransfer::send_upload_frame(const UploadBlock& b, const Bytes& payload, int32_t session)
{
    if (payload.empty() && !b.bare)
        return false;
    const Bytes frame = coms::build_frame(b.command, payload, session, b.kind);
    if (frame.empty())
        return false;
    return !link_.transact(frame, 1, b.minimum, 0).empty();
}

void ConfigTransfer::upload_failed(const UploadBlock& b, DeviceOperation& op, bool first_frame, bool encoded)
{
    // ABORT ends the exchange it comes in: the operator asked for the stop, no failure to report.
    if (op.aborted())
        return;
    // A payload that could not be built never reached the device: its own text.
    std::string text = encoded ? coms::error_text(link_.state.last_result, link_.state) : std::string();
    if (text.empty())
        text = b.default_text;
    platform::inform(b.title, text);
    if (first_frame ? b.first_failure_aborts : b.later_failure_aborts)
        op.abort();
    if (b.step_on_failure)
        op.step();
}

bool ConfigTransfer::program_block(const UploadBlock& b, DeviceOperation& op, bool keep_audio, bool keep_receivers)
{
    if (b.network && !network_blocks())
        return true; // nothing to send without a board
    const int32_t session = op.session();
    UploadPass pass{config::working_config(), {}, keep_audio, keep_receivers};
    const int entries = std::max(0, b.prepare(pass));
    if (b.pager.kind == UploadPager::one) {
        const Bytes payload = b.encode(pass, 0, 0);
        if (!send_upload_frame(b, payload, session)) {
            upload_failed(b, op, true, !payload.empty() || b.bare);
            return false;
        }
        op.step();
        return true;
    }
    if (b.pager.kind == UploadPager::fixed_pages) {
        bool first = true;
        for (const auto& [from, count] : b.pager.pages) {
            const Bytes payload = b.encode(pass, from, count);
            if (!send_upload_frame(b, payload, session)) {
                upload_failed(b, op, first, !payload.empty());
                return false;
            }
            op.step();
            first = false;
        }
        return true;
    }
    // Counted: frames of at most a page, a first one even for an empty list.
    const int limit = std::min(entries, b.pager.most);
    int sent = 0;
    do {
        const int n = std::min(b.pager.page, limit - sent);
        const Bytes payload = b.encode(pass, sent, n);
        if (!send_upload_frame(b, payload, session)) {
            upload_failed(b, op, sent == 0, !payload.empty());
            return false;
        }
        op.step();
        sent += std::max(n, 1);
    } while (sent < limit);
    if (limit < b.extra_step_below)
        op.step();
    return true;
}

bool ConfigTransfer::save_nic_files(DeviceOperation& op) { return program_block(transfer::save_nic_files_block(), op); }

// ---- the whole upload ----

bool ConfigTransfer::upload_checks()
{
    auto& cfg = config::working_config();
    if (network_blocks()) {
        const tNicNetwork& net = cfg.nic.rec.network;
        if (!nic_config::is_valid_host_address(net.address, net.mask)) {
            platform::inform(transfer_text::kInvalidIpTitle, transfer_text::kInvalidIp);
            return false;
        }
        const tNicSntp& sntp = cfg.nic.rec.sntp;
        if (sntp.enabled != 0 && sntp.primary == 0 && sntp.secondary == 0) {
            platform::inform(transfer_text::kInvalidSntpTitle, transfer_text::kInvalidSntp);
            return false;
        }
    }
    const uint32_t licence = cfg.counties.rec.entries[0].fips;
    if (licence < kFirstCountyCode || licence > kLastCountyCode) {
        platform::inform(transfer_text::kInvalidCountyTitle, transfer_text::kInvalidCounty);
        return false;
    }
    return true;
}

// A decoder cannot send the weekly test it would be asked to.
void ConfigTransfer::decoder_only_warning()
{
    auto& cfg = config::working_config();
    if (!transfer_gates::decoder_only(cfg.board_info.rec) || cfg.system.rec.rwt_mode == 0)
        return;
    platform::inform(transfer_text::kDecoderOnlyTitle, transfer_text::kDecoderOnly);
    cfg.system.rec.rwt_mode = 0;
    cfg.system.modified = true;
    host_.mark_config_changed();
    host_.refresh_page(ConfigPage::system); // its next edit must not turn it back on
}

// An empty time server goes out as a copy of the other: the page and the site
// file then hold what the device holds.
void ConfigTransfer::keep_time_servers_sent(const tNicSntp& before)
{
    auto& nic = config::working_config().nic;
    if (std::memcmp(&before, &nic.rec.sntp, sizeof before) == 0)
        return;
    const bool indicator = host_.config_changed_shown(); // the save's page read-backs would raise it
    nic.modified = true;
    host_.mark_config_changed();
    host_.refresh_page(ConfigPage::sntp);
    host_.save_changed_config();
    host_.show_config_changed(indicator);
}

// The main board takes what it was sent. No reply is borne; a refusal is not.
bool ConfigTransfer::send_sync(DeviceOperation& op)
{
    const Bytes frame = coms::build_frame(coms::CMD_SYNC, kSyncText, op.session(), 0);
    link_.transact(frame, 0, 1, kSyncTimeoutMs);
    const int32_t result = link_.state.last_result;
    op.step();
    if (result >= 0 || result == coms::kNoReply)
        return true;
    platform::inform(transfer_text::kSyncRefusedTitle, coms::error_text(result, link_.state));
    return false;
}

void ConfigTransfer::run_upload(DeviceOperation& op, int& indicator_tag)
{
    if (!reread_board_info(op))
        return;
    const bool net = network_blocks();
    view_.show_debug_page();
    int maximum = kUploadMaximum;
    if (net) {
        auto& scte18 = config::working_config().scte18.rec;
        scte18_config::validate(scte18);
        maximum = kNetworkUploadBase + std::max(1, int(scte18.count + 1) / 2);
    }
    op.show_progress(transfer_text::kUploading, maximum);
    view_.clear_terminal();
    if (!upload_checks())
        return;
    decoder_only_warning();
    if (!op.log_on())
        return;
    host_.show_config_changed(false);
    for (const UploadBlock& b : transfer::main_board_upload()) {
        program_block(b, op);
        if (op.aborted())
            return;
    }
    if (!send_sync(op))
        return;
    if (net) {
        pause(kNetworkSettleMs);
        const tNicSntp time_servers = config::working_config().nic.rec.sntp;
        for (const UploadBlock& b : transfer::network_upload()) {
            program_block(b, op);
            if (op.aborted())
                break;
        }
        keep_time_servers_sent(time_servers);
        if (op.aborted())
            return;
        save_nic_files(op);
    }
    indicator_tag = 0;
    op.progress_to_maximum();
    pause(kFinalPauseMs);
}

void ConfigTransfer::click_program_config()
{
    int indicator_tag = 0;
    OperationPlan plan = comm_error_plan();
    plan.wait_text.clear(); // the progress panel comes once the device is known
    DeviceOperation op(link_, view_, plan);
    if (!op || !host_.addresses_valid(AddressUse::configuration))
        return;
    indicator_tag = host_.config_changed_shown() ? -1 : 0;
    host_.save_changed_config();
    op.on_close = [&] {
        if (indicator_tag == -1)
            host_.show_config_changed(true);
        op.progress_to_maximum();
    };
    if (op.start())
        run_upload(op, indicator_tag);
}

} // namespace qdeck
