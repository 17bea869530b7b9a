#include "link/receive_demand.h"

#include "ports/pk_except.h"
#include "ports/pk_port.h"

#include <QtDebug>
#include <algorithm>

namespace qdeck {

ReceiveDemand::ReceiveDemand(PkPort::TPkCustomComPort& port)
    : port_(port), before_(port.TriggerLength()), wanted_(before_)
{
}

ReceiveDemand::~ReceiveDemand() { set(before_); }

void ReceiveDemand::want(size_t bytes)
{
    set(uint16_t(std::clamp<size_t>(bytes, 1, kMostAtOnce)));
}

void ReceiveDemand::set(uint16_t length)
{
    if (length == wanted_)
        return;
    wanted_ = length;
    try {
        port_.SetTriggerLength(length);
    } catch (...) {
        // A port that has just gone needs no trigger; the exchange sees it closed.
        qWarning("setting the trigger length failed: %s", PkExcept::DescribeCurrentException().c_str());
    }
}

} // namespace qdeck
