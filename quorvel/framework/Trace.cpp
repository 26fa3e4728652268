/*
 * Holds the process-wide trace hook, set once at static initialization and swappable through
 * SetTraceHook.
 */
#include <quorvel/framework/Trace.h>

#include <cstdio>
#include <cstdlib>

namespace quorvel {

namespace detail {
TTraceHook traceHook = [] {
  const char* on = std::getenv("SELVAR_TRACE");
  // Unset, empty or exactly "0" yields an empty hook, so tracing stays off.
  if (!on || !*on || (on[0] == '0' && !on[1])) return TTraceHook();
  return TTraceHook([](const char* operation) { std::fprintf(stderr, "trace: %s\n", operation); });
}();
}  // namespace detail

TTraceHook SetTraceHook(TTraceHook hook) {
  TTraceHook previous = std::move(detail::traceHook);
  detail::traceHook = std::move(hook);
  return previous;
}

}  // namespace quorvel
