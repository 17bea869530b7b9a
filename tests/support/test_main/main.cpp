// The main of every test program: the application object goes before main
// returns, never in static destruction.
#include "support/qt_app.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testsupport::end_qt_app();
    return result;
}
