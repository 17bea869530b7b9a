// How late the program's waits end: a wait that turns the event loop with
// nothing else to do, for spans from half a second to thirty seconds, each
// started at a different point of a second (a timer that rounds its end does
// so by where the end falls). Prints the time beyond each span, min / median /
// max over the runs. A timed runner: arguments pick spans by their text
// ("0.5", "20"), and "-n N" sets the runs per span (3).
#include "platform/event_wait.h"
#include "support/second_fraction.h"
#include "timed_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

void run_span(uint32_t span_ms, int runs)
{
    std::vector<double> late_ms;
    for (int i = 0; i < runs; ++i) {
        testsupport::sleep_to_fraction(long(137 + 331 * i) % 1000);
        const auto start = steady::now();
        platform::pause_with_events(span_ms);
        const double took = std::chrono::duration<double, std::milli>(steady::now() - start).count();
        late_ms.push_back(took - span_ms);
    }
    std::sort(late_ms.begin(), late_ms.end());
    std::printf("wait %6.1f s   late by  min %8.3f ms  median %8.3f ms  max %8.3f ms   (%d runs)\n",
                span_ms / 1000.0, late_ms.front(), late_ms[late_ms.size() / 2], late_ms.back(), runs);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(argv[i]);
    }
    const benchsupport::TimedRunner runner(int(args.size()), args.data());
    const struct {
        const char* name;
        uint32_t ms;
    } spans[] = {{"0.5 s", 500}, {"1 s", 1000}, {"2 s", 2000}, {"3 s", 3000},
                 {"7 s", 7000},  {"20 s", 20000}, {"30 s", 30000}};
    for (const auto& s : spans)
        if (runner.chosen(s.name))
            run_span(s.ms, runs);
    return 0;
}
