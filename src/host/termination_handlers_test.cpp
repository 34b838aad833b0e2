/*
 * Checks in what order TerminationHandlers runs its handlers and how removal changes that.
 * Handlers append their letter to one string, so its content after RunAll shows which ran, and
 * when.
 */
#include "host/termination_handlers.h"

#include <gtest/gtest.h>

#include <string>

namespace micropinch {

namespace {

struct HandlerLog {
  TerminationHandlers handlers;
  std::string order;
  TerminationHandlers::Id Add(char name) {
    // The handler holds the log's address, so a log must stay where it is once something is
    // installed.
    return handlers.Install([this, name] { order += name; });
  }
};

TEST(TerminationHandlers, RunMostRecentFirstAndOnlyOnce) {
  HandlerLog log;
  log.Add('a');
  log.Add('b');
  log.Add('c');
  log.handlers.RunAll();
  log.handlers.RunAll();
  EXPECT_EQ(log.order, "cba");
}

TEST(TerminationHandlers, RemovedHandlerDoesNotRun) {
  HandlerLog log;
  log.Add('a');
  auto b = log.Add('b');
  log.Add('c');
  log.handlers.Remove(b);
  EXPECT_FALSE(log.handlers.Installed(b));
  log.handlers.Remove(12345);  // unknown: ignored
  log.handlers.RunAll();
  EXPECT_EQ(log.order, "ca");
}

TEST(TerminationHandlers, HandlerRemovingAnOlderOneWhileRunning) {
  // Like the mouse's video-mode handler, which takes itself out of the chain on the way.
  HandlerLog log;
  auto a = log.Add('a');
  log.Add('b');
  // Newest, so it runs first, while a is still waiting; with a removed, only b follows.
  log.handlers.Install([&] {
    log.order += 'c';
    log.handlers.Remove(a);
  });
  log.handlers.RunAll();
  EXPECT_EQ(log.order, "cb");
}

TEST(TerminationHandlers, ReinstalledHandlerRunsInItsNewPlace) {
  HandlerLog log;
  auto a = log.Add('a');
  log.Add('b');
  log.handlers.Remove(a);
  // Now newer than b, so a runs before it; its old place would give "ba".
  log.Add('a');
  log.handlers.RunAll();
  EXPECT_EQ(log.order, "ab");
}

}  // namespace

}  // namespace micropinch
