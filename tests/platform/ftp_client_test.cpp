/*
 * Tests an FTP upload client against a local test server, covering remote-path encoding, log-in
 * outcomes, uploads, refused calls, stalled or dishonest servers, abort, quit and the event loop
 * during a transfer. The fixture's SetUp gives each test its own local folder, or skips it when
 * FtpServer finds no Python. start() launches a server and points the fixture's client at it, and
 * login() needs start() first. Events records the client's signals in order, so a test can compare
 * the exact sequence. Every wait goes through wait_until, which turns the event loop, so the
 * client's asynchronous work goes on while the test waits.
 */
#include "platform/clock.h"
#include "platform/event_wait.h"
#include "platform/ftp_client.h"
#include "platform/ftp_client_path.h"
#include "support/ftp_server.h"
#include "support/refusing_port.h"
#include "support/qt_app.h"

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using platform::FtpClient;
using platform::FtpState;
using testsupport::FtpServer;
using testsupport::RefusingPort;

namespace {

// One encoding case: path is the expected remote path, or nullopt when the folder and name must be
// refused.
struct PathCase {
    const char* folder;
    const char* name;
    std::optional<std::string> path;
};

TEST(FtpRemotePath, EachSegmentIsEncodedAndLineBreaksAreRefused)
{
    // Each folder or name segment is percent-encoded on its own. A leading slash in the folder
    // becomes %2F rather than making the path absolute ("/pub/fw" gives "/%2Fpub/fw/x.bin"), a
    // trailing slash adds no empty segment, and slashes in the name still split segments. A CR or
    // LF anywhere, an empty name, or a name of only "/" is refused.
    const PathCase cases[] = {
        {"", "image.bin", "/image.bin"},
        {"", "fw image#1?.bin", "/fw%20image%231%3F.bin"},
        {"upload", "x.bin", "/upload/x.bin"},
        {"upload/new/", "x.bin", "/upload/new/x.bin"},
        {"/pub/fw", "x.bin", "/%2Fpub/fw/x.bin"},
        {"a%b", "c;type=a", "/a%25b/c%3Btype%3Da"},
        {"", "sub/x.bin", "/sub/x.bin"},
        {"", "..", "/.."},
        {"", "evil\r\nDELE x", std::nullopt},
        {"", "evil\nx", std::nullopt},
        {"dir\r", "x.bin", std::nullopt},
        {"upload", "", std::nullopt},
        {"", "/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ftp_remote_path(c.folder, c.name), c.path) << c.folder << " | " << c.name;
}

// The same seed always gives the same bytes, so every run uploads the same data. Each generator
// output is cut down to a char, so any byte value can occur.
std::vector<char> random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<char> data(n);
    for (auto& b : data)
        b = char(gen());
    return data;
}

// The default ofstream mode truncates an existing file, which the second put in
// PutArrivesByteIdenticalInTheChosenFolder needs to send shorter content.
void write_file(const std::string& name, const std::vector<char>& data)
{
    std::ofstream out(name, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

std::vector<char> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Everything the client told, in order, while this lives.
struct Events {
    // Every connection is tied to context, so the lambdas stop being called once this object is
    // gone. An Events made after login() sees only what follows.
    explicit Events(FtpClient& c)
    {
        QObject::connect(&c, &FtpClient::connected, &context, [this] { seen.push_back("connected"); });
        QObject::connect(&c, &FtpClient::logged_in, &context, [this] { seen.push_back("logged_in"); });
        QObject::connect(&c, &FtpClient::disconnected, &context, [this] { seen.push_back("disconnected"); });
        QObject::connect(&c, &FtpClient::put_finished, &context, [this](bool ok) {
            seen.push_back(ok ? "put ok" : "put failed");
            put_result = ok;
        });
    }
    QObject context;
    std::vector<std::string> seen;
    // Holds the result of the latest put_finished, and stays empty until the first one.
    std::optional<bool> put_result;
};

// Program-clock milliseconds as unsigned 32-bit, so differences like now() - start stay right
// across a wrap.
uint32_t now() { return platform::program_clock().now_ms(); }

class FtpClientTest : public ::testing::Test {
protected:
    // The skip comes before the folder is made, so a skipped test leaves nothing behind. The
    // process number and the counter keep separate processes, and successive tests in one process,
    // from sharing a folder.
    void SetUp() override
    {
        testsupport::qt_app();
        if (FtpServer::python().empty())
            GTEST_SKIP() << FtpServer::no_python_reason();
        local_dir_ = std::filesystem::temp_directory_path() /
            ("quordeck-ftp-local-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(local_dir_);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing in TearDown. The path is
        // empty when SetUp skipped.
        std::error_code ec;
        if (!local_dir_.empty())
            std::filesystem::remove_all(local_dir_, ec);
    }

    // emplace replaces any earlier server, so tests that loop over cases get a fresh server per
    // case. An ASSERT failing here only returns from this helper, not from the test.
    void start(FtpServer::Options options = {})
    {
        server_.emplace(options);
        ASSERT_TRUE(server_->running()) << server_->error();
        client_.set_host("127.0.0.1");
        client_.set_port(server_->port());
        client_.set_user_name(options.user);
        client_.set_password(options.password);
    }

    void login()
    {
        // connect_login only starts the log-in and is false when it cannot start; the wait that
        // follows sees it through.
        ASSERT_TRUE(client_.connect_login(5000));
        ASSERT_TRUE(platform::wait_until([&] { return client_.state() != FtpState::connecting; }, 10000));
        ASSERT_EQ(client_.state(), FtpState::logged_in) << client_.last_error();
    }

    std::string local_file(const std::string& name, const std::vector<char>& data)
    {
        const std::string path = (local_dir_ / name).string();
        write_file(path, data);
        return path;
    }

    // True once no transfer runs, false if limit_ms passes first.
    bool wait_put(uint32_t limit_ms)
    {
        return platform::wait_until([&] { return !client_.transfer_running(); }, limit_ms);
    }

    static inline int counter_ = 0;
    std::filesystem::path local_dir_;
    std::optional<FtpServer> server_;
    FtpClient client_;
};

TEST_F(FtpClientTest, LoginOutcomes)
{
    struct Case {
        const char* what;
        const char* password;
        bool refused_port;
        FtpState state;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"right password", "quor", false, FtpState::logged_in, {"connected", "logged_in"}},
        {"bad password", "wrong", false, FtpState::disconnected, {"connected", "disconnected"}},
        {"refused port", "quor", true, FtpState::disconnected, {"disconnected"}},
    };
    start();
    // Each case gets its own client and Events, so the expected signal list starts from nothing. A
    // refused port never connects, so only "disconnected" is told.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingPort refusing;
        FtpClient client;
        Events events(client);
        client.set_host("127.0.0.1");
        client.set_port(c.refused_port ? refusing.port() : server_->port());
        client.set_user_name("Corvantix");
        client.set_password(c.password);
        ASSERT_TRUE(client.connect_login(5000));
        EXPECT_EQ(client.state(), FtpState::connecting);
        // While the first log-in is still connecting, a second connect_login is refused.
        EXPECT_FALSE(client.connect_login(5000)) << "a second login while one runs";
        const uint32_t start_ms = now();
        ASSERT_TRUE(platform::wait_until([&] { return client.state() != FtpState::connecting; }, 10000));
        // The outcome must come within the 5000 ms given to connect_login.
        EXPECT_LT(now() - start_ms, 5000u);
        EXPECT_EQ(client.state(), c.state);
        EXPECT_EQ(events.seen, c.events);
        // last_error is empty exactly when the log-in succeeded.
        EXPECT_EQ(client.last_error().empty(), c.state == FtpState::logged_in) << client.last_error();
    }
}

TEST_F(FtpClientTest, PutArrivesByteIdenticalInTheChosenFolder)
{
    start();
    std::filesystem::create_directories(server_->root() + "/fw dir");
    login();
    Events events(client_);
    const auto data = random_bytes(300 * 1024 + 17, 1);
    const std::string local = local_file("image.bin", data);
    // A 2048-byte buffer makes the 307217-byte file go in many writes: 150 full chunks of 2048
    // (307200 bytes), then a partial chunk of 17.
    client_.set_send_buffer_size(2048);
    // The space in the folder and the space and '#' in the name test the encoding from end to end.
    ASSERT_TRUE(client_.change_dir("fw dir"));
    ASSERT_TRUE(client_.put(local, "new image #1.bin"));
    EXPECT_FALSE(client_.put(local, "other.bin")) << "one put at a time";
    ASSERT_TRUE(wait_put(20000));
    EXPECT_EQ(events.seen, std::vector<std::string>{"put ok"}) << client_.last_error();
    EXPECT_EQ(read_file(server_->root() + "/fw dir/new image #1.bin"), data);

    // A second put on the same session replaces the file, it does not append.
    const auto shorter = random_bytes(1000, 2);
    // The local file is rewritten shorter, so any leftover of the old content on the server would
    // show as a mismatch.
    write_file(local, shorter);
    ASSERT_TRUE(client_.put(local, "new image #1.bin"));
    ASSERT_TRUE(wait_put(20000));
    EXPECT_EQ(events.put_result, true) << client_.last_error();
    EXPECT_EQ(read_file(server_->root() + "/fw dir/new image #1.bin"), shorter);
}

TEST_F(FtpClientTest, RefusedPutsStartNothing)
{
    start();
    const std::string local = local_file("a.bin", random_bytes(100, 3));
    EXPECT_FALSE(client_.put(local, "a.bin")) << "not logged in";
    login();
    Events events(client_);
    // After log-in, a name with a line break, an empty name and a folder with LF are all refused
    // at the call, and none starts a transfer.
    EXPECT_FALSE(client_.put(local, "a.bin\r\nDELE b.bin"));
    EXPECT_FALSE(client_.put(local, ""));
    EXPECT_FALSE(client_.change_dir("x\ny"));
    EXPECT_FALSE(client_.transfer_running());

    // A local file that cannot be read fails the put without touching the server.
    ASSERT_TRUE(client_.put((local_dir_ / "missing.bin").string(), "missing.bin"));
    ASSERT_TRUE(wait_put(10000));
    EXPECT_EQ(events.put_result, false);
    EXPECT_FALSE(std::filesystem::exists(server_->root() + "/missing.bin"));
    // The pause gives any late second signal time to arrive, so the check below proves there was
    // exactly one.
    platform::pause_with_events(50);
    EXPECT_TRUE(events.seen == std::vector<std::string>{"put failed"});
}

TEST_F(FtpClientTest, ServerThatStopsAnsweringFailsWithinTheReadTimeOut)
{
    struct Case {
        const char* what;
        FtpServer::Mode mode;
        int64_t value;
        bool file_complete_on_server;
    };
    const Case cases[] = {
        {"stops reading the data", FtpServer::Mode::stall_data, 64 * 1024, false},
        {"never confirms the transfer", FtpServer::Mode::silent_reply, 0, true},
    };
    // 8 MB is more than socket buffers usually hold, so a server that stops reading really blocks
    // the client.
    const auto data = random_bytes(8 * 1024 * 1024, 4);
    const std::string local = local_file("big.bin", data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        options.mode = c.mode;
        // value is the mode's parameter: 64 KB for stall_data, unused (0) for silent_reply.
        options.value = c.value;
        start(options);
        login();
        Events events(client_);
        client_.set_read_timeout_ms(1500);
        const uint32_t start_ms = now();
        ASSERT_TRUE(client_.put(local, "big.bin"));
        ASSERT_TRUE(wait_put(30000)) << "the transfer must end on its own";
        const uint32_t took = now() - start_ms;
        EXPECT_EQ(events.put_result, false);
        EXPECT_FALSE(client_.last_error().empty());
        // 1400 rather than 1500 leaves room for the clock reading in whole milliseconds; the upper
        // bound shows the silence itself ended the put.
        EXPECT_GE(took, 1400u);
        EXPECT_LT(took, 6000u) << "the read time-out (1500 ms) bounds the silence";
        // With silent_reply the server took every byte, so the file is whole on the server, yet
        // the put still fails for want of the final reply.
        if (c.file_complete_on_server) {
            EXPECT_EQ(std::filesystem::file_size(server_->root() + "/big.bin"), data.size());
        }
        // Quit before the next case, whose start() replaces the server.
        client_.quit();
    }
}

// A final reply is no proof by itself: the whole file must have been taken.
TEST_F(FtpClientTest, ServerThatConfirmsWithoutTakingTheWholeFileFails)
{
    struct Case {
        const char* what;
        FtpServer::Mode mode;
        int64_t value;
    };
    const Case cases[] = {
        {"confirms after 64 KB", FtpServer::Mode::confirm_early, 64 * 1024},
        {"confirms without reading", FtpServer::Mode::never_read, 0},
    };
    const auto data = random_bytes(1024 * 1024, 5);
    const std::string local = local_file("image.bin", data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpServer::Options options;
        options.mode = c.mode;
        options.value = c.value;
        start(options);
        login();
        Events events(client_);
        client_.set_read_timeout_ms(1500);
        ASSERT_TRUE(client_.put(local, "image.bin"));
        ASSERT_TRUE(wait_put(30000)) << "the transfer must end on its own";
        EXPECT_EQ(events.put_result, false);
        EXPECT_FALSE(client_.last_error().empty());
        // The file on the server is shorter than the data sent, which shows why the final reply
        // alone was not taken as success.
        EXPECT_LT(std::filesystem::file_size(server_->root() + "/image.bin"), data.size());
        client_.quit();
    }
}

TEST_F(FtpClientTest, AbortStopsTheTransferAndTheSessionGoesOn)
{
    FtpServer::Options options;
    options.mode = FtpServer::Mode::slow;
    options.value = 64 * 1024;
    start(options);
    login();
    Events events(client_);
    const std::string big = local_file("big.bin", random_bytes(4 * 1024 * 1024, 5));
    ASSERT_TRUE(client_.put(big, "big.bin"));
    // The slow server keeps the 4 MB transfer running well past this pause, so abort() meets a
    // transfer under way.
    platform::pause_with_events(300);
    ASSERT_TRUE(client_.transfer_running());
    const uint32_t start_ms = now();
    client_.abort();
    ASSERT_TRUE(wait_put(10000));
    EXPECT_LT(now() - start_ms, 2000u);
    EXPECT_EQ(events.put_result, false);
    // After an abort the error reads "aborted" and the session stays logged in; the small put
    // below proves it still works.
    EXPECT_EQ(client_.last_error(), "aborted");
    EXPECT_EQ(client_.state(), FtpState::logged_in);

    const auto small = random_bytes(2000, 6);
    ASSERT_TRUE(client_.put(local_file("small.bin", small), "small.bin"));
    ASSERT_TRUE(wait_put(20000));
    EXPECT_EQ(events.put_result, true) << client_.last_error();
    EXPECT_EQ(read_file(server_->root() + "/small.bin"), small);
}

TEST_F(FtpClientTest, QuitDuringATransferEndsBothAtOnce)
{
    FtpServer::Options options;
    options.mode = FtpServer::Mode::slow;
    options.value = 64 * 1024;
    start(options);
    login();
    Events events(client_);
    ASSERT_TRUE(client_.put(local_file("big.bin", random_bytes(4 * 1024 * 1024, 7)), "big.bin"));
    platform::pause_with_events(200);
    // quit() sets the state and emits disconnected before it returns; put_finished(false) comes
    // only later, once wait_put sees the transfer over.
    client_.quit();
    EXPECT_EQ(client_.state(), FtpState::disconnected);
    EXPECT_EQ(events.seen, std::vector<std::string>{"disconnected"}) << "told at once";
    ASSERT_TRUE(wait_put(5000));
    EXPECT_EQ(events.put_result, false);
    // With no session even an empty file is refused, and the login() after it shows the same
    // client can start again.
    EXPECT_FALSE(client_.put(local_file("x.bin", {}), "x.bin")) << "no session";
    login(); // a new session after the quit
}

TEST_F(FtpClientTest, EventLoopTurnsDuringATransfer)
{
    FtpServer::Options options;
    options.mode = FtpServer::Mode::slow;
    options.value = 64 * 1024;
    start(options);
    login();
    int ticks = 0;
    QTimer timer;
    // The timer fires every 10 ms, and it can only do so if the event loop turns while the
    // transfer runs.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const auto data = random_bytes(192 * 1024, 8);
    const uint32_t start_ms = now();
    ASSERT_TRUE(client_.put(local_file("f.bin", data), "f.bin"));
    EXPECT_LT(now() - start_ms, 500u) << "put only starts the transfer";
    ASSERT_TRUE(wait_put(30000));
    const uint32_t took = now() - start_ms;
    EXPECT_GE(took, 1000u) << "the server's pace makes the transfer last; " << client_.last_error();
    // At least a quarter of the ticks a 10 ms period would give: a 2000 ms transfer must see 50 or
    // more.
    EXPECT_GE(ticks, int(took / 10 / 4)) << "the timer kept firing during the transfer";
    EXPECT_EQ(read_file(server_->root() + "/f.bin"), data);
}

// Only the close is timed: the log-in before it may be slow on a loaded machine.
TEST_F(FtpClientTest, ClosingTheClientDuringAStalledTransferIsBounded)
{
    FtpServer::Options options;
    options.mode = FtpServer::Mode::stall_data;
    // With value 0 the server reads no data at all, and the 60 s read time-out means only closing
    // the client can end the transfer.
    options.value = 0;
    start(options);
    uint32_t close_ms = 0;
    {
        FtpClient client;
        client.set_host("127.0.0.1");
        client.set_port(server_->port());
        client.set_user_name("Corvantix");
        client.set_password("quor");
        client.set_read_timeout_ms(60000);
        ASSERT_TRUE(client.connect_login(5000));
        ASSERT_TRUE(platform::wait_until([&] { return client.state() == FtpState::logged_in; }, 10000));
        ASSERT_TRUE(client.put(local_file("big.bin", random_bytes(8 * 1024 * 1024, 9)), "big.bin"));
        platform::pause_with_events(300);
        // The time is read just before the block ends, so close_ms covers the client's
        // destruction.
        close_ms = now();
    }
    close_ms = now() - close_ms;
    // Far below the transfer's 60 s read time-out; the close itself waits at most a second for the session's end.
    EXPECT_LT(close_ms, 5000u);
}

} // namespace
