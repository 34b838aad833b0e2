#include "host/interrupt_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace micropinch {

namespace {

volatile sig_atomic_t g_arrived[NSIG];

void Count(int sig) {
  g_arrived[sig] = g_arrived[sig] + 1;
}

// While the signals are deferred, one that comes waits; it arrives, once, when they are
// no longer deferred, as if it had come then.
TEST(DeferredSignals, ASignalWaitsUntilTheEndAndThenArrives) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction counting {
    }, previous{};
    counting.sa_handler = Count;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(sigaction(sig, &counting, &previous), 0);
    g_arrived[sig] = 0;
    {
      const DeferredSignals deferred;
      ::raise(sig);
      ::raise(sig);
      EXPECT_EQ(g_arrived[sig], 0) << sig;
    }
    EXPECT_EQ(g_arrived[sig], 1) << sig;
    ::raise(sig);
    EXPECT_EQ(g_arrived[sig], 2) << sig;  // not deferred any more
    sigaction(sig, &previous, nullptr);
  }
}

}  // namespace

}  // namespace micropinch
