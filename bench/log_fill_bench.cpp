// The Logs page's memo filled with a 20 MB device log: the whole file shown a
// piece at a time from the event loop, against setting it in one go, and
// against the newest 1 MiB alone as the page once showed. For each: the time
// until all is shown, the CPU the process spent, and the longest the event
// loop was held (what a click or a repaint waits at worst), the pieces also
// with word wrap on. Best of three runs.
#include "support/temp_data_folder.h"
#include "ui/pages/log_fill.h"
#include "process_cost.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using steady = std::chrono::steady_clock;

constexpr size_t kLogBytes = 20u << 20;
constexpr size_t kTailBytes = 1u << 20;

std::string device_log()
{
    std::string text;
    text.reserve(kLogBytes + 200);
    for (unsigned i = 0; text.size() < kLogBytes; ++i)
        text += "07/14/2026 10:" + std::to_string(10 + i % 50) + ":" + std::to_string(10 + i % 49) +
                " EDT  EAS Alert Received on Radio 1: Required Weekly Test from NWS, record " + std::to_string(i) +
                "\r\n";
    return text;
}

struct Figures {
    double shown_s = 1e9, cpu_s = 1e9, held_ms = 1e9;
    void keep_best(const Figures& f)
    {
        shown_s = std::min(shown_s, f.shown_s);
        cpu_s = std::min(cpu_s, f.cpu_s);
        held_ms = std::min(held_ms, f.held_ms);
    }
};

// Runs `start`, then the event loop until `done`; a timer that fires at every
// turn of the loop measures the longest turn.
Figures measure(const std::function<void()>& start, const std::function<bool()>& done)
{
    Figures f;
    double longest = 0;
    auto last = steady::now();
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const auto now = steady::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    const double cpu0 = benchsupport::process_cpu_seconds();
    const auto t0 = steady::now();
    last = t0;
    beat.start();
    start();
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::processEvents(QEventLoop::AllEvents); // the repaint of the last piece
    const auto now = steady::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    f.shown_s = std::chrono::duration<double>(now - t0).count();
    f.cpu_s = benchsupport::process_cpu_seconds() - cpu0;
    f.held_ms = longest;
    return f;
}

void report(const char* what, const Figures& f)
{
    std::printf("%-34s shown in %6.2f s   CPU %6.2f s   loop held at most %8.1f ms\n", what, f.shown_s, f.cpu_s,
                f.held_ms);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testsupport::TempDataFolder home;
    const std::string file = home.file("site.log");
    const std::string text = device_log();
    std::ofstream(file, std::ios::binary) << text;
    const QString whole = QString::fromLatin1(text.data(), qsizetype(text.size()));
    const std::string tail_bytes = text.substr(text.find('\n', text.size() - kTailBytes) + 1);
    const QString tail = QString::fromLatin1(tail_bytes.data(), qsizetype(tail_bytes.size()));
    std::printf("device log of %zu bytes, %zu-byte pieces\n", text.size(), size_t(qdeck::LogFill::kPieceBytes));

    Figures pieces, wrapped, at_once, newest;
    for (int run = 0; run < 3; ++run) {
        QPlainTextEdit memo;
        memo.setReadOnly(true);
        memo.resize(940, 400);
        memo.show();
        qdeck::LogFill fill(memo);
        wrapped.keep_best(measure([&] { fill.start(file); }, [&] { return !fill.filling(); }));
        memo.setLineWrapMode(QPlainTextEdit::NoWrap);
        pieces.keep_best(measure([&] { fill.start(file); }, [&] { return !fill.filling(); }));
        bool set = false;
        newest.keep_best(measure([&] { memo.setPlainText(tail), set = true; }, [&] { return set; }));
        set = false;
        at_once.keep_best(measure([&] { memo.setPlainText(whole), set = true; }, [&] { return set; }));
    }
    report("whole file, in pieces", pieces);
    report("whole file, in pieces, word wrap", wrapped);
    report("whole file, in one go", at_once);
    report("newest 1 MiB only, in one go", newest);
    return 0;
}
