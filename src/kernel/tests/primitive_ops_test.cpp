// Primitives and their refusals, through the kernel process.

#include <gtest/gtest.h>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

// Builds primitives and moved copies in a kernel process and checks them against values worked out
// by hand. Each test starts its own KernelHarness, so handles count from k1 again. An operation
// returns a handle, which goes on to "info" for volume and counts or to "mesh" for the bounding
// box. Refusals are compared with the exact German text.
constexpr double kPi = 3.141592653589793;

TEST(PrimitiveOps, PrimitivesHaveTheirAnalyticVolumes) {
  KernelHarness k;
  // The expected values follow from the arguments: the cone with radii 2 and 1 over height 9 holds
  // 9π/3 · (4 + 2 + 1) = 21π. The box corners come in mixed order, x from 10 down to 0, and must
  // still give a positive volume.
  struct Case {
    const char* op;
    json args;
    double volume;
    // Tells apart shapes that volume alone would not: a cone with a tip has 2 faces, a truncated
    // one 3, and a tube 4 because its bore adds one.
    int faces;
  };
  const std::vector<Case> cases{
      {"box", json::parse("[[10,0,5],[0,20,0]]"), 1000, 6},
      {"cylinder", json::parse("[[0,0,0],[0,0,10],2]"), 40 * kPi, 3},
      {"sphere", json::parse("[[1,2,3],3]"), 36 * kPi, 1},
      {"cone", json::parse("[[0,0,0],[0,0,10],5,0]"), 250 * kPi / 3, 2},
      {"cone", json::parse("[[0,0,0],[0,0,9],2,1]"), 21 * kPi, 3},
      {"tube", json::parse("[[0,0,0],[10,0,0],3,2]"), 50 * kPi, 4},
      {"torus", json::parse("[[0,0,0],[0,0,1],5,1]"), 10 * kPi * kPi, 1},
      {"pyramid", json::parse("[[[0,0,0],[10,0,0],[10,10,0],[0,10,0]],[5,5,10]]"), 1000.0 / 3, 5},
  };
  for (const auto& c : cases) {
    const json i = k.ok("info", json::array({k.ok(c.op, c.args)}));
    EXPECT_EQ(i["solids"], 1) << c.op;
    EXPECT_EQ(i["faces"], c.faces) << c.op;
    // The tolerance is relative, so the box of 1000 and the cylinder of about 126 are held to the
    // same precision of one part in a million.
    EXPECT_NEAR(i["volume"].get<double>(), c.volume, 1e-6 * c.volume) << c.op << c.args.dump();
  }
}

TEST(PrimitiveOps, DegeneratePrimitivesAreRefused) {
  KernelHarness k;
  struct Case {
    const char* op;
    json args;
    const char* text;
  };
  const std::vector<Case> cases{
      {"box", json::parse("[[0,0,3],[10,10,3]]"), "Der Quader hat keine Ausdehnung."},
      {"cylinder", json::parse("[[0,0,0],[0,0,10],0]"), "Zylinder braucht Höhe und Radius."},
      {"cylinder", json::parse("[[0,0,0],[0,0,0],1]"), "Zylinder braucht Höhe und Radius."},
      {"sphere", json::parse("[[0,0,0],0]"), "Kugel braucht einen Radius."},
      {"cone", json::parse("[[0,0,0],[0,0,10],0,0]"), "Der Kegel braucht einen Radius."},
      {"cone", json::parse("[[0,0,0],[0,0,0],1,0]"), "Der Körper hat keine Höhe."},
      {"tube", json::parse("[[0,0,0],[0,0,10],3,0]"),
       "Der Innenradius muss kleiner als der Außenradius sein."},
      {"tube", json::parse("[[0,0,0],[0,0,0],3,1]"), "Der Körper hat keine Höhe."},
      {"torus", json::parse("[[0,0,0],[0,0,1],2,2]"),
       "Der Ringradius muss größer als der Querschnitt sein."},
      {"pyramid", json::parse("[[[0,0,0],[10,0,0]],[5,5,10]]"),
       "Die Pyramide lässt sich so nicht bilden."},
      {"pyramid", json::parse("[[[0,0,0],[10,0,0],[20,0,0]],[5,5,10]]"),
       "Die Pyramide lässt sich so nicht bilden."},
  };
  // Several cases share an operation, so a failure prints the arguments too; the name alone would
  // not identify the row.
  for (const auto& c : cases) EXPECT_EQ(k.error(c.op, c.args), c.text) << c.op << c.args.dump();
  EXPECT_EQ(k.ok("box", json::parse("[[0,0,0],[1,1,1]]")), "k1");  // nothing was stored before
}

TEST(PrimitiveOps, TransformAndScaleMakeMovedCopies) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[1,2,3]]"));
  const json scaled = k.ok("scale", json::array({box, {0, 0, 0}, 2}));
  // Doubling all three lengths multiplies the volume by 2³: 6 becomes 48.
  EXPECT_NEAR(k.ok("info", json::array({scaled}))["volume"].get<double>(), 48, 1e-9);
  // A quarter turn about z, then 5 along x: the 1 x 2 box lies from x = 3 to 5, y = 0 to 1.
  const json moved = k.ok("transform", json::array({box, {0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0}}));
  EXPECT_NEAR(k.ok("info", json::array({moved}))["volume"].get<double>(), 6, 1e-9);
  // The box comes as two corners, minimum first. With x' = 5 − y and y' = x, the range y = 0 to 2
  // turns into x' = 5 down to 3, while z keeps 0 to 3.
  const json bbox = k.ok("mesh", json::array({moved}))["bbox"];
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(bbox[0][i].get<double>(), (std::array<double, 3>{3, 0, 0})[i], 1e-9);
    EXPECT_NEAR(bbox[1][i].get<double>(), (std::array<double, 3>{5, 1, 3})[i], 1e-9);
  }
  // The source handle must still name the unscaled, unmoved box after both operations, since
  // callers may go on using it.
  EXPECT_NEAR(k.ok("info", json::array({box}))["volume"].get<double>(), 6, 1e-9);
}

TEST(PrimitiveOps, TransformAppliesScalingShearAndMirrorAsGiven) {
  KernelHarness k;
  const json cube = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  struct Case {
    const char* name;
    // Twelve numbers, three rows of four: the first three of a row are the linear part, the fourth
    // is the shift along that axis.
    json m;
    // The cube's 1000 times the absolute determinant: 0.5 for the flattened case gives 500, and
    // the mirror's −1 must still give plus 1000.
    double volume;
    std::array<double, 6> bbox;  // min x, y, z, max x, y, z
  };
  const std::vector<Case> cases{
      {"stretched along x", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 2000, {0, 0, 0, 20, 10, 10}},
      {"flattened and moved", {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 0.5, 1}, 500, {5, 0, 1, 15, 10, 6}},
      {"sheared", {1, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1000, {0, 0, 0, 15, 10, 10}},
      {"mirrored", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1000, {-10, 0, 0, 0, 10, 10}},
      {"uniform", {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0}, 27000, {0, 0, 0, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    const json moved = k.ok("transform", json::array({cube, c.m}));
    const json i = k.ok("info", json::array({moved}));
    EXPECT_NEAR(i["volume"].get<double>(), c.volume, 1e-6 * c.volume) << c.name;
    EXPECT_EQ(i["faces"], 6) << c.name;
    const json bbox = k.ok("mesh", json::array({moved}))["bbox"];
    for (int j = 0; j < 6; ++j) {
      // Maps the flat index to corner and axis: j = 4 reads bbox[1][1], the maximum y. For the
      // shear, x' = x + 0.5y reaches 10 + 5 = 15.
      EXPECT_NEAR(bbox[j / 3][j % 3].get<double>(), c.bbox[j], 1e-6) << c.name << " " << j;
    }
  }
  // The third row is all zeros, so every point lands on z = 0 and the determinant is 0; no solid
  // can remain.
  EXPECT_EQ(k.error("transform", json::array({cube, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}})),
            "Diese Lage lässt sich nicht anwenden: sie drückt den Körper flach.");
}

}  // namespace
}  // namespace quarvel::kernel::testing
