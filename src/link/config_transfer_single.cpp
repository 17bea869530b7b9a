// The buttons that send one block or one setting alone.
#include "link/config_transfer.h"

#include "link/transfer_gates.h"
#include "platform/prompts.h"

namespace qdeck {

namespace {

constexpr uint32_t kUserDefaultsCommand = 0x40002;
constexpr uint32_t kUserDefaultsValue = 25;
constexpr uint32_t kEanTestCommand = 0x10013;
constexpr uint32_t kEanTestValue = 165;
constexpr size_t kAudioBlock = 1; // the audio block's row in the main board's table

} // namespace

// Starts the operation and, when the working audio settings carry unsaved edits, has the host save
// the changed configuration before anything is sent. Only if op.log_on() succeeds is the main
// board's audio block programmed, with the two keep flags passed unchanged to program_block.
void ConfigTransfer::send_audio_part(bool keep_audio, bool keep_receivers)
{
    DeviceOperation op(link_, view_, {});
    if (!op.start())
        return;
    if (config::working_config().audio.modified)
        host_.save_changed_config();
    if (op.log_on())
        program_block(transfer::main_board_upload()[kAudioBlock], op, keep_audio, keep_receivers);
}

// The audio button sends with keep_audio false and keep_receivers true; the radio button below
// passes the reverse pair.
void ConfigTransfer::click_program_audio_config() { send_audio_part(false, true); }
void ConfigTransfer::click_program_radio_config() { send_audio_part(true, false); }

// Returns quietly when the operation is refused or the host rejects the addresses for IP use.
void ConfigTransfer::click_program_ip_cfg()
{
    DeviceOperation op(link_, view_, {});
    if (!op || !host_.addresses_valid(AddressUse::ip_settings))
        return;
    // A start that fails does not leave an open TCP link behind it.
    if (!op.start()) {
        if (link_.state.tcp_link)
            link_.click_disconnect();
        return;
    }
    auto& cfg = config::working_config();
    // Edits still on the network page are read back first, so the address check below sees what
    // the operator typed.
    if (cfg.nic.modified)
        host_.read_back_network_page();
    const tNicNetwork& net = cfg.nic.rec.network;
    if (!nic_config::is_valid_host_address(net.address, net.mask)) {
        platform::inform(transfer_text::kInvalidIpTitle, transfer_text::kInvalidIp);
    } else if (!network_blocks()) {
        // Nothing would be sent: the operator learns why.
        platform::inform(transfer::ip_address_block().title, transfer_text::kNoNetworkBoard);
    } else if (program_block(transfer::ip_address_block(), op) &&
               transfer_gates::saves_files_after_ip(cfg.board_info.rec)) {
        // The NIC files are saved only after the IP block was programmed and the board info says
        // this board saves files after an IP change.
        save_nic_files(op);
    }
}

// The question is asked before op.start(), so answering Cancel never connects. An empty reply from
// the single transaction counts as failure.
void ConfigTransfer::send_single_setting(const SingleSetting& s)
{
    DeviceOperation op(link_, view_, {s.failure_title, s.failure_text, s.logon});
    if (!op)
        return;
    if (!platform::ask_ok_cancel(s.question_title, s.question))
        return;
    if (!op.start())
        return;
    const Bytes frame = coms::build_int_command(s.command, s.width, s.value, 0, op.session());
    if (link_.transact(frame, 1, 1, 0).empty())
        op.fail();
}

void ConfigTransfer::click_program_user_defaults()
{
    send_single_setting({transfer_text::kUserDefaultsTitle, transfer_text::kUserDefaultsQuestion,
                         kUserDefaultsCommand, 4, kUserDefaultsValue, Logon::off_serial,
                         transfer_text::kUserDefaultsFailedTitle, transfer_text::kUserDefaultsFailed});
}

void ConfigTransfer::click_enable_ean_test_msg()
{
    // This setting is one wide against four for user defaults, logs on always, and reuses the
    // question title for its failure title.
    send_single_setting({transfer_text::kEanTestTitle, transfer_text::kEanTestQuestion, kEanTestCommand, 1,
                         kEanTestValue, Logon::always, transfer_text::kEanTestTitle, transfer_text::kEanTestFailed});
}

} // namespace qdeck
