/*
 * Builds the encoder panel's event list from the event table rows kEncodeFirstEvent through
 * kEncodeLastEvent, one "code - name" item per row in table order.
 */
#include "ui/encode_events.h"

#include "config/eas_config.h"
#include "ui/bind/widget_helpers.h"

namespace qdeck {

QStringList encode_event_items()
{
    // The encoder's range must end before the first local-access row of the table, or the build
    // fails.
    static_assert(kEncodeLastEvent < eas_config::kFirstLocalAccess);
    QStringList items;
    for (int i = kEncodeFirstEvent; i <= kEncodeLastEvent; ++i) {
        const tEventDefault& e = eas_config::EventDefaults[size_t(i)];
        items << binding::latin1(e.code) + " - " + binding::latin1(e.name);
    }
    return items;
}

} // namespace qdeck
