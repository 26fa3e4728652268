/*
 * Holds one process-wide pointer to the installed hooks, falling back to a static default.
 * HandleException rethrows the active exception to route it to that display.
 */
#include <quorvel/framework/Application.h>

#include <cstdio>

#include <quorvel/framework/Exception.h>

namespace quorvel {

namespace {
TApplicationHooks defaultHooks;
TApplicationHooks* current = &defaultHooks;
}  // namespace

void TApplicationHooks::ShowException(const std::exception& e) {
  std::string title = Title();
  std::fprintf(stderr, "%s%s%s\n", title.c_str(), title.empty() ? "" : ": ", e.what());
}

void TApplicationHooks::ShowErrorDialog(const std::exception& e, const std::string& headline) {
  std::fprintf(stderr, "%s\n%s\n", headline.c_str(), e.what());
}

TApplicationHooks& Application() { return *current; }

void SetApplication(TApplicationHooks* hooks) { current = hooks ? hooks : &defaultHooks; }

void HandleException(TComponent*) {
  try {
    // Outside a catch block this calls std::terminate. Anything not derived from std::exception
    // leaves the function.
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    Application().ShowException(e);
  }
}

}  // namespace quorvel
