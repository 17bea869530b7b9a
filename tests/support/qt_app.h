#pragma once
// One QApplication for a test executable (offscreen), made on first use.

class QApplication;

namespace testsupport {
QApplication& qt_app();
}
