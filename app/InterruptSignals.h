#pragma once
// SIGINT and SIGTERM of an unattended run. The first one is handed to a handler (which stops
// the run) on a thread of its own, and handed again every 100 ms for as long as the process
// lives, so that a statement that started just as the stop came is cancelled too. The second
// one ends the process at once with status 128 + the signal.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace selvar {

class TInterruptSignals {
 public:
  // Blocks both signals in this thread and in every thread started after it, and waits for
  // them on a thread of its own. Construct it before any other thread starts.
  TInterruptSignals();
  // Stops waiting; the signals stay blocked.
  ~TInterruptSignals();
  TInterruptSignals(const TInterruptSignals&) = delete;
  TInterruptSignals& operator=(const TInterruptSignals&) = delete;

  // What a signal does; null: nothing beyond noting it. Called on the waiting thread.
  void SetHandler(std::function<void(int signal)> handler);
  // The first signal that came; 0 when none did.
  int Signal() const { return signal_.load(); }

 private:
  void Wait(std::stop_token stop);

  std::atomic<int> signal_{0};
  std::mutex mutex_;
  std::function<void(int)> handler_;
  std::jthread thread_;
};

}  // namespace selvar
