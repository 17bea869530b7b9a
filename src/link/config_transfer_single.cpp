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

bool begin_device_operation(DeviceLink& link, LinkWindow& window)
{
    link.ConnectClick();
    if (!link.state.connected)
        return false;
    window.set_pages_enabled(false);
    window.show_wait(transfer_text::kWaitDefault);
    return true;
}

void end_device_operation(DeviceLink& link, LinkWindow& window, int32_t session)
{
    if (link.state.connected && session >= 1)
        link.user_logoff(session);
    if (link.state.tcp_link)
        link.click_disconnect();
    window.hide_wait();
    window.set_pages_enabled(true);
}


void ConfigTransfer::send_audio_part(bool keep_audio, bool keep_receivers)
{
    const auto operation = link_.guard.begin();
    if (!operation)
        return;
    if (!begin_device_operation(link_, window_))
        return;
    if (config::working_config().audio.modified)
        window_.save_changed_config();
    const int32_t session = link_.user_logon(window_.comm_password());
    if (session >= kFirstSession)
        program_block(transfer::main_board_upload()[kAudioBlock], session, keep_audio, keep_receivers);
    end_device_operation(link_, window_, session);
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
        end_device_operation(link_, window_, 0);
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
    end_device_operation(link_, window_, 0);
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
    if (!begin_device_operation(link_, window_))
        return;
    int32_t session = 0;
    if (logon_on_serial || link_.state.tcp_link || link_.state.modem_link) {
        session = link_.user_logon(window_.comm_password());
        if (session < kFirstSession) {
            end_device_operation(link_, window_, session);
            return;
        }
    }
    const Bytes frame = coms::build_int_command(command, width, value, 0, session);
    if (link_.transact(frame, 1, 1, 0).empty()) {
        std::string text = coms::error_text(link_.state.last_result, link_.state);
        window_.message(failure_title, text.empty() ? std::string(failure_text) : text);
    }
    end_device_operation(link_, window_, session);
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
