#include "support/qt_app.h"

#include <QApplication>
#include <cstdlib>

namespace testsupport {

QApplication& qt_app()
{
    static int argc = 1;
    static char name[] = "quordeck-tests";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

} // namespace testsupport
