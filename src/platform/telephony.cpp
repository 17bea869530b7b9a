/*
 * Picks the telephony layer from the modem list. The list's problems go to the Qt warning log, and
 * when no lines are listed the null layer is used.
 */
#include "platform/telephony.h"

#include "platform/modem_list.h"
#include "platform/telephony_at.h"
#include "platform/telephony_null.h"

#include <QtDebug>

namespace platform::tapi {

std::unique_ptr<Telephony> make_telephony()
{
    ModemList list = read_modem_list();
    for (const std::string& problem : list.problems)
        qWarning("%s", problem.c_str());
    if (list.lines.empty())
        return std::make_unique<NullTelephony>();
    return std::make_unique<AtModemTelephony>(std::move(list.lines));
}

} // namespace platform::tapi
