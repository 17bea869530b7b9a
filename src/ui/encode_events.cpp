#include "ui/encode_events.h"

#include "config/eas_config.h"

namespace qdeck {

QStringList encode_event_items()
{
    static_assert(kEncodeLastEvent < eas_config::kFirstLocalAccess);
    QStringList items;
    for (int i = kEncodeFirstEvent; i <= kEncodeLastEvent; ++i) {
        const tEventDefault& e = eas_config::EventDefaults[size_t(i)];
        items << QString::fromLatin1(e.code.data(), qsizetype(e.code.size())) + " - " +
                QString::fromLatin1(e.name.data(), qsizetype(e.name.size()));
    }
    return items;
}

} // namespace qdeck
