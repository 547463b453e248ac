/*
 * Counts SIGINT presses in a handler that a watch installs and its destructor restores. Once the
 * count reaches the allowed number, the handler puts back the default action, so the next press
 * ends the program.
 */
#include "cli/interrupts.h"

#include <csignal>

namespace sectorium::cli {

namespace {

volatile std::sig_atomic_t counted = 0;
volatile std::sig_atomic_t allowed = 1;

void SetHandler(void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, previous);
}

void OnInterrupt(int) {
  counted = counted + 1;
  if (counted >= allowed) SetHandler(SIG_DFL, nullptr);
}

}  // namespace

InterruptWatch::InterruptWatch(int presses) {
  counted = 0;
  allowed = presses;
  SetHandler(OnInterrupt, &previous_);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previous_, nullptr); }

int InterruptWatch::presses() const { return counted; }

}  // namespace sectorium::cli
