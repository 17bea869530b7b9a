#pragma once
// The exchange of an entry dialog: show it, wait in the event loop, check what
// was entered, and on a failed check show why and wait again. The dialog is
// modal to its parent (the main window); closing it or Escape cancels. It runs
// under the one-operation guard, so the window cannot close underneath it.

#include "platform/prompts.h"
#include "link/operation_guard.h"

#include <functional>
#include <optional>

class QDialog;

namespace qdeck {

enum class ExchangeResult { accepted, cancelled, busy };

// `check` returns the message to show when the entry cannot be taken.
using EntryCheck = std::function<std::optional<platform::MessageRequest>()>;

ExchangeResult run_entry_exchange(QDialog& dialog, OperationGuard& guard, const EntryCheck& check);

} // namespace qdeck
