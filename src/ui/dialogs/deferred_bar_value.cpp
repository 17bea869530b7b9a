#include "ui/dialogs/deferred_bar_value.h"

#include <QProgressBar>

namespace qdeck {

DeferredBarValue::DeferredBarValue(QProgressBar& bar) : QObject(&bar), bar_(bar) {}

DeferredBarValue& DeferredBarValue::of(QProgressBar& bar)
{
    if (auto* value = bar.findChild<DeferredBarValue*>(QString(), Qt::FindDirectChildrenOnly))
        return *value;
    return *new DeferredBarValue(bar);
}

void DeferredBarValue::set(int value)
{
    const bool queued = pending_.has_value();
    pending_ = value;
    if (!queued)
        QMetaObject::invokeMethod(this, &DeferredBarValue::apply_now, Qt::QueuedConnection);
}

void DeferredBarValue::apply_now()
{
    if (!pending_)
        return;
    const int value = *pending_;
    pending_.reset();
    bar_.setValue(value);
}

} // namespace qdeck
