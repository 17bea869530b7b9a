/*
 * Inline helpers create the named widgets of the IP-device panels, set their limits and
 * validators, and convert addresses between the 32-bit form and dotted text. Panels create edits
 * with text_edit and address_edit and read them back with read_address and text_of, so the Latin-1
 * conversion is the same in both directions.
 */
#pragma once
// The widget helpers the panels of the IP-device entry dialog share.

#include "config/list_rules.h"
#include "ui/bind/widget_helpers.h"
#include "util/quor_utils_text.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace ipdev_gui {

inline constexpr int kAddressLength = 16;
inline constexpr int kNameLength = 31;

inline QSpinBox* spin(QWidget* parent, const char* name, int min, int max, int initial)
{
    auto* s = binding::make<QSpinBox>(parent, name);
    // The range is set before the value; QSpinBox's default range of 0..99 would otherwise clamp
    // an initial 4098 to 99.
    s->setRange(min, max);
    s->setValue(initial);
    return s;
}

// Device-bound texts keep to the characters 32..126.
inline QLineEdit* text_edit(QWidget* parent, const char* name, int length)
{
    auto* e = binding::make<QLineEdit>(parent, name);
    e->setMaxLength(length);
    // The class runs from space to tilde. The validator is parented to the edit.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[ -~]*")), e));
    return e;
}

inline QLineEdit* address_edit(QWidget* parent, const char* name)
{
    auto* e = binding::make<QLineEdit>(parent, name);
    e->setMaxLength(kAddressLength);
    // Only digits and dots are accepted; whether the text forms an address is left to
    // ip_from_text.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), e));
    return e;
}

// Empty for 0 and 255.255.255.255.
inline void show_address(QLineEdit& e, uint32_t address)
{
    e.setText(list_rules::valid_address(address) ? binding::latin1(QuorUtils::ip_to_text(address)) : QString());
}

inline uint32_t read_address(const QLineEdit& e) { return QuorUtils::ip_from_text(binding::to_latin1(e.text())); }

inline std::string text_of(const QLineEdit& e) { return binding::to_latin1(e.text()); }

} // namespace ipdev_gui
