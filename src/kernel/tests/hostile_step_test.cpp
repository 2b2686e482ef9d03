// Hostile STEP files through the kernel process: files that crash Open CASCADE's own reader, or
// would keep it busy for hours, are refused with the STEP text while the kernel keeps its shapes
// and goes on answering.

#include "hostile_step.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

const json kBox = json::array({json::array({0, 0, 0}), json::array({10, 10, 10})});
constexpr char kUnreadable[] = "Die STEP-Datei ist nicht lesbar.";

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUARVEL_KERNEL_FIXTURES) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether Open CASCADE's reader alone, in a process of its own, dies on the text.
bool crashesTheReaderAlone(const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quarvel-hostile-" + std::to_string(::getpid()) + ".step");
  std::ofstream(path) << text;
  const std::string command = std::string(QUARVEL_STEP_CHECK) + " " + path.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::filesystem::remove(path);
  // A shell reports a child killed by a signal as 128 + the signal.
  return WIFEXITED(status) && WEXITSTATUS(status) > 128;
}

TEST(HostileStep, FilesThatCrashTheReaderAreRefusedAndTheKernelKeepsItsShapes) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"an edge that names itself", selfReferringEdge()},
      {"a list nested 200,000 deep", nestedList(200'000)},
      {"a chain of 200,000 edges", edgeChain(200'000, false)},
      // Found by fuzzing: numbers defined twice leave a loop with an edge the transfer reads as
      // null.
      {"a box whose entity numbers repeat", fixture("box-with-repeated-numbers.step")},
      // Also found by fuzzing: a stray quote that the reader closes elsewhere than a plain
      // look would, so that it sees an edge naming itself where the look sees a string.
      {"a quote that hides entities", fixture("string-swallowing-entities.step")},
      // And: a face whose bound names a representation, which the reader leaves empty.
      {"a face bounded by a representation", fixture("face-bounded-by-a-representation.step")},
  };
  KernelHarness k;
  const json box = k.ok("box", kBox);
  for (const auto& c : cases) {
    EXPECT_TRUE(crashesTheReaderAlone(c.text)) << c.what << ": not a crash file";
    EXPECT_EQ(k.error("fromStep", json::array({c.text})), kUnreadable) << c.what;
  }
  EXPECT_EQ(k.restarts(), 0);
  EXPECT_EQ(k.ok("info", json::array({box}))["faces"], 6);
}

TEST(HostileStep, ARequestBehindAnEndlessStepReadIsAnswered) {
  // Before the read was bounded this file kept the kernel busy until the watchdog ended it, and
  // the box behind it failed with the crash text.
  KernelHarness k(std::chrono::seconds(30));
  k.waitReady();
  const int read = k.post("fromStep", json::array({longPolyLoop(2'000'000)}));
  const int box = k.post("box", kBox);
  const json refused = k.await(read).message;
  const json made = k.await(box).message;
  EXPECT_EQ(refused.value("error", ""), kUnreadable);
  EXPECT_TRUE(made.value("ok", false)) << made.dump();
  EXPECT_EQ(k.restarts(), 0);
}

}  // namespace
}  // namespace quarvel::kernel::testing
