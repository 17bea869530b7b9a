/*
 * Keeps at most one pending value for each progress bar and applies it when the event loop of the
 * bar's thread is about to block or wakes. Without a dispatcher, one queued call is posted
 * instead. The object is a child of the bar, so of() finds it again and it is deleted with the
 * bar.
 */
#include "ui/dialogs/deferred_bar_value.h"

#include <QAbstractEventDispatcher>
#include <QProgressBar>

namespace qdeck {

DeferredBarValue::DeferredBarValue(QProgressBar& bar) : QObject(&bar), bar_(bar)
{
    // The event loop's own turn takes the value: no call is posted (and no
    // wake-up written) for each step.
    turns_ = QAbstractEventDispatcher::instance(bar.thread());
    // When the thread has no dispatcher yet, set falls back to posting a queued call.
    if (turns_) {
        connect(turns_, &QAbstractEventDispatcher::aboutToBlock, this, &DeferredBarValue::apply_now);
        connect(turns_, &QAbstractEventDispatcher::awake, this, &DeferredBarValue::apply_now);
    }
}

DeferredBarValue& DeferredBarValue::of(QProgressBar& bar)
{
    // Only direct children are searched, so the object of a nested bar is not reused.
    if (auto* value = bar.findChild<DeferredBarValue*>(QString(), Qt::FindDirectChildrenOnly))
        return *value;
    return *new DeferredBarValue(bar);
}

void DeferredBarValue::set(int value)
{
    // Only the first value since the last apply posts a call; later ones overwrite it. For
    // example, set(10) then set(20) before the loop turns posts one call, and the bar shows 20.
    const bool queued = pending_.has_value();
    pending_ = value;
    if (!queued && !turns_)
        QMetaObject::invokeMethod(this, &DeferredBarValue::apply_now, Qt::QueuedConnection);
}

void DeferredBarValue::apply_now()
{
    if (!pending_)
        return;
    const int value = *pending_;
    // pending_ is cleared before setValue, so a value set while setValue runs stays pending.
    pending_.reset();
    bar_.setValue(value);
}

} // namespace qdeck
