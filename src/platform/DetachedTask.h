#pragma once

// Starting a coroutine that nobody awaits. The task keeps itself alive until it finishes, and
// an exception that escapes it is reported instead of vanishing.

#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

namespace platform {

// `label` names the task in the report of an escaping exception.
void startDetached(QCoro::Task<void> task, std::string label);

// Where escaping exceptions are reported; the core library routes them to its log.
// The default writes to standard error.
void setDetachedTaskErrorHandler(std::function<void(const std::string&)> handler);

} // namespace platform
