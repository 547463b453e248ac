// Ctrl+C as a request to stop rather than the end of the program, for the verbs that stop at a
// safe point: a split after the current file, a transfer at its next event pass.
#pragma once

#include <signal.h>

#include <limits>

namespace sectorium::cli {

// While a watch lives, each Ctrl+C is counted, up to `presses` of them; the one after ends the
// program at once, as Ctrl+C usually does. One watch at a time.
class InterruptWatch {
 public:
  static constexpr int kEveryPress = std::numeric_limits<int>::max();

  explicit InterruptWatch(int presses);
  // Gives Ctrl+C back what it did before.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The presses counted since the watch began.
  int presses() const;

 private:
  struct sigaction previous_ {};
};

}  // namespace sectorium::cli
