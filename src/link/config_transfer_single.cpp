// The buttons that send one block or one setting alone.
#include "link/config_transfer.h"

#include "link/transfer_gates.h"

namespace qdeck {

namespace {

constexpr int32_t kFirstSession = 1000;
constexpr uint32_t kUserDefaultsCommand = 0x40002;
constexpr uint32_t kUserDefaultsValue = 25;
constexpr uint32_t kEanTestCommand = 0x10013;
constexpr uint32_t kEanTestValue = 165;
constexpr size_t kAudioBlock = 1; // the audio block's row in the main board's table

} // namespace

void ConfigTransfer::close_single(int32_t session)
{
    if (link_.state.connected && session >= 1)
        link_.user_logoff(session);
    if (link_.state.tcp_link)
        link_.click_disconnect();
    window_.hide_wait();
    window_.set_pages_enabled(true);
}

void ConfigTransfer::send_audio_part(bool keep_audio, bool keep_receivers)
{
    const auto operation = link_.guard.begin();
    if (!operation)
        return;
    link_.ConnectClick();
    if (!link_.state.connected)
        return;
    window_.set_pages_enabled(false);
    window_.show_wait(transfer_text::kWaitDefault);
    if (config::working_config().audio.modified)
        window_.save_changed_config();
    const int32_t session = link_.user_logon(window_.comm_password());
    if (session >= kFirstSession)
        program_block(transfer::main_board_upload()[kAudioBlock], session, keep_audio, keep_receivers);
    close_single(session);
}

void ConfigTransfer::click_program_audio_config() { send_audio_part(false, true); }
void ConfigTransfer::click_program_radio_config() { send_audio_part(true, false); }

void ConfigTransfer::click_program_ip_cfg()
{
    const auto operation = link_.guard.begin();
    if (!operation)
        return;
    link_.ConnectClick();
    if (!link_.state.connected) {
        close_single(0);
        return;
    }
    window_.set_pages_enabled(false);
    window_.show_wait(transfer_text::kWaitDefault);
    auto& cfg = config::working_config();
    if (cfg.nic.modified)
        window_.read_back_network_page();
    const tNicNetwork& net = cfg.nic.rec.network;
    if (!nic_config::is_valid_host_address(net.address, net.mask)) {
        window_.message(transfer_text::kInvalidIpTitle, transfer_text::kInvalidIp);
    } else if (!network_blocks()) {
        // Nothing would be sent: the operator learns why.
        window_.message(transfer::ip_address_block().title, transfer_text::kNoNetworkBoard);
    } else if (program_block(transfer::ip_address_block(), 0) &&
               transfer_gates::saves_files_after_ip(cfg.board_info.rec)) {
        save_nic_files(0);
    }
    close_single(0);
}

void ConfigTransfer::send_single_setting(const char* question_title, const char* question, uint32_t command,
                                         int width, uint32_t value, bool logon_on_serial,
                                         const char* failure_title, const char* failure_text)
{
    const auto operation = link_.guard.begin();
    if (!operation)
        return;
    if (!window_.ask_ok_cancel(question_title, question))
        return;
    link_.ConnectClick();
    if (!link_.state.connected)
        return;
    window_.set_pages_enabled(false);
    window_.show_wait(transfer_text::kWaitDefault);
    int32_t session = 0;
    if (logon_on_serial || link_.state.tcp_link || link_.state.modem_link) {
        session = link_.user_logon(window_.comm_password());
        if (session < kFirstSession) {
            close_single(session);
            return;
        }
    }
    const Bytes frame = coms::build_int_command(command, width, value, 0, session);
    if (link_.transact(frame, 1, 1, 0).empty()) {
        std::string text = coms::error_text(link_.state.last_result, link_.state);
        window_.message(failure_title, text.empty() ? std::string(failure_text) : text);
    }
    close_single(session);
}

void ConfigTransfer::click_program_user_defaults()
{
    send_single_setting(transfer_text::kUserDefaultsTitle, transfer_text::kUserDefaultsQuestion,
                        kUserDefaultsCommand, 4, kUserDefaultsValue, false, transfer_text::kUserDefaultsFailedTitle,
                        transfer_text::kUserDefaultsFailed);
}

void ConfigTransfer::click_enable_ean_test_msg()
{
    send_single_setting(transfer_text::kEanTestTitle, transfer_text::kEanTestQuestion, kEanTestCommand, 1,
                        kEanTestValue, true, transfer_text::kEanTestTitle, transfer_text::kEanTestFailed);
}

} // namespace qdeck
