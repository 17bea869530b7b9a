/*
 * Checks named address edits before anything is sent. The first edit marked invalid stops the send
 * and is reported by its form label and by the caption of the tab page that holds it.
 */
#include "ui/address_fields.h"

#include "platform/prompts.h"
#include "ui/bind/field_binding.h"
#include "ui/bind/widget_helpers.h"
#include "ui/pages/page.h"

#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>

namespace qdeck {

namespace {

// The caption of the field's form row, without its accelerator mark.
QString field_caption(const QWidget& window, QWidget& field)
{
    // Any form under the window may hold the field's label, and '&' marks are removed. A field
    // with no QLabel falls back to its object name.
    for (const QFormLayout* form : window.findChildren<QFormLayout*>())
        if (const auto* label = qobject_cast<const QLabel*>(form->labelForField(&field)))
            return label->text().remove(QLatin1Char('&'));
    return field.objectName();
}

// The caption of the tab that holds the field.
QString page_caption(const QWidget& window, const QWidget& field)
{
    const auto* tabs = window.findChild<const QTabWidget*>(QStringLiteral("pgcMain"));
    // Walks up from the field to its enclosing Page and uses that page's tab text. The result is
    // empty when there is no pgcMain tab widget or no Page ancestor.
    for (const QWidget* w = &field; w && tabs; w = w->parentWidget())
        if (qobject_cast<const Page*>(w))
            return tabs->tabText(tabs->indexOf(w));
    return {};
}

} // namespace

bool addresses_sendable(const QWidget& window, std::span<const char* const> names)
{
    for (const char* name : names) {
        QWidget* field = window.findChild<QWidget*>(QString::fromLatin1(name));
        // Names with no widget, and edits not shown as invalid, are passed over, so an empty list
        // is sendable.
        if (!field || !binding::shows_invalid(*field))
            continue;
        const QString text = QStringLiteral("The \"%1\" field on the %2 page does not hold a valid IP address.\n\n"
                                            "Correct it and try again; nothing was sent to the Encoder/Decoder.")
                                 .arg(field_caption(window, *field), page_caption(window, *field));
        platform::inform(kInvalidAddressTitle, binding::to_latin1(text));
        return false;
    }
    return true;
}

} // namespace qdeck
