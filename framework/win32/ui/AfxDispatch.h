// Shared by the window and dialog procedures: every way a message enters our
// objects from the system goes through AfxCallGuarded, because a C++
// exception must never unwind through the system's frames.
#pragma once

#include <new>

#include "AfxTypes.h"
#include "CException.h"

// True while a report of an exception that left a handler waits for the user.
bool AfxIsReporting();
// Shows e's report, with AfxIsReporting true until the user dismisses it.
void AfxReportFromDispatch(const CException& e);

// Runs call() and returns its result. A framework exception or an allocation
// failure that leaves it is reported, and fallback is returned instead.
template <class Result, class Call>
Result AfxCallGuarded(Call call, Result fallback) {
    try {
        return call();
    } catch (const CException& e) {
        AfxReportFromDispatch(e);
    } catch (const std::bad_alloc&) {
        AfxReportFromDispatch(CMemoryException());
    }
    return fallback;
}
