// SPDX-License-Identifier: MIT
// A signal that interrupts a blocked read or write, for the tests of the
// retry after EINTR. POSIX only.
#ifndef VORDAX32_TESTS_SUPPORT_INTERRUPTING_H_
#define VORDAX32_TESTS_SUPPORT_INTERRUPTING_H_

#ifndef _WIN32
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace vordax32::testing {

// Interrupts the calling thread once, 50 ms on, with a signal whose handler
// does not ask for system calls to be restarted, so that a read or write on a
// pipe that blocks there returns early; 50 ms later runs `unblock` on the
// thread returned, which lets the call complete. Join the thread.
template <typename Unblock>
std::thread interrupt_then(Unblock unblock) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(SIGUSR1, &action, nullptr);
  const pthread_t blocked = ::pthread_self();
  return std::thread([blocked, unblock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::pthread_kill(blocked, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    unblock();
  });
}

}  // namespace vordax32::testing

#endif

#endif  // VORDAX32_TESTS_SUPPORT_INTERRUPTING_H_
