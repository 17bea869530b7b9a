// The reply parser against what a hostile device may send in one read: frame
// marks, random bytes, headers with bad payloads. Each input is parsed in one
// call; the fitted complexity (and the steady ns per byte) shows the time is
// linear in the input's size.
#include "link/coms.h"
#include "support/hostile_replies.h"

#include <benchmark/benchmark.h>

namespace {

template <std::vector<uint8_t> (*make)(size_t)>
void BM_Parse(benchmark::State& state)
{
    const coms::Bytes input = make(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        coms::Bytes buffer = input;
        coms::ReplyParser parser;
        state.ResumeTiming();
        benchmark::DoNotOptimize(coms::parse_reply_frame(buffer, parser));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

std::vector<uint8_t> random_input(size_t n) { return testsupport::random_bytes(n); }

BENCHMARK(BM_Parse<testsupport::frame_marks>)->Name("marks")->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity();
BENCHMARK(BM_Parse<random_input>)->Name("random")->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity();
BENCHMARK(BM_Parse<testsupport::headers_with_bad_payloads>)
    ->Name("bad_payloads")
    ->RangeMultiplier(4)
    ->Range(64 << 10, 4 << 20)
    ->Complexity();

} // namespace
