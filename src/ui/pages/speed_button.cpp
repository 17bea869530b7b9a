/*
 * Creates checkable, text-only tool buttons and sets a button's caption colour and boldness from
 * its checked state: one colour and weight while down, another while up. The styling reads the
 * state at call time, so it must be applied again after each change of state.
 */
#include "ui/pages/speed_button.h"

#include <QApplication>
#include <QPalette>
#include <QToolButton>

namespace qdeck {

QToolButton* make_speed_button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A minimum width of 90 leaves room for the caption once it changes.
    b->setMinimumWidth(90);
    return b;
}

void style_speed_button(QAbstractButton& button, const QColor& down, const QColor& up, bool bold_down, bool bold_up)
{
    // The checked state decides both the colour and the weight below.
    const bool is_down = button.isChecked();
    QPalette p = button.palette();
    p.setColor(QPalette::ButtonText, is_down ? down : up);
    button.setPalette(p);
    QFont f = button.font();
    f.setBold(is_down ? bold_down : bold_up);
    button.setFont(f);
}

void style_audio_toggle(QAbstractButton& button)
{
    style_speed_button(button, Qt::blue, QApplication::palette().color(QPalette::WindowText), true, false);
}

} // namespace qdeck
