/*
 * Applies the weekly test window's rule after one control changes. Mode 0 resets the window to its
 * widest, a day item moved past the other pulls the other along, and the hours stay kRwtHourGap
 * apart, with the other box moving within its limits.
 */
#include "ui/pages/rwt_window.h"

#include <algorithm>

namespace qdeck {

RwtWindow apply_rwt_rule(RwtWindow w, RwtSender sender)
{
    switch (sender) {
    case RwtSender::mode:
        if (w.mode == 0) {
            w.first_day = 0; // Sunday
            w.last_day = 4;  // Saturday
            w.first_hour = kRwtFirstHourMin;
            w.last_hour = kRwtLastHourMax;
        }
        break;
    case RwtSender::first_day:
        if (w.first_day > w.last_day)
            w.last_day = w.first_day;
        break;
    case RwtSender::last_day:
        if (w.first_day > w.last_day)
            w.first_day = w.last_day;
        break;
    case RwtSender::first_hour:
        if (w.first_hour + kRwtHourGap > w.last_hour)
            w.last_hour = std::min(w.first_hour + kRwtHourGap, kRwtLastHourMax);
        break;
    case RwtSender::last_hour:
        if (w.first_hour + kRwtHourGap > w.last_hour)
            w.first_hour = std::max(w.last_hour - kRwtHourGap, kRwtFirstHourMin);
        break;
    }
    return w;
}

} // namespace qdeck
