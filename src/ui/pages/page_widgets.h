#pragma once
// The pages' small widget helpers: a widget created with its object name (and
// its text, where it has one), and the Latin-1 conversions of record texts.

#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace binding {

inline QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

inline std::string to_latin1(const QString& s)
{
    const QByteArray bytes = s.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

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

} // namespace binding
