#pragma once
// Small helpers of every widget file: named widget creation and the Latin-1
// conversions between record texts and Qt strings.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

namespace binding {

// A widget with its object name and, when given and the widget has one, its text.
template <class W>
W* make(QWidget* parent, const char* name, const QString& text = {})
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    if constexpr (requires { w->setText(text); })
        if (!text.isEmpty())
            w->setText(text);
    return w;
}

// Record texts are 8-bit characters.
inline QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

inline std::string to_latin1(const QString& s)
{
    const QByteArray bytes = s.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace binding
