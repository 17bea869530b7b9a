// The main of the Google Benchmark programs: every run reaches the chosen
// reporter at the end, and the application object goes before main returns,
// never in static destruction.
#include "bench_main.h"
#include "support/qt_app.h"

int main(int argc, char** argv)
{
    const int status = benchsupport::run_benchmarks(argc, argv);
    testsupport::end_qt_app();
    return status;
}
