// Booleans and splits, through the kernel process.

#include <gtest/gtest.h>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

constexpr double kPi = 3.141592653589793;

double volume(KernelHarness& k, const json& id) {
  return k.ok("info", json::array({id}))["volume"].get<double>();
}

TEST(BooleanOps, UnionOfOneTargetIsAUnifiedCopy) {
  KernelHarness k;
  // Two boxes side by side, made one body: the union merges the touching faces away.
  const json a = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  const json copy = k.ok("boolean", json::array({"union", {a}, json::array()}));
  EXPECT_NE(copy, a);
  const json i = k.ok("info", json::array({copy}));
  EXPECT_EQ(i["faces"], 6);
  EXPECT_NEAR(i["volume"].get<double>(), 1000, 1e-9);
  const json b = k.ok("box", json::parse("[[10,0,0],[20,10,10]]"));
  const json fused = k.ok("boolean", json::array({"union", {a, b}, json::array()}));
  EXPECT_EQ(k.ok("info", json::array({fused}))["faces"], 6);
  EXPECT_NEAR(volume(k, fused), 2000, 1e-9);
}

TEST(BooleanOps, BoxMinusThroughCylinderHasTheHole) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,20,10]]"));
  const json cyl = k.ok("cylinder", json::parse("[[10,10,-1],[0,0,12],3]"));
  const double expected = 4000 - kPi * 9 * 10;
  const json holed = k.ok("boolean", json::array({"difference", {box}, {cyl}}));
  EXPECT_NEAR(volume(k, holed), expected, 1e-6 * expected);
  const json common = k.ok("boolean", json::array({"intersection", {box}, {cyl}}));
  EXPECT_NEAR(volume(k, common), kPi * 90, 1e-6 * kPi * 90);
  // The inputs are untouched.
  EXPECT_NEAR(volume(k, box), 4000, 1e-9);
  EXPECT_EQ(k.error("boolean", json::array({"xor", {box}, {cyl}})),
            "Ungültige Angabe für „boolean“ (Argument 1).");
}

TEST(BooleanOps, IntersectionKeepsWhatLiesInsideEveryTool) {
  KernelHarness k;
  // A 10 mm cube, a slab over its last 2 mm in x and a slab over its first 1 mm in z: the part
  // inside both is 2 x 10 x 1 (not the 280 that lie inside either of them).
  const json a = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  const json b = k.ok("box", json::parse("[[8,-5,-5],[20,15,15]]"));
  const json d = k.ok("box", json::parse("[[-5,-5,-5],[15,15,1]]"));
  struct Case {
    json targets, tools;
    double volume;
    int faces;
  };
  const std::vector<Case> cases{
      {{a}, {b}, 200, 6},
      {{a}, {d}, 100, 6},
      {{a}, {b, d}, 20, 6},
      {{a}, {d, b}, 20, 6},
  };
  for (const auto& c : cases) {
    const json i = k.ok(
        "info", json::array({k.ok("boolean", json::array({"intersection", c.targets, c.tools}))}));
    EXPECT_NEAR(i["volume"].get<double>(), c.volume, 1e-6) << c.tools.dump();
    EXPECT_EQ(i["faces"], c.faces) << c.tools.dump();
  }
}

TEST(BooleanOps, SplitByABodyGivesPiecesOnlyWhenItCutsThrough) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  auto wall = [&](double y1) {
    const json line = {{"type", "line"}, {"a", {5, -5}}, {"b", {5, y1}}};
    return k.ok("extrude", json::array({json::array({profile(line, xyPlane(-5))}), 20}));
  };
  const json partial = wall(5);   // reaches only half way into the box
  const json through = wall(15);  // crosses it completely
  EXPECT_EQ(k.ok("booleanSplit", json::array({{box}, {partial}})), json::parse("[[]]"));
  const json pieces = k.ok("booleanSplit", json::array({{box, box}, {through}}));
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].size(), 2u);
  EXPECT_NEAR(volume(k, pieces[0][0]) + volume(k, pieces[0][1]), 1000, 1e-6);
}

TEST(BooleanOps, SplitPlaneThroughTheMiddleGivesTwoEqualHalves) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,10,6]]"));
  const json halves = k.ok("splitPlane", json::array({{box}, {10, 5, 3}, {1, 1, 0}}));
  ASSERT_EQ(halves.size(), 1u);
  ASSERT_EQ(halves[0].size(), 2u);
  EXPECT_NEAR(volume(k, halves[0][0]), 600, 1e-6);
  EXPECT_NEAR(volume(k, halves[0][1]), 600, 1e-6);
  // A plane beside the body cuts nothing.
  EXPECT_EQ(k.ok("splitPlane", json::array({{box}, {50, 0, 0}, {1, 0, 0}})), json::parse("[[]]"));
}

}  // namespace
}  // namespace quarvel::kernel::testing
