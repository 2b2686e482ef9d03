// A kernel that dies or hangs: pending calls fail with the crash text, a fresh process takes
// over, and no handle number is ever issued twice.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

const json kBox = json::array({json::array({0, 0, 0}), json::array({10, 10, 10})});

// A marker file that `testSleep` creates once the kernel has begun the request.
std::filesystem::path busyMarker() {
  return std::filesystem::temp_directory_path() /
         ("quarvel-kernel-busy-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Waits until the kernel is inside the request that creates `marker` (true), at most a minute.
bool waitUntilBusy(const std::filesystem::path& marker) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(marker)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::filesystem::remove(marker);
  return true;
}

TEST(KernelCrash, SigkillMidRequestFailsPendingCallsAndRestartsWithFreshHandles) {
  KernelHarness kernel;
  kernel.waitReady();
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  ASSERT_EQ(kernel.ok("box", kBox), "k2");
  const auto marker = busyMarker();
  std::filesystem::remove(marker);
  const int slow = kernel.post("testSleep", json::array({60000, marker.string()}));
  const int queued = kernel.post("box", kBox);
  ASSERT_TRUE(waitUntilBusy(marker)) << "the kernel never began the slow request";
  const pid_t first = kernel.client().pid();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  const json crashed = kernel.await(slow).message;
  EXPECT_EQ(crashed, (json{{"id", slow}, {"ok", false}, {"error", "Geometriekern abgestürzt."}}));
  EXPECT_EQ(kernel.await(queued).message["error"], "Geometriekern abgestürzt.");
  EXPECT_EQ(kernel.waitReady()["result"], "bereit");
  EXPECT_EQ(kernel.restarts(), 1);
  EXPECT_EQ(kernel.lastRestartCounter(), 2u);
  EXPECT_NE(kernel.client().pid(), first);
  // The dead kernel's shapes are gone; new handles continue after the highest issued.
  EXPECT_EQ(kernel.error("info", json::array({"k1"})), "Körper k1 ist nicht (mehr) geladen.");
  EXPECT_EQ(kernel.ok("box", kBox), "k3");
}

TEST(KernelCrash, AbortAndCaughtSegfaultBothLeadToAFreshKernel) {
  KernelHarness kernel;
  kernel.waitReady();
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  EXPECT_EQ(kernel.error("testCrash", json::array({"abort"})), "Geometriekern abgestürzt.");
  kernel.waitReady();
  EXPECT_EQ(kernel.ok("box", kBox), "k2");
  // A segmentation fault inside a request is answered as a kernel failure; the process then
  // ends on purpose because its state is suspect, and the next one continues the handles.
  const std::string text = kernel.error("testCrash", json::array({"segv"}));
  EXPECT_EQ(text.rfind("Geometriefehler: ", 0), 0u) << text;
  kernel.waitReady();
  EXPECT_EQ(kernel.restarts(), 2);
  EXPECT_EQ(kernel.ok("box", kBox), "k3");
}

TEST(KernelCrash, AFaultOnAWorkerThreadEndsTheKernelInsteadOfHangingIt) {
  // A hung kernel would only be ended by the watchdog, long after any crash (with a core dump
  // on a loaded machine) has ended the process.
  KernelHarness kernel(std::chrono::seconds(100));
  kernel.waitReady();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kernel.error("testCrash", json::array({"thread-segv"})), "Geometriekern abgestürzt.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
  kernel.waitReady();
  EXPECT_EQ(kernel.ok("box", kBox), "k1");
}

TEST(KernelCrash, WatchdogEndsAKernelThatDoesNotAnswer) {
  // The limit is far above what a box takes on a loaded machine and far below the sleep: the
  // crash reply arriving before the sleep could have ended is what shows the watchdog acted.
  KernelHarness kernel(std::chrono::seconds(5));
  kernel.waitReady();
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kernel.error("testSleep", json::array({120000})), "Geometriekern abgestürzt.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  kernel.waitReady();
  EXPECT_EQ(kernel.ok("box", kBox), "k2");
}

TEST(KernelCrash, AKernelThatCannotStartReportsALoadFailure) {
  KernelClientOptions options;
  options.executable = "/nonexistent/quarvel-kernel";
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<json> readies, replies;
  KernelClientCallbacks callbacks;
  callbacks.onReady = [&](const KernelMessage& m) {
    std::lock_guard lock(mutex);
    readies.push_back(json::parse(m.json));
    changed.notify_all();
  };
  callbacks.onReply = [&](const KernelMessage& m) {
    std::lock_guard lock(mutex);
    replies.push_back(json::parse(m.json));
    changed.notify_all();
  };
  KernelClient client(options, callbacks);
  client.send(R"({"id":1,"op":"box","args":[[0,0,0],[1,1,1]]})");
  client.send(R"({"id":2,"op":"box","args":[[0,0,0],[1,1,1]]})");
  // The id is found wherever it stands, also after nested arguments with ids of their own.
  client.send(R"({"op":"load","args":[{"id":"inner"}],"id":"x7"})");
  std::unique_lock lock(mutex);
  ASSERT_TRUE(
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return replies.size() == 3; }));
  EXPECT_EQ(replies[2]["id"], "x7");
  ASSERT_EQ(readies.size(), 1u);
  const std::string readyError = readies[0]["error"];
  EXPECT_EQ(readyError.rfind("Der Geometriekern konnte nicht geladen werden: ", 0), 0u);
  // Later requests get the bare reason, without the prefix.
  EXPECT_EQ(
      "Der Geometriekern konnte nicht geladen werden: " + replies[1]["error"].get<std::string>(),
      readyError);
  EXPECT_EQ(replies[0]["id"], 1);
}

}  // namespace
}  // namespace quarvel::kernel::testing
