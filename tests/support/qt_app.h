#pragma once
// One QApplication for a test program (offscreen), made on first use. The
// program's main ends it before returning, so the program-wide objects that
// its post routines release go while everything they touch still stands.

class QApplication;

namespace testsupport {
QApplication& qt_app();
// Ends the application qt_app() made, if it made one.
void end_qt_app();
} // namespace testsupport
