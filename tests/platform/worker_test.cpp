/*
 * Checks when Worker takes, orders and refuses jobs. Jobs run on its threads and their
 * continuations on the loop, which the test drives with RunLoopUntil, so the counters and lists
 * that continuations change need no lock. Most tests hold the threads at a Gate, wait until the
 * jobs have arrived there, fill the queue, open the gate and then look at the order of the
 * continuations.
 */
#include "platform/worker.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace jade {
namespace {

using test::Gate;
using test::RunLoopUntil;

TEST(WorkerThreadCount, ASettingOrTheCpusTheLoopLeavesFree) {
  // A positive setting is taken as it is. Zero or less means one thread fewer than the CPUs but at
  // least 2: 8 CPUs give 7 and 4 give 3, while 2, 1 and an unknown count of 0 give 2.
  struct Case {
    int setting;
    unsigned cpus;
    int threads;
  } cases[] = {{3, 8, 3}, {1, 1, 1}, {0, 8, 7}, {0, 2, 2}, {0, 1, 2}, {0, 0, 2}, {-2, 4, 3}};
  for (const auto& c : cases) EXPECT_EQ(WorkerThreadCount(c.setting, c.cpus), c.threads) << c.setting << " " << c.cpus;
}

TEST(Worker, RunsWorkOnAsManyThreadsAsItHas) {
  EventLoop loop;
  Worker worker(loop, 3);
  // Declared after the worker, so it goes first: when an ASSERT leaves the test early, the gate
  // opens before the worker is destroyed and no job is still held there.
  Gate gate;
  int done = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(worker.TryRun("k" + std::to_string(i), gate.Work(), [&] { ++done; }));
  EXPECT_TRUE(gate.AwaitArrivals(3));  // all three at once: none waits for another
  gate.Open();
  EXPECT_TRUE(RunLoopUntil(loop, [&] { return done == 3; }));
}

TEST(Worker, BoundsTheWaitingWorkAndEachKeysShare) {
  EventLoop loop;
  Worker worker(loop, 1);
  worker.SetLimits({.waiting = 3, .per_key = 2});
  Gate gate;
  int done = 0;
  auto then = [&] { ++done; };
  ASSERT_TRUE(worker.TryRun("a", gate.Work(), then));  // running
  // Until the job has arrived at the gate it may still be in the queue, and the counts below would
  // be off by one.
  ASSERT_TRUE(gate.AwaitArrivals(1));
  // The running job counts towards a's share of 2, so this is the last one a may add, but it takes
  // none of the 3 waiting places.
  EXPECT_TRUE(worker.TryRun("a", [] {}, then));   // waiting: 1
  EXPECT_FALSE(worker.TryRun("a", [] {}, then));  // a's share is full
  EXPECT_TRUE(worker.TryRun("b", [] {}, then));   // waiting: 2
  EXPECT_TRUE(worker.TryRun("c", [] {}, then));   // waiting: 3
  EXPECT_FALSE(worker.TryRun("d", [] {}, then));  // the queue is full
  gate.Open();
  ASSERT_TRUE(RunLoopUntil(loop, [&] { return done == 4; }));
  // Both of a's places are free only because the loop has run its continuations; the end of the
  // jobs alone would not do.
  EXPECT_TRUE(worker.TryRun("a", [] {}, then));  // shares end with the continuation
  EXPECT_TRUE(worker.TryRun("a", [] {}, then));
  EXPECT_TRUE(RunLoopUntil(loop, [&] { return done == 6; }));
}

TEST(Worker, ANewcomerWaitsForTheRunningJobsNotForAFloodsQueue) {
  EventLoop loop;
  Worker worker(loop, 1);
  worker.SetLimits({.waiting = 8, .per_key = 3});
  Gate gate;
  std::vector<std::string> order;
  auto then = [&](std::string who) { return [&order, who] { order.push_back(who); }; };
  ASSERT_TRUE(worker.TryRun("flood", gate.Work(), then("flood 1")));
  ASSERT_TRUE(gate.AwaitArrivals(1));
  ASSERT_TRUE(worker.TryRun("flood", [] {}, then("flood 2")));
  ASSERT_TRUE(worker.TryRun("flood", [] {}, then("flood 3")));
  ASSERT_TRUE(worker.TryRun("honest", [] {}, then("honest")));
  ASSERT_TRUE(worker.TryRun("other", [] {}, then("other")));
  gate.Open();
  ASSERT_TRUE(RunLoopUntil(loop, [&] { return order.size() == 5; }));
  // Both newcomers were queued after flood 2 and flood 3 and still overtake them, because flood
  // already had its turn. With a single thread the continuations come in the order in which the
  // jobs ran.
  EXPECT_EQ(order, (std::vector<std::string>{"flood 1", "honest", "other", "flood 2", "flood 3"}));
}

TEST(Worker, DeferrableWorkWaitsBehindPromptWorkAndHoldsAtMostHalfTheQueue) {
  EventLoop loop;
  Worker worker(loop, 1);
  worker.SetLimits({.waiting = 6, .per_key = 3});
  Gate gate;
  std::vector<std::string> order;
  auto then = [&](std::string who) { return [&order, who] { order.push_back(who); }; };
  auto deferrable = Worker::Lane::kDeferrable;
  ASSERT_TRUE(worker.TryRun("new1", gate.Work(), then("new1 a"), deferrable));  // running
  ASSERT_TRUE(gate.AwaitArrivals(1));
  // The running job holds none of the lane's 3 waiting places, so this one and the next two still
  // fit.
  ASSERT_TRUE(worker.TryRun("new1", [] {}, then("new1 b"), deferrable));
  ASSERT_TRUE(worker.TryRun("new2", [] {}, then("new2 a"), deferrable));
  ASSERT_TRUE(worker.TryRun("new3", [] {}, then("new3 a"), deferrable));
  EXPECT_FALSE(worker.TryRun("new4", [] {}, [] {}, deferrable));  // the lane's half (3 of 6) is full
  ASSERT_TRUE(worker.TryRun("login1", [] {}, then("login1")));      // the other half is the logins'
  ASSERT_TRUE(worker.TryRun("login2", [] {}, then("login2")));
  gate.Open();
  ASSERT_TRUE(RunLoopUntil(loop, [&] { return order.size() == 6; }));
  // The logins go first though they were queued last. Within the deferrable lane new1 has had a
  // turn already, so its second job comes after new2 and new3.
  EXPECT_EQ(order, (std::vector<std::string>{"new1 a", "login1", "login2", "new2 a", "new3 a", "new1 b"}));
  EXPECT_TRUE(worker.TryRun("new4", [] {}, then("new4 a"), deferrable));  // the lane's places come back
  EXPECT_TRUE(RunLoopUntil(loop, [&] { return order.size() == 7; }));
}

TEST(Worker, DeferrableWorkLeavesAThreadForPromptWork) {
  EventLoop loop;
  Worker worker(loop, 2);
  Gate registrations, login;
  int done = 0;
  auto then = [&] { ++done; };
  ASSERT_TRUE(worker.TryRun("new1", registrations.Work(), then, Worker::Lane::kDeferrable));
  ASSERT_TRUE(worker.TryRun("new2", registrations.Work(), then, Worker::Lane::kDeferrable));
  // One arrival is all there can be: with two threads the second registration has to wait, and
  // asking for 2 would run into the timeout.
  ASSERT_TRUE(registrations.AwaitArrivals(1));
  ASSERT_TRUE(worker.TryRun("login", login.Work(), then));
  // Both threads would be held at the registrations' gate had the second one started.
  EXPECT_TRUE(login.AwaitArrivals(1));
  login.Open();
  registrations.Open();
  EXPECT_TRUE(RunLoopUntil(loop, [&] { return done == 3; }));
}

TEST(Worker, InlineWorkStillKeepsEachKeysShareUntilTheLoopRuns) {
  EventLoop loop;
  Worker worker(loop, 1, true);
  worker.SetLimits({.waiting = 1, .per_key = 1});
  int done = 0;
  EXPECT_TRUE(worker.TryRun("a", [] {}, [&] { ++done; }));
  // Inline work has already run inside the first TryRun, but its continuation still waits for the
  // loop and keeps a's only place.
  EXPECT_FALSE(worker.TryRun("a", [] {}, [&] { ++done; }));
  EXPECT_TRUE(RunLoopUntil(loop, [&] { return done == 1; }));
  EXPECT_TRUE(worker.TryRun("a", [] {}, [&] { ++done; }));
}

}  // namespace
}  // namespace jade
