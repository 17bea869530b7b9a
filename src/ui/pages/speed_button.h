#pragma once
// Toggle buttons that stay down while the device plays, records or sounds a
// tone, and their styling by state.

#include <QColor>
#include <QString>

class QAbstractButton;
class QToolButton;
class QWidget;

namespace qdeck {

// A checkable button with its object name and caption.
QToolButton* make_speed_button(QWidget* parent, const char* name, const QString& caption);

// Sets the caption's colour and weight by the button's down state.
void style_speed_button(QAbstractButton& button, const QColor& down, const QColor& up, bool bold_down, bool bold_up);
// The audio toggles: blue and bold while down, the window's text colour and regular when up.
void style_audio_toggle(QAbstractButton& button);

// The caption a toggle shows while down.
inline constexpr const char* kStopCaption = "STOP";

} // namespace qdeck
