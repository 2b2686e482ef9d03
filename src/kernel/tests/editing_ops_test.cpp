// Sewing, capping, hollowing, faces, holes, thickening, fillets and chamfers, through the
// kernel process.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

constexpr double kPi = 3.141592653589793;
const json kAllBoxEdges = json::parse("[0,1,2,3,4,5,6,7,8,9,10,11]");

json info(KernelHarness& k, const json& id) { return k.ok("info", json::array({id})); }
double volume(KernelHarness& k, const json& id) { return info(k, id)["volume"].get<double>(); }

// The side face of a cylinder standing on the xy plane: the one face without a plane frame.
json cylinderSide(KernelHarness& k, const json& cylinder) {
  for (int i = 0; i < 3; ++i) {
    if (k.ok("faceFrame", json::array({cylinder, i})).is_null()) {
      return k.ok("extractFaces", json::array({cylinder, {i}}))[0];
    }
  }
  ADD_FAILURE() << "no curved face";
  return json();
}

TEST(EditingOps, CapClosesPlanarOpeningsAndRefusesClosedBodies) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,12],3]"));
  EXPECT_EQ(k.error("cap", json::array({cyl})), "Der Körper hat keine offenen Ränder.");
  const json capped = k.ok("cap", json::array({cylinderSide(k, cyl)}));
  EXPECT_EQ(capped["caps"], 2);
  EXPECT_EQ(capped["closed"], true);
  EXPECT_NEAR(volume(k, capped["id"]), kPi * 9 * 12, 1e-6);
}

TEST(EditingOps, JoinFacesSewsExplodedFacesBackIntoASolid) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  const json faces = k.ok("explodeFaces", json::array({box}));
  ASSERT_EQ(faces.size(), 6u);
  const json joined = k.ok("joinFaces", json::array({faces}));
  EXPECT_EQ(joined["closed"], true);
  EXPECT_NEAR(volume(k, joined["id"]), 1000, 1e-6);
  json five = faces;
  five.erase(five.begin());
  EXPECT_EQ(k.ok("joinFaces", json::array({five}))["closed"], false);
}

TEST(EditingOps, ShellHollowsAndRefusesAWallThatIsTooThick) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,20,10]]"));
  const json top = json::array({5});  // the face at z = 10
  ASSERT_EQ(k.ok("faceFrame", json::array({box, 5}))["n"], json::parse("[0,0,1]"));
  EXPECT_NEAR(volume(k, k.ok("shell", json::array({box, top, 1}))), 4000 - 18 * 18 * 9, 1e-6);
  EXPECT_EQ(k.error("shell", json::array({box, top, 12})),
            "Aushöhlen nicht möglich – ist die Wandstärke zu groß?");
  EXPECT_EQ(k.error("shell", json::array({box, {6}, 1})), "Diese Fläche gibt es nicht (mehr).");
}

// Offsets through the body used to be stored as broken solids: a sphere hollowed without an
// opening by a wall of 1, 4.99 or 6 mm came back as one inside-out sphere of a few mm (no outer
// skin at all), a half-cylinder surface thickened by 8 mm towards its axis (radius 5) as a
// solid Open CASCADE's checkshape calls faulty, with a negative volume.
TEST(EditingOps, OffsetsThroughTheBodyAreRefused) {
  KernelHarness k;
  const json ball = k.ok("sphere", json::parse("[[0,0,0],5]"));
  for (const double wall : {1.0, 4.99, 6.0}) {
    EXPECT_EQ(k.error("shell", json::array({ball, json::array(), wall})),
              "Aushöhlen nicht möglich – ist die Wandstärke zu groß?")
        << wall;
  }
  const json halfRound = {
      {"type", "arc"}, {"center", {0, 0}}, {"radius", 5}, {"start", 0}, {"sweep", kPi}};
  const json surface = k.ok("extrude", json::array({json::array({profile(halfRound)}), 10}));
  EXPECT_EQ(k.error("thicken", json::array({surface, 8})),
            "Aufdicken nicht möglich – Wölbung zu eng?");
  // 2 mm towards the axis: the half ring between radius 3 and 5, 10 high.
  EXPECT_NEAR(volume(k, k.ok("thicken", json::array({surface, 2}))), kPi / 2 * 16 * 10, 1e-3);
}

TEST(EditingOps, PullFacePushesPlanarFacesOnly) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,20,10]]"));
  EXPECT_NEAR(volume(k, k.ok("pullFace", json::array({box, 5, 5}))), 6000, 1e-6);
  EXPECT_NEAR(volume(k, k.ok("pullFace", json::array({box, 5, -4}))), 2400, 1e-6);
  EXPECT_EQ(k.error("pullFace", json::array({box, 5, -10})), "Vom Körper bleibt nichts übrig.");
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,12],3]"));
  int curved = 0;
  while (!k.ok("faceFrame", json::array({cyl, curved})).is_null()) ++curved;
  EXPECT_EQ(k.error("pullFace", json::array({cyl, curved, 2})), "Das geht nur mit ebenen Flächen.");
}

TEST(EditingOps, DrillGoesThroughAtDepthZeroAndCutsTheCountersink) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,20,10]]"));
  const json hole = json::array({{{"p", {10, 10, 10}}, {"dir", {0, 0, -3}}}});
  const double through = 4000 - kPi * 4 * 10;
  EXPECT_NEAR(volume(k, k.ok("drill", json::array({box, hole, 4, 0}))), through, 1e-6 * through);
  const double blind = 4000 - kPi * 4 * 6;
  EXPECT_NEAR(volume(k, k.ok("drill", json::array({box, hole, 4, 6}))), blind, 1e-6 * blind);
  // A 90° countersink from diameter 8 at the surface down to the hole: a cone 2 mm deep.
  const double sink = kPi * 2 / 3 * (16 + 4 + 8) - kPi * 4 * 2;
  EXPECT_NEAR(volume(k, k.ok("drill", json::array({box, hole, 4, 0, 8}))), through - sink,
              1e-6 * through);
  const json beside = json::array({{{"p", {50, 10, 10}}, {"dir", {0, 0, -1}}}});
  EXPECT_EQ(k.error("drill", json::array({box, beside, 4, 0})),
            "Die Bohrung trifft den Körper nicht oder nimmt alles weg.");
}

TEST(EditingOps, ThickenMakesSolidsOfSurfacesOnly) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,12],3]"));
  EXPECT_EQ(k.error("thicken", json::array({cyl, 1})),
            "Das ist schon ein Volumen – hier passt „Aushöhlen“.");
  const json side = cylinderSide(k, cyl);
  EXPECT_NEAR(volume(k, k.ok("thicken", json::array({side, 1}))), kPi * 7 * 12, 1e-6);
  EXPECT_NEAR(volume(k, k.ok("thicken", json::array({side, 1, true}))), kPi * 6 * 12, 1e-6);
}

TEST(EditingOps, ThickenKeepsEveryShellAndFaceOfTheBody) {
  KernelHarness k;
  auto square = [](double x0) {
    return json{{"curve", rectangle(x0, 0, x0 + 10, 10)}, {"plane", xyPlane()}};
  };
  // Two separate squares in one surface body.
  const json two = k.ok("planarSurface", json::array({json::array({square(0), square(20)})}));
  for (bool symmetric : {false, true}) {
    const json i = info(k, k.ok("thicken", json::array({two, 2, symmetric})));
    EXPECT_EQ(i["solids"], 2) << symmetric;
    EXPECT_EQ(i["faces"], 12) << symmetric;
    EXPECT_NEAR(i["volume"].get<double>(), 400, 1e-6) << symmetric;
  }
  // Two squares that sew into one shell, and a third on its own: two solids.
  const json three =
      k.ok("planarSurface", json::array({json::array({square(0), square(10), square(40)})}));
  const json i = info(k, k.ok("thicken", json::array({three, 1})));
  EXPECT_EQ(i["solids"], 2);
  EXPECT_EQ(i["faces"], 12);
  EXPECT_NEAR(i["volume"].get<double>(), 300, 1e-6);
  // A curved face and a flat one in one body.
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,12],3]"));
  const json mixed = k.ok("joinFaces", json::array({{cylinderSide(k, cyl), three}}))["id"];
  const json m = info(k, k.ok("thicken", json::array({mixed, 1})));
  EXPECT_EQ(m["solids"], 3);
  EXPECT_NEAR(m["volume"].get<double>(), kPi * 7 * 12 + 300, 1e-6);
}

TEST(EditingOps, FilletOfAllBoxEdgesRemovesTheAnalyticVolume) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[20,20,10]]"));
  const double r = 2;
  const double a = 20 - 2 * r, b = 20 - 2 * r, c = 10 - 2 * r;
  const double rounded = a * b * c + 2 * r * (a * b + b * c + a * c) + kPi * r * r * (a + b + c) +
                         4.0 / 3 * kPi * r * r * r;
  const json filleted = k.ok("fillet", json::array({box, kAllBoxEdges, r}));
  EXPECT_NEAR(volume(k, filleted), rounded, 1e-6 * rounded);
  EXPECT_EQ(k.error("fillet", json::array({box, {0}, 20})),
            "Verrunden nicht möglich – Radius zu groß für die angrenzenden Flächen?");
  // An index beyond the edge list is skipped; when none is left the call names the edges.
  const json one = k.ok("fillet", json::array({box, {0, 99}, 1}));
  EXPECT_NEAR(volume(k, one), volume(k, k.ok("fillet", json::array({box, {0}, 1}))), 1e-9);
  EXPECT_EQ(k.error("fillet", json::array({box, {12, -1}, 1})),
            "Diese Kante gibt es nicht (mehr).");
}

TEST(EditingOps, ChamferCutsEqualDistancesAndRefusesTooLargeOnes) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[10,10,10]]"));
  EXPECT_NEAR(volume(k, k.ok("chamfer", json::array({box, {0}, 1}))), 1000 - 0.5 * 10, 1e-6);
  EXPECT_EQ(k.error("chamfer", json::array({box, {0}, 11})),
            "Fasen nicht möglich – Abstand zu groß?");
  EXPECT_EQ(k.error("chamfer", json::array({box, json::array(), 1})),
            "Diese Kante gibt es nicht (mehr).");
}

// The rim of a cylinder of radius 5 and height 10, chamfered by d: a ring of triangular
// section d²/2 whose centroid lies at radius 5 - d/3 is cut away. Past the radius the kernel
// reports the chamfer as done but leaves a gap between the faces, which must be refused.
TEST(EditingOps, ACylinderRimChamferedPastItsRadiusIsRefused) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"));
  const double whole = kPi * 25 * 10;
  int rims = 0;
  for (int edge = 0; edge < 3; ++edge) {
    const json edges = json::array({edge});
    if (!k.call("chamfer", json::array({cyl, edges, 1}))["ok"].get<bool>()) continue;  // the seam
    ++rims;
    for (const double d : {1.0, 4.9}) {
      EXPECT_NEAR(volume(k, k.ok("chamfer", json::array({cyl, edges, d}))),
                  whole - kPi * d * d * (5 - d / 3), 1e-6 * whole)
          << "edge " << edge << ", " << d;
    }
    for (const double d : {5.1, 6.0, 9.0}) {
      EXPECT_EQ(k.error("chamfer", json::array({cyl, edges, d})),
                "Fasen nicht möglich – Abstand zu groß?")
          << "edge " << edge << ", " << d;
    }
  }
  EXPECT_EQ(rims, 2);
}

}  // namespace
}  // namespace quarvel::kernel::testing
