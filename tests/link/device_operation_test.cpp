// The road of a device operation: every way out gives back the pages and the
// dialog, lets a TCP link go and logs off exactly when a session was opened.
#include "link_fixture.h"

#include "link/device_operation.h"
#include "support/simdevice/device_model.h"

#include <stdexcept>
#include <tuple>

namespace linktest {
namespace {

using qdeck::DeviceOperation;
using qdeck::Logon;
using simdevice::Fault;

constexpr const char* kTitle = "Test Operation Failed";
constexpr const char* kOwnText = "The test operation failed";
constexpr uint32_t kStepCommand = 0x10013; // the EAN test message (value 165): it wants a session

// Each value is one way an operation can end. The body below picks its steps from it.
enum class Way { success, connect_fails, logon_refused, step_fails, abort, exception };

struct WayCase {
    const char* name;
    Way way;
    Logon logon;
    // These are whether a log-off is owed over each medium. Logon::off_serial opens a session over
    // TCP only.
    bool session_over_tcp, session_over_serial; // whether a session is opened
};

// Connect failure and refused logon open no session on either medium. The failing, aborted and
// throwing rows open one like plain success does.
const WayCase kWays[] = {
    {"success", Way::success, Logon::always, true, true},
    {"success_without_logon", Way::success, Logon::never, false, false},
    {"logon_off_serial", Way::success, Logon::off_serial, true, false},
    {"connect_fails", Way::connect_fails, Logon::always, false, false},
    {"logon_refused", Way::logon_refused, Logon::always, false, false},
    {"step_fails", Way::step_fails, Logon::always, true, true},
    {"abort", Way::abort, Logon::always, true, true},
    {"exception", Way::exception, Logon::always, true, true},
};

class WaysOut : public LinkTest, public ::testing::WithParamInterface<std::tuple<WayCase, Via>> {
public:
    // An explicit rate keeps a serial connect from running the rate search.
    WaysOut() { link.settings.rate_choice = qdeck::kRate9600; }

    // What the body saw while it ran.
    bool body_ran = false, pages_off_in_body = false, wait_in_body = false;
    int closings = 0;
    bool link_let_go_before_closing = false;

    // run returns early when start() fails, as it does for connect_fails and logon_refused. The
    // operation's destructor must then still restore everything.
    void run(const WayCase& c, Via via)
    {
        DeviceOperation op(link, window, {kTitle, kOwnText, c.logon});
        ASSERT_TRUE(op);
        // on_close records whether the link was already released when the closing steps ran. A
        // serial link counts as released because it stays open; a TCP link must already be
        // disconnected.
        op.on_close = [&] {
            ++closings;
            link_let_go_before_closing = via == Via::serial || !link.state.connected;
        };
        if (!op.start())
            return;
        body_ran = true;
        pages_off_in_body = !window.pages;
        wait_in_body = window.dialog;
        // The step is one session-bearing request. An empty reply counts as failure.
        const auto step = [&] {
            return !link.transact(coms::build_int_command(kStepCommand, 1, 165, 0, op.session()), 1, 1, 0).empty();
        };
        switch (c.way) {
        case Way::success:
        case Way::connect_fails:
        // Only the success row reaches this; the other two ways never start the body.
        case Way::logon_refused: step(); break;
        case Way::step_fails:
            if (!step())
                op.fail();
            break;
        case Way::abort:
            op.show_progress("Testing", 6);
            // The operator presses ABORT when progress reaches 3. aborted() is checked before
            // every further step, so the recorded positions stop at {2, 3}.
            window.on_progress = [&](int position) {
                if (position == 3)
                    window.abort = 1; // the operator, while a step is under way
            };
            while (!op.aborted() && step())
                op.step();
            break;
        // The throw leaves the body mid-progress. The operation's destructor runs during unwinding
        // and must still log off, release the link and restore the window.
        case Way::exception:
            op.show_progress("Testing", 6);
            step();
            throw std::runtime_error("a step threw");
        }
    }
};

TEST_P(WaysOut, RestorePagesAndDialogAndLogOffExactlyWhenASessionWasOpened)
{
    const auto& [c, via] = GetParam();
    // The expected log-off comes from the row's flag for the medium under test.
    const bool session = via == Via::tcp ? c.session_over_tcp : c.session_over_serial;
    switch (c.way) {
    case Way::connect_fails:
        if (via == Via::tcp) {
            link.state.tcp_link = true;
            link.settings.ip_text = "127.0.0.1";
            link.settings.tcp_port = 1; // nobody listens
            expect_boxes({qdeck::link_text::kCommErrorTitle});
        } else {
            // Over serial, the COM port points at a file that does not exist, so opening it fails.
            link_com(kCom, home.file("no-such-device"));
        }
        break;
    case Way::logon_refused:
        select(via);
        // An unknown password makes the device refuse the logon after the connect succeeded.
        window.password = "nosuch1";
        expect_boxes({""});
        break;
    case Way::step_fails: {
        select(via);
        Fault refuse;
        refuse.kind = Fault::Kind::nak;
        refuse.command = kStepCommand;
        refuse.nak_result = -7;
        device.model().inject(refuse);
        expect_boxes({kTitle});
        break;
    }
    default: select(via); break;
    }

    if (c.way == Way::exception) {
        EXPECT_THROW(run(c, via), std::runtime_error);
    } else {
        run(c, via);
    }

    // Every way but connect_fails reaches the device, including logon_refused.
    const bool connected = c.way != Way::connect_fails;
    EXPECT_EQ(body_ran, connected && c.way != Way::logon_refused);
    if (body_ran) {
        EXPECT_TRUE(pages_off_in_body);
        EXPECT_TRUE(wait_in_body);
    }
    // The closing steps run once whenever the link came up, even when the logon was then refused.
    EXPECT_EQ(closings, connected ? 1 : 0) << "the operation's own closing steps run once the link is up";
    if (closings) {
        EXPECT_TRUE(link_let_go_before_closing);
    }
    // A refused logon still sends its one logon request. It is expected to send no log-off,
    // because no session came of it.
    const bool logs_on = connected && (c.logon == Logon::always || (c.logon == Logon::off_serial && via == Via::tcp));
    EXPECT_EQ(requests_of(coms::CMD_LOGON), logs_on ? 1u : 0u);
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), session ? 1u : 0u);
    // Whatever the way out, the device must hold no open session afterwards.
    EXPECT_TRUE(device.model().with_state([](simdevice::DeviceState& s) { return s.sessions.empty(); }));
    EXPECT_TRUE(window.pages);
    EXPECT_FALSE(window.dialog);
    EXPECT_FALSE(window.panel);
    EXPECT_EQ(window.abort, 0);
    EXPECT_FALSE(link.operation_running());
    // Over TCP the link is always released. Over serial it stays connected whenever the connect
    // itself worked.
    EXPECT_EQ(link.state.connected, via == Via::serial && connected) << "a TCP link is let go; a serial one stays";
    if (c.way == Way::step_fails) {
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].second, coms::error_text(-7, link.state));
    }
    if (c.way == Way::abort) {
        EXPECT_EQ(window.progress_steps, (std::vector<int>{2, 3})) << "no step after ABORT";
    }
}

// The eight rows times two media give sixteen cases.
INSTANTIATE_TEST_SUITE_P(Operation, WaysOut, ::testing::Combine(::testing::ValuesIn(kWays),
                                                                ::testing::Values(Via::tcp, Via::serial)),
                         row_and_medium);

// The report is the link's text when it has one, else the operation's own;
// shown at once while the dialog shows, or once the road is closed.
TEST_F(LinkTest, TheFailureReportComesOnceAtItsMoment)
{
    // Each prompt call records the dialog, pages and connection at the moment the box appears.
    link.settings.rate_choice = qdeck::kRate9600;
    select(Via::tcp);
    struct Seen {
        bool dialog, pages, connected;
    };
    std::vector<Seen> seen;
    prompts.on_call = [&](const testsupport::FakePrompts::Call&) {
        seen.push_back({window.dialog, window.pages, link.state.connected});
    };
    // The first fail has no link text, since last_result is 0, so the operation's own text is
    // used. The second fail, even with -7 set, must add no second report.
    for (const bool after_close : {false, true}) {
        seen.clear();
        prompts.clear_calls();
        expect_boxes({kTitle});
        {
            qdeck::OperationPlan plan{kTitle, kOwnText, Logon::never};
            plan.report_after_close = after_close;
            DeviceOperation op(link, window, plan);
            ASSERT_TRUE(op.start());
            link.state.last_result = 0; // nothing the link could say
            op.fail();
            link.state.last_result = -7;
            op.fail(); // one report
            EXPECT_TRUE(op.failed());
        }
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].second, kOwnText);
        ASSERT_EQ(seen.size(), 1u);
        // Shown at once, the box sees the dialog up and the link connected. Held for the close, it
        // sees the pages back and the TCP link released.
        EXPECT_EQ(seen[0].dialog, !after_close);
        EXPECT_EQ(seen[0].pages, after_close);
        EXPECT_EQ(seen[0].connected, !after_close);
    }
    // The recorder captures locals of this test, so it is removed before they go out of scope.
    prompts.on_call = nullptr;
}

// A second operation is refused while one runs, and touches nothing of it.
TEST_F(LinkTest, ASecondOperationTouchesNothingOfTheFirst)
{
    link.settings.rate_choice = qdeck::kRate9600;
    select(Via::tcp);
    // first stays open to the end of the test, so the second operation meets a running one.
    DeviceOperation first(link, window, {kTitle, kOwnText, Logon::always});
    ASSERT_TRUE(first.start());
    device.model().clear_requests();
    expect_boxes({qdeck::link_text::kOperationBusyTitle});
    {
        DeviceOperation second(link, window, {kTitle, kOwnText, Logon::always});
        EXPECT_FALSE(second);
        EXPECT_FALSE(second.start());
    }
    EXPECT_TRUE(device.model().requests().empty());
    EXPECT_FALSE(window.pages);
    EXPECT_TRUE(window.dialog);
    EXPECT_TRUE(link.state.connected);
    EXPECT_TRUE(link.operation_running());
}

} // namespace
} // namespace linktest

namespace linktest {
namespace {

// A device that stops answering at some step of the road: ABORT is on show
// from the first moment and ends the operation within a second and a half,
// without a box; a session opened before is closed with one log-off.
struct SilentStep {
    const char* name;
    // Rows run from no answered request (the ping) to three answered (the first query after the
    // logon). Only the last has a session to close.
    int answered;  // requests answered before the device falls silent
    bool session;  // a session stands when ABORT comes
};

const SilentStep kSilentSteps[] = {
    {"ping", 0, false},
    {"device_information", 1, false},
    {"logon", 2, false},
    {"first_query", 3, true},
};

class AbortAtEveryStep : public LinkTest, public ::testing::WithParamInterface<std::tuple<SilentStep, Via>> {};

TEST_P(AbortAtEveryStep, EndsTheOperationWithinASecondAndAHalf)
{
    const auto& [c, via] = GetParam();
    link.settings.rate_choice = qdeck::kRate9600;
    select(via);
    // The device falls silent after the given number of answers. ABORT is pressed as the first
    // unanswered request goes out.
    silent_after(c.answered);
    press_abort_at_request(size_t(c.answered) + 1);
    bool body_ran = false;
    {
        DeviceOperation op(link, window, {kTitle, kOwnText, Logon::always});
        ASSERT_TRUE(op);
        if (op.start()) {
            body_ran = true;
            if (link.transact(coms::build_int_command(kStepCommand, 1, 165, 0, op.session()), 1, 1, 0).empty())
                op.fail();
        }
    }
    expect_ended_by_abort();
    // The body runs only once the logon has been answered, and that is exactly the row with a
    // session.
    EXPECT_EQ(body_ran, c.session);
    EXPECT_TRUE(prompts.calls().empty()) << "ABORT is the operator's stop, no failure to report";
    // The log-off after ABORT is sent once, even though an earlier request went unanswered.
    EXPECT_EQ(requests_of(coms::CMD_LOGOFF), c.session ? 1u : 0u) << "one log-off, no resend";
    EXPECT_FALSE(window.dialog);
    EXPECT_FALSE(link.operation_running());
}

INSTANTIATE_TEST_SUITE_P(Operation, AbortAtEveryStep,
                         ::testing::Combine(::testing::ValuesIn(kSilentSteps),
                                            ::testing::Values(Via::tcp, Via::serial)),
                         row_and_medium);

// After ABORT met a silent step, a device that still answers its log-off has
// its session closed; ABORT between answered steps changes nothing of the log-off.
TEST_F(LinkTest, TheLogOffAfterAbortStillClosesTheSessionOfADeviceThatAnswersIt)
{
    link.settings.rate_choice = qdeck::kRate9600;
    // In both passes the session is closed by one log-off and no box appears: ABORT meeting a
    // silent step, and ABORT set between answered steps.
    for (const bool step_silent : {true, false}) {
        SCOPED_TRACE(step_silent);
        device.model().clear_requests();
        select(Via::tcp);
        if (step_silent) {
            Fault silent;
            silent.kind = Fault::Kind::silence;
            silent.command = kStepCommand;
            device.model().inject(silent);
            // ABORT is pressed as the step request goes out, and the device never answers it.
            press_abort_at([](const simdevice::Request& r) { return r.command == kStepCommand; });
        }
        {
            DeviceOperation op(link, window, {kTitle, kOwnText, Logon::always});
            ASSERT_TRUE(op.start());
            if (!step_silent)
                window.abort = 1; // between two answered steps
            link.transact(coms::build_int_command(kStepCommand, 1, 165, 0, op.session()), 1, 1, 0);
        }
        EXPECT_EQ(requests_of(coms::CMD_LOGOFF), 1u);
        EXPECT_TRUE(device.model().with_state([](simdevice::DeviceState& s) { return s.sessions.empty(); }));
        EXPECT_TRUE(prompts.calls().empty());
    }
}

} // namespace
} // namespace linktest
