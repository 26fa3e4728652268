/*
 * Blocks SIGINT and SIGTERM before the waiting thread starts, so that thread inherits the mask and
 * receives the signals through sigtimedwait, waking every 100 ms to check for a stop request. The
 * first signal stays in signal_ and is handed to the handler, under mutex_, on every turn after
 * it; a second signal exits at once.
 */
#include "app/InterruptSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace selvar {

namespace {
sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

TInterruptSignals::TInterruptSignals() {
  const sigset_t set = InterruptSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::jthread([this](std::stop_token stop) { Wait(stop); });
}

TInterruptSignals::~TInterruptSignals() {
  thread_.request_stop();
  thread_.join();
}

void TInterruptSignals::SetHandler(std::function<void(int)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void TInterruptSignals::Wait(std::stop_token stop) {
  const sigset_t set = InterruptSet();
  const timespec tick{0, 100'000'000};
  while (!stop.stop_requested()) {
    const int signal = sigtimedwait(&set, nullptr, &tick);
    // A timeout returns -1, so only a real signal is noted or counts as the second one.
    if (signal > 0 && signal_.load() != 0) std::_Exit(128 + signal);
    if (signal > 0) signal_ = signal;
    if (signal_.load() == 0) continue;
    std::lock_guard lock(mutex_);
    if (handler_) handler_(signal_.load());
  }
}

}  // namespace selvar
