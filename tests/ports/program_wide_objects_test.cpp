#include "ports/pk_packet.h"
#include "ports/pk_wnsock.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// A careless program: its application object is a static, made before the
// holders of the program-wide objects and so destroyed after them at exit.
[[noreturn]] void exit_with_a_static_application()
{
    static int argc = 1;
    static char name[] = "exit-order";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    PkWnsock::DeviceSocket().OpenConnection(256, 256);
    PkPacket::PacketManagers();
    std::exit(0);
}
} // namespace

// The application's post routines release the device socket and the packet
// managers, and must find them standing whenever static destruction runs them.
TEST(ProgramWideObjects, ReleasedByAnApplicationThatStaticDestructionEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, with no application yet
    EXPECT_EXIT(exit_with_a_static_application(), testing::ExitedWithCode(0), "");
}
