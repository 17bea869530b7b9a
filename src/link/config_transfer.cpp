// The whole upload: checks, logon, the main board's blocks, "sYnC", the network
// board's blocks and its save to flash, between one logon and one logoff.
#include "link/config_transfer.h"

#include "link/transfer_gates.h"
#include "platform/event_wait.h"

#include <algorithm>

namespace qdeck {

namespace {

using transfer::UploadBlock;
using transfer::UploadPager;
using transfer::UploadPass;

constexpr int32_t kFirstSession = 1000;
constexpr uint8_t kSyncText[] = {'s', 'Y', 'n', 'C'};
constexpr uint32_t kFirstCountyCode = 1000, kLastCountyCode = 99999;

} // namespace

ConfigTransfer::ConfigTransfer(DeviceLink& link, LinkWindow& window)
    : pause([](uint32_t ms) { platform::pause_with_events(ms); }), link_(link), window_(window)
{
}

bool ConfigTransfer::network_blocks() const
{
    return transfer_gates::network_blocks(config::working_config().board_info.rec, link_.state.tcp_link);
}

// The device information of this moment; without it nothing is sent or reset.
bool ConfigTransfer::reread_board_info()
{
    if (link_.read_board_info(false))
        return true;
    std::string text = coms::error_text(link_.state.last_result, link_.state);
    if (text.empty())
        text = coms::error_text(coms::kNoReply, link_.state);
    window_.message(link_text::kCommErrorTitle, text);
    return false;
}

void ConfigTransfer::show_panel(const std::string& text, int maximum)
{
    progress_max_ = maximum;
    progress_ = 1;
    window_.set_abort_flag(0);
    window_.show_transfer_panel(text, maximum);
    panel_shown_ = true;
    window_.clear_terminal();
}

void ConfigTransfer::step()
{
    if (panel_shown_ && progress_ < progress_max_)
        window_.set_transfer_progress(++progress_);
}

void ConfigTransfer::progress_to_maximum()
{
    if (!panel_shown_)
        return;
    progress_ = progress_max_;
    window_.set_transfer_progress(progress_);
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

void ConfigTransfer::upload_failed(const UploadBlock& b, bool first_frame, bool encoded)
{
    // A payload that could not be built never reached the device: its own text.
    std::string text = encoded ? coms::error_text(link_.state.last_result, link_.state) : std::string();
    if (text.empty())
        text = b.default_text;
    window_.message(b.title, text);
    if (first_frame ? b.first_failure_aborts : b.later_failure_aborts)
        window_.set_abort_flag(1);
    if (b.step_on_failure)
        step();
}

bool ConfigTransfer::program_block(const UploadBlock& b, int32_t session, bool keep_audio, bool keep_receivers)
{
    if (b.network && !network_blocks())
        return true; // nothing to send without a board
    UploadPass pass{config::working_config(), {}, keep_audio, keep_receivers};
    const int entries = std::max(0, b.prepare(pass));
    if (b.pager.kind == UploadPager::one) {
        const Bytes payload = b.encode(pass, 0, 0);
        if (!send_upload_frame(b, payload, session)) {
            upload_failed(b, true, !payload.empty() || b.bare);
            return false;
        }
        step();
        return true;
    }
    if (b.pager.kind == UploadPager::fixed_pages) {
        bool first = true;
        for (const auto& [from, count] : b.pager.pages) {
            const Bytes payload = b.encode(pass, from, count);
            if (!send_upload_frame(b, payload, session)) {
                upload_failed(b, first, !payload.empty());
                return false;
            }
            step();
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
            upload_failed(b, sent == 0, !payload.empty());
            return false;
        }
        step();
        sent += std::max(n, 1);
    } while (sent < limit);
    if (limit < b.extra_step_below)
        step();
    return true;
}

bool ConfigTransfer::save_nic_files(int32_t session) { return program_block(transfer::save_nic_files_block(), session); }

// ---- the whole upload ----

bool ConfigTransfer::upload_checks()
{
    auto& cfg = config::working_config();
    if (network_blocks()) {
        const tNicNetwork& net = cfg.nic.rec.network;
        if (!nic_config::is_valid_host_address(net.address, net.mask)) {
            window_.message(transfer_text::kInvalidIpTitle, transfer_text::kInvalidIp);
            return false;
        }
        const tNicSntp& sntp = cfg.nic.rec.sntp;
        if (sntp.enabled != 0 && sntp.primary == 0 && sntp.secondary == 0) {
            window_.message(transfer_text::kInvalidSntpTitle, transfer_text::kInvalidSntp);
            return false;
        }
    }
    const uint32_t licence = cfg.counties.rec.entries[0].fips;
    if (licence < kFirstCountyCode || licence > kLastCountyCode) {
        window_.message(transfer_text::kInvalidCountyTitle, transfer_text::kInvalidCounty);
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
    window_.message(transfer_text::kDecoderOnlyTitle, transfer_text::kDecoderOnly);
    cfg.system.rec.rwt_mode = 0;
    cfg.system.modified = true;
    window_.mark_config_changed();
    window_.refresh_page(ConfigPage::system); // its next edit must not turn it back on
}

// The main board takes what it was sent. No reply is borne; a refusal is not.
bool ConfigTransfer::send_sync(int32_t session)
{
    const Bytes frame = coms::build_frame(coms::CMD_SYNC, kSyncText, session, 0);
    link_.transact(frame, 0, 1, kSyncTimeoutMs);
    const int32_t result = link_.state.last_result;
    step();
    if (result >= 0 || result == coms::kNoReply)
        return true;
    window_.message(transfer_text::kSyncRefusedTitle, coms::error_text(result, link_.state));
    return false;
}

void ConfigTransfer::run_upload(int32_t& session, int& indicator_tag)
{
    window_.set_pages_enabled(false);
    if (!reread_board_info())
        return;
    const bool net = network_blocks();
    window_.show_debug_page();
    int maximum = kUploadMaximum;
    if (net) {
        auto& scte18 = config::working_config().scte18.rec;
        scte18_config::validate(scte18);
        maximum = kNetworkUploadBase + std::max(1, int(scte18.count + 1) / 2);
    }
    show_panel(transfer_text::kUploading, maximum);
    if (!upload_checks())
        return;
    decoder_only_warning();
    session = link_.user_logon(window_.comm_password());
    if (session < kFirstSession)
        return;
    window_.show_config_changed(false);
    for (const UploadBlock& b : transfer::main_board_upload()) {
        program_block(b, session);
        if (aborted())
            return;
    }
    if (!send_sync(session))
        return;
    if (net) {
        pause(kNetworkSettleMs);
        for (const UploadBlock& b : transfer::network_upload()) {
            program_block(b, session);
            if (aborted())
                return;
        }
        save_nic_files(session);
    }
    indicator_tag = 0;
    progress_to_maximum();
    pause(kFinalPauseMs);
}

void ConfigTransfer::close_upload(int32_t session, int indicator_tag)
{
    if (link_.state.connected && session >= 1)
        link_.user_logoff(session);
    if (link_.state.tcp_link)
        link_.click_disconnect();
    if (indicator_tag == -1)
        window_.show_config_changed(true);
    progress_to_maximum();
    window_.set_abort_flag(0);
    if (panel_shown_)
        window_.hide_transfer_panel();
    panel_shown_ = false;
    window_.set_pages_enabled(true);
}

void ConfigTransfer::click_program_config()
{
    const auto operation = link_.guard.begin();
    if (!operation)
        return;
    int32_t session = -1;
    int indicator_tag = window_.config_changed_shown() ? -1 : 0;
    window_.save_changed_config();
    link_.ConnectClick();
    if (!link_.state.connected)
        return;
    run_upload(session, indicator_tag);
    close_upload(session, indicator_tag);
}

} // namespace qdeck
