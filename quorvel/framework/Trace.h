#pragma once
// Every library operation announces "Class.Operation" here. Empty by default; with the
// environment variable SELVAR_TRACE set, the names go to standard error.
#include <functional>

namespace quorvel {

using TTraceHook = std::function<void(const char* operation)>;

// Replaces the hook (an empty function turns tracing off); returns the previous one.
TTraceHook SetTraceHook(TTraceHook hook);

namespace detail {
extern TTraceHook traceHook;
}

inline void Trace(const char* operation) {
  if (detail::traceHook) detail::traceHook(operation);
}

}  // namespace quorvel
