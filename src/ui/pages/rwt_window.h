#pragma once
// The automatic weekly test window of the General page: which lists and boxes
// move when the operator changes one of them.

namespace qdeck {

struct RwtWindow {
    int mode;         // item of combo_auto_rwt_mode; 0 is "Disabled"
    int first_day;    // item of combo_rwt_min_day (Sunday .. Thursday)
    int last_day;     // item of combo_rwt_max_day (Tuesday .. Saturday)
    int first_hour;   // 0..20
    int last_hour;    // 3..23
};

enum class RwtSender { mode, first_day, last_day, first_hour, last_hour };

inline constexpr int kRwtFirstHourMin = 0, kRwtFirstHourMax = 20;
inline constexpr int kRwtLastHourMin = 3, kRwtLastHourMax = 23;
inline constexpr int kRwtHourGap = 3;

// The window after the sender changed: "Disabled" resets it; a day list
// ahead of the other pulls it along (by item, so the days stay two apart);
// hours stay three apart, the other box giving way.
RwtWindow apply_rwt_rule(RwtWindow w, RwtSender sender);

// The day and hour lists are used only while the mode is not "Disabled".
inline bool rwt_window_enabled(const RwtWindow& w) { return w.mode > 0; }

} // namespace qdeck
