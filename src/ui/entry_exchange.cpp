/*
 * Shows an entry dialog and waits in the platform loop until it is accepted with an entry that
 * passes its check, cancelled, or deleted. If another operation already holds the guard, the
 * dialog is never shown and busy comes back.
 */
#include "ui/entry_exchange.h"

#include "platform/event_wait.h"

#include <QDialog>
#include <QPointer>

namespace qdeck {

namespace {
constexpr uint32_t kWaitSlice = 60000; // the operator may take as long as needed
}

ExchangeResult run_entry_exchange(QDialog& dialog, OperationGuard& guard, const EntryCheck& check)
{
    const OperationGuard::Scope scope = guard.begin();
    if (!scope)
        return ExchangeResult::busy;
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // Goes null if the dialog is deleted during the wait, which ends the loop and keeps the dialog
    // from being touched afterwards.
    QPointer<QDialog> alive(&dialog);
    int answer = 0; // 0 waiting, 1 accepted, -1 cancelled
    const auto connection =
        QObject::connect(&dialog, &QDialog::finished, [&answer](int r) { answer = r == QDialog::Accepted ? 1 : -1; });
    ExchangeResult result = ExchangeResult::cancelled;
    for (;;) {
        // Reset before each showing, so after a failed check the loop waits for a new finished
        // signal.
        answer = 0;
        dialog.show();
        while (answer == 0 && alive)
            platform::wait_until([&] { return answer != 0 || !alive; }, kWaitSlice);
        if (!alive || answer < 0)
            break;
        // With no check, an accepted dialog is taken at once.
        if (const auto problem = check ? check() : std::nullopt) {
            platform::prompts().message_box(*problem);
            continue;
        }
        result = ExchangeResult::accepted;
        break;
    }
    if (alive) {
        QObject::disconnect(connection);
        dialog.hide();
    }
    return result;
}

} // namespace qdeck
