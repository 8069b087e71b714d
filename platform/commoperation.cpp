/*
 * Passes a wait on an unfinished operation to its port, and does nothing once the port is gone.
 */
#include "commoperation.h"

#include "commport.h"

CommOperation::CommOperation(Kind k, std::weak_ptr<CommPort> p, OVERLAPPED* ov)
    : kind(k), port(std::move(p)), overlapped(ov)
{
}

void CommOperation::drive(DWORD timeoutMs, WinEvent* waitedEvent)
{
    if (std::shared_ptr<CommPort> owner = port.lock())
        owner->drive(*this, timeoutMs, waitedEvent);
}
