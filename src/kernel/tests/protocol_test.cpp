// The request/reply protocol and the shape table, through the kernel's own pipes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

const json kBox = json::array({json::array({0, 0, 0}), json::array({10, 10, 10})});

// Processor time a process has used so far, user and system, in seconds.
double processorSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces: state is
  // the first, user and system time the twelfth and thirteenth.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

TEST(KernelProtocol, RequestsSentBeforeTheReadyMessageAreAnsweredAfterItInOrder) {
  KernelHarness kernel;
  // Posted at once, before the process has even started.
  const int first = kernel.post("box", kBox);
  const int second = kernel.post("nosuch", json::array());
  const int third = kernel.post("box", kBox);
  const json ready = kernel.waitReady();
  EXPECT_EQ(ready, (json{{"id", 0}, {"ok", true}, {"result", "bereit"}}));
  EXPECT_EQ(kernel.await(first).message["result"], "k1");
  EXPECT_FALSE(kernel.await(second).message["ok"]);
  EXPECT_EQ(kernel.await(third).message["result"], "k2");
}

TEST(KernelProtocol, UnknownOperationIsRefusedAndTheServiceGoesOn) {
  KernelHarness kernel;
  EXPECT_EQ(kernel.error("zauberei", json::array()), "Unbekannter Auftrag: zauberei");
  EXPECT_EQ(kernel.ok("box", kBox), "k1");
}

TEST(KernelProtocol, ReleasedHandlesAreGoneAndNeverReissued) {
  KernelHarness kernel;
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  ASSERT_EQ(kernel.ok("box", kBox), "k2");
  ASSERT_EQ(kernel.ok("box", kBox), "k3");
  const json released = kernel.call("release", json::array({json::array({"k3"})}));
  EXPECT_TRUE(released["ok"]);
  EXPECT_FALSE(released.contains("result"));
  EXPECT_EQ(kernel.error("info", json::array({"k3"})), "Körper k3 ist nicht (mehr) geladen.");
  // Unknown handles and a second release of the same handle succeed and change nothing.
  EXPECT_TRUE(kernel.call("release", json::array({json::array({"k3", "k99", "x"})}))["ok"]);
  EXPECT_TRUE(kernel.ok("info", json::array({"k2"})).is_object());
  EXPECT_EQ(kernel.ok("box", kBox), "k4");
}

TEST(KernelProtocol, KernelExceptionsBecomeGermanTexts) {
  KernelHarness kernel;
  // A torus about a zero axis makes the kernel throw with its own message.
  EXPECT_EQ(kernel.error("torus", json::parse("[[0,0,0],[0,0,0],10,2]")),
            "Geometriefehler: gp_Dir() - input vector has zero norm");
  EXPECT_EQ(kernel.error("testThrow", json::array({"Kaputt"})), "Geometriefehler: Kaputt");
  EXPECT_EQ(kernel.error("testThrow", json::array()),
            "Die Geometrie-Operation ist fehlgeschlagen.");
}

TEST(KernelProtocol, MalformedArgumentsGetAGermanErrorAndLoseNothing) {
  KernelHarness kernel;
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  EXPECT_EQ(kernel.error("box", json::parse("[[0,0],[1,1,1]]")),
            "Ungültige Angabe für „box“ (Argument 1).");
  EXPECT_EQ(kernel.error("extrude", json::parse(R"([[{"curve":{"type":"nurbs","degree":3,
      "points":[[0,0],[1,1]],"knots":[0,1]}}],5])")),
            "Ungültige Angabe für „extrude“ (Argument 1).");
  EXPECT_TRUE(kernel.ok("info", json::array({"k1"})).is_object());
}

TEST(KernelProtocol, HandleCounterContinuesFromTheCommandLine) {
  KernelHarness kernel(std::chrono::seconds(60), {});
  EXPECT_EQ(kernel.ok("box", kBox), "k1");
  EXPECT_EQ(kernel.client().counter(), 1u);
}

TEST(KernelProtocol, AKernelWithoutRequestsSleeps) {
  // After a reply the kernel watches its input for a moment instead of sleeping at once; with
  // no request coming it must fall asleep, not keep a processor busy.
  KernelHarness kernel;
  kernel.waitReady();
  ASSERT_EQ(kernel.ok("box", kBox), "k1");
  const pid_t pid = kernel.client().pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double before = processorSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(processorSeconds(pid) - before, 0.2);
  EXPECT_EQ(kernel.ok("box", kBox), "k2");
}

}  // namespace
}  // namespace quarvel::kernel::testing
