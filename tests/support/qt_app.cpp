#include "support/qt_app.h"

#include <QApplication>
#include <cstdlib>

namespace testsupport {

namespace {
// A plain pointer, so that static destruction never ends the application: main does.
QApplication* made = nullptr;
} // namespace

QApplication& qt_app()
{
    static int argc = 1;
    static char name[] = "quordeck-tests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    made = new QApplication(argc, argv);
    return *made;
}

void end_qt_app()
{
    delete made;
    made = nullptr;
}

} // namespace testsupport
