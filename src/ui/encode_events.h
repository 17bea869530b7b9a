#pragma once
// The events the encoder panel offers: the standard codes of the event table
// without the national activation and termination (EAN, EAT), rows 2 to 52.

#include <QStringList>

namespace qdeck {

inline constexpr int kEncodeFirstEvent = 2;
inline constexpr int kEncodeLastEvent = 52;
inline constexpr int kEncodeInitialItem = 1;

// "RMT - Required Monthly Test", ... in table order.
QStringList encode_event_items();

} // namespace qdeck
