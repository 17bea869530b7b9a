// The main of the Google Benchmark programs: the application object goes
// before main returns, never in static destruction.
#include "support/qt_app.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testsupport::end_qt_app();
    return 0;
}
