// The whole download: every block read into a copy of its records and
// committed only when it succeeded (a list read by several blocks only when
// all of them did); the pages refilled, the site file saved.
#include "link/config_transfer.h"

#include "link/transfer_gates.h"
#include "platform/prompts.h"

#include <algorithm>
#include <memory>

namespace qdeck {

namespace {

using transfer::Argument;
using transfer::DownloadBlock;
using transfer::DownloadPager;
using transfer::DownloadPass;
using transfer::DownloadProgress;
using transfer::Gate;

constexpr int kLinkProtocol = -1;

} // namespace

bool ConfigTransfer::download_row_runs(const DownloadBlock& b, bool net, bool legacy) const
{
    const tBoardInfo& info = config::working_config().board_info.rec;
    const bool older = transfer_gates::older_network_form(info);
    switch (b.gate) {
    case Gate::current_main: return !legacy;
    case Gate::legacy_main: return legacy;
    // The older network query has no ASCII form: an ASCII link does not ask it.
    case Gate::older_network: return net && older && link_.state.binary_protocol;
    case Gate::current_network: return net && !older;
    case Gate::network_lists: return net && !older && !transfer_gates::older_network_board(info);
    case Gate::older_network_lists: return net && !older && transfer_gates::older_network_board(info);
    }
    return false;
}

Bytes ConfigTransfer::download_request(const DownloadBlock& b, DownloadPass& p, uint32_t command, int32_t session)
{
    int kind = b.kind == kLinkProtocol ? (link_.state.binary_protocol ? 0 : -1) : b.kind;
    int32_t argument = b.argument == Argument::none ? 0 : session;
    if (b.argument == Argument::eac_session) {
        // Without a session the servers are asked plainly.
        if (transfer_gates::eac_query_without_session(config::working_config().board_info.rec))
            argument = 0;
        if (argument == 0)
            kind = 0;
    }
    const Bytes payload = b.request ? b.request(p) : Bytes{};
    const Bytes frame = coms::build_frame(command, payload, argument, kind);
    if (frame.empty()) {
        link_.state.last_result = 0; // nothing was sent: the block's own text
        return {};
    }
    return link_.transact(frame, 1, 1, 0);
}

void ConfigTransfer::download_failed(const DownloadBlock& b, DeviceOperation& op, bool first_page)
{
    // ABORT ends the exchange it comes in: the operator asked for the stop, no failure to report.
    if (op.aborted())
        return;
    // The link's text alone would not say which block it was.
    const std::string error = coms::error_text(link_.state.last_result, link_.state);
    const std::string text = error.empty() ? std::string(b.default_text) : error + "\n\n" + b.default_text;
    platform::inform(b.title, text);
    if (first_page ? b.first_failure_aborts : b.later_failure_aborts)
        op.abort();
}

// Asks and decodes every page of a block into the copy; false at the failure
// that fails the block, with `first_page_failed` telling which.
bool ConfigTransfer::run_download_pages(const DownloadBlock& b, DownloadPass& p, DeviceOperation& op,
                                        bool& first_page_failed)
{
    const int32_t session = op.session();
    const DownloadPager& pager = b.pager;
    first_page_failed = true;
    auto read = [&](uint32_t command) {
        const Bytes reply = download_request(b, p, command, session);
        return !reply.empty() && b.decode(p, reply);
    };
    switch (pager.kind) {
    case DownloadPager::reset_only: return true;
    case DownloadPager::one: return read(b.command);
    case DownloadPager::pair: {
        const Bytes first = download_request(b, p, b.command, session);
        if (first.empty())
            return false;
        const Bytes second = download_request(b, p, b.second_command, session);
        return !second.empty() && b.decode_pair(p, first, second);
    }
    case DownloadPager::entries: {
        int good = 0;
        for (int i = 0; i < pager.most; ++i) {
            p.first = i;
            p.count = 1;
            if (read(b.command)) {
                ++good;
                continue;
            }
            if (pager.ends == DownloadPager::first_failure_fails) {
                first_page_failed = i == 0;
                return false;
            }
            break;
        }
        return pager.ends == DownloadPager::always_succeeds || good > 0;
    }
    case DownloadPager::fixed_pages: {
        bool first = true;
        for (const auto& [from, count] : pager.pages) {
            p.first = from;
            p.count = count;
            if (!read(b.command)) {
                first_page_failed = first;
                return false;
            }
            if (b.progress == DownloadProgress::per_page)
                op.step();
            first = false;
        }
        return true;
    }
    case DownloadPager::counted: {
        int limit = pager.most;
        int done = 0;
        while (done < limit && !p.list_full) {
            p.first = done;
            p.count = done == 0 ? pager.page : std::min(pager.page, limit - done);
            if (b.room)
                p.count = std::min(p.count, b.room(p));
            if (!read(b.command)) {
                first_page_failed = done == 0;
                return false;
            }
            if (done == 0)
                limit = std::clamp(p.reported, 0, pager.most);
            done += p.count;
            if (b.progress == DownloadProgress::per_page)
                op.step();
        }
        return true;
    }
    }
    return false;
}

// Reads one row into the copy, with its message and progress steps.
bool ConfigTransfer::read_download_row(const DownloadBlock& b, DownloadPass& p, DeviceOperation& op)
{
    p.first = 0;
    p.count = 0;
    p.reported = -1;
    if (b.prepare)
        b.prepare(p);
    bool first_page_failed = true;
    const bool ok = p.list_full || run_download_pages(b, p, op, first_page_failed);
    if (b.progress == DownloadProgress::per_slot)
        for (int i = 0; i < b.pager.most / std::max(b.pager.page, 1); ++i)
            op.step();
    if (!ok) {
        download_failed(b, op, first_page_failed);
        return false;
    }
    if (b.finish)
        b.finish(p);
    return true;
}

void ConfigTransfer::commit_download(const transfer::DownloadCopy& copy)
{
    auto& working = config::working_config();
    transfer::copy_records(copy.read, copy.records, working);
    transfer::mark_records(copy.read, working);
    host_.mark_config_changed();
    for (const ConfigPage page : copy.pages)
        host_.refresh_page(page);
}

bool ConfigTransfer::query_block(const DownloadBlock& b, DeviceOperation& op,
                                 std::unique_ptr<transfer::DownloadCopy>& open)
{
    if (!open)
        open = std::make_unique<transfer::DownloadCopy>(config::working_config(), [&op] { op.step(); }, pause);
    transfer::DownloadCopy& copy = *open;
    const bool asked = !b.needs_session || op.session() >= 1; // nothing of it is asked without a session
    const bool ok = !asked || read_download_row(b, copy.pass, op);
    if (!ok)
        copy.failed = true;
    if (asked && ok) {
        copy.read |= b.records;
        for (const ConfigPage page : b.pages)
            if (std::find(copy.pages.begin(), copy.pages.end(), page) == copy.pages.end())
                copy.pages.push_back(page);
    }
    if (!b.list_goes_on) {
        const auto done = std::move(open);
        if (!done->failed && done->read != 0)
            commit_download(*done);
    }
    if (asked && ok && b.progress == DownloadProgress::once)
        op.step();
    return ok;
}

void ConfigTransfer::run_download(DeviceOperation& op, int& indicator_tag)
{
    if (!reread_board_info(op))
        return;
    view_.show_debug_page();
    const tBoardInfo info = config::working_config().board_info.rec;
    const bool net = transfer_gates::network_blocks(info, link_.state.tcp_link);
    const bool legacy = transfer_gates::legacy_main_firmware(info);
    op.show_progress(transfer_text::kRetrieving, net ? kNetworkDownloadMaximum : kDownloadMaximum);
    view_.clear_terminal();
    // Older firmware is read without a session.
    if (!legacy && !op.log_on())
        return;
    host_.show_config_changed(false);
    std::unique_ptr<transfer::DownloadCopy> open; // a list that goes on in the next row
    for (const DownloadBlock& b : transfer::download_blocks()) {
        if (!download_row_runs(b, net, legacy))
            continue;
        query_block(b, op, open);
        if (op.aborted())
            return;
    }
    indicator_tag = 0;
    op.progress_to_maximum();
    pause(kFinalPauseMs);
}

void ConfigTransfer::click_query_config()
{
    int indicator_tag = 0;
    OperationPlan plan = comm_error_plan();
    plan.wait_text.clear(); // the progress panel comes once the device is known
    DeviceOperation op(link_, view_, plan);
    if (!op)
        return;
    indicator_tag = host_.config_changed_shown() ? -1 : 0;
    if (!platform::ask_ok_cancel(transfer_text::kQueryTitle, transfer_text::kQueryText))
        return;
    op.on_close = [&] {
        host_.save_changed_config();
        host_.set_query_in_progress(false);
        host_.show_config_changed(indicator_tag == -1);
    };
    if (!op.start())
        return;
    host_.set_query_in_progress(true);
    run_download(op, indicator_tag);
}

} // namespace qdeck
