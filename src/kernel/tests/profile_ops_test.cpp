// Solids and surfaces from profiles, through the kernel process.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

// Turns curves into solids and surfaces in a kernel process and compares the results with volumes
// and areas worked out by hand. Curves are wrapped as profiles on a plane and sent to an
// operation, whose handle then goes to "info", "mesh" or "splitSolids". Whether a solid or a
// surface comes out depends on the curves being closed, even where the request asks for a solid.
// Each test has its own KernelHarness, so a first handle of k1 after a run of refusals shows that
// none of them used up a handle.
constexpr double kPi = 3.141592653589793;

// The arguments of a request are a list, so even a single handle has to be wrapped in an array.
json info(KernelHarness& k, const json& id) { return k.ok("info", json::array({id})); }

TEST(ProfileOps, NestedCirclesGiveASolidWithAHoleAndAnIslandInside) {
  KernelHarness k;
  // Two separate profiles, not one with a hole: the kernel has to find out that the inner circle
  // lies within the outer. The volume is then 10 · π(100 − 25) = 750π.
  const json ring = json::array({profile(circle(0, 0, 10)), profile(circle(0, 0, 5))});
  const json holed = info(k, k.ok("extrude", json::array({ring, 10})));
  EXPECT_EQ(holed["solids"], 1);
  EXPECT_NEAR(holed["volume"].get<double>(), 750 * kPi, 1e-6 * 750 * kPi);

  json withIsland = ring;
  // A third level of nesting is filled again: the island adds 10 · 4π = 40π, giving 790π. It
  // touches nothing, hence the two solids under one handle.
  withIsland.push_back(profile(circle(0, 0, 2)));
  const json id = k.ok("extrude", json::array({withIsland, 10}));
  const json two = info(k, id);
  EXPECT_EQ(two["solids"], 2);
  EXPECT_NEAR(two["volume"].get<double>(), 790 * kPi, 1e-6 * 790 * kPi);
  const json pieces = k.ok("splitSolids", json::array({id}));
  ASSERT_EQ(pieces.size(), 2u);
  // A body that is already a single solid gives an empty list, not a list with itself, so a caller
  // must read empty as "nothing to split".
  EXPECT_EQ(k.ok("splitSolids", json::array({pieces[0]})), json::array());
}

TEST(ProfileOps, EqualCirclesOnDifferentTiltedPlanesAreNotNested) {
  KernelHarness k;
  // Both planes are of kind xy with offset 0 but tilted differently: two separate discs.
  const json tiltA = {{"kind", "xy"}, {"offset", 0}, {"xf", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}};
  // Row by row this takes (x, y, z) to (x, −z, y), a quarter turn about x, while tiltA leaves
  // everything in place. Comparing kind and offset alone would treat the two planes as one.
  const json tiltB = {{"kind", "xy"}, {"offset", 0}, {"xf", {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0}}};
  const json id =
      k.ok("planarSurface", json::array({json::array({profile(circle(0, 0, 5), tiltA),
                                                      profile(circle(0, 0, 5), tiltB)})}));
  const json i = info(k, id);
  EXPECT_EQ(i["faces"], 2);
  // Both discs count in full, 2 · 25π; had one been taken as a hole in the other, the sum would
  // fall short.
  EXPECT_NEAR(i["area"].get<double>(), 50 * kPi, 1e-6);
}

TEST(ProfileOps, OpenCurvesGiveSurfacesNotSolids) {
  KernelHarness k;
  const json line = profile({{"type", "line"}, {"a", {0, 0}}, {"b", {10, 0}}});
  const json wall = info(k, k.ok("extrude", json::array({json::array({line}), 5})));
  EXPECT_EQ(wall["solids"], 0);
  EXPECT_EQ(wall["faces"], 1);
  EXPECT_NEAR(wall["area"].get<double>(), 50, 1e-9);
  // The line starts on the y axis and stands at right angles to it, so the full turn sweeps a flat
  // disc of radius 10 and area 100π.
  const json cone =
      info(k, k.ok("revolve", json::array({json::array({line}), {0, 0, 0}, {0, 1, 0}, 360})));
  EXPECT_EQ(cone["solids"], 0);
  EXPECT_NEAR(cone["area"].get<double>(), kPi * 100, 1e-6);
}

TEST(ProfileOps, RevolveTurnsByTheGivenAngleAndAFullTurnEitherWay) {
  KernelHarness k;
  // The rectangle spans x from 5 to 10, clear of the y axis, so a full turn gives a ring of π(100
  // − 25) · 10 = 750π.
  const json rect = json::array({profile(rectangle(5, 0, 10, 10))});
  struct Case {
    double angle;
    double volume;
  };
  // The negative full turn must give the same positive volume as the positive one; 90 degrees
  // gives a quarter of it.
  for (const Case c : {Case{360, 750 * kPi}, Case{-360, 750 * kPi}, Case{90, 750 * kPi / 4}}) {
    const json i = info(k, k.ok("revolve", json::array({rect, {0, 0, 0}, {0, 1, 0}, c.angle})));
    EXPECT_EQ(i["solids"], 1) << c.angle;
    EXPECT_NEAR(i["volume"].get<double>(), c.volume, 1e-6 * c.volume) << c.angle;
  }
}

TEST(ProfileOps, LoftSweepAndPipeBuildTheExpectedSolids) {
  KernelHarness k;
  const json bottom = profile(circle(0, 0, 5), xyPlane(0));
  const json top = profile(circle(0, 0, 5), xyPlane(10));
  // The flag after the sections asks for a solid. Two equal circles 10 apart make a cylinder of
  // 25π · 10.
  const json loft = info(k, k.ok("loft", json::array({json::array({bottom, top}), true})));
  EXPECT_EQ(loft["solids"], 1);
  EXPECT_NEAR(loft["volume"].get<double>(), 250 * kPi, 1e-3);
  // Open profiles make the loft a surface even when a solid is asked for. (The kernel refuses
  // to mix open and closed sections.)
  const json arc = {
      {"type", "arc"}, {"center", {0, 0}}, {"radius", 5}, {"start", 0}, {"sweep", kPi}};
  const json shell = info(
      k,
      k.ok("loft", json::array({json::array({profile(arc, xyPlane(0)), profile(arc, xyPlane(10))}),
                                true})));
  EXPECT_EQ(shell["solids"], 0);
  // Half a circle of radius 5 is 5π long; over the height of 10 that is 50π, without the flat side
  // or the end caps a closed body would have.
  EXPECT_NEAR(shell["area"].get<double>(), 50 * kPi, 1e-3);

  // On this plane the second curve coordinate runs along z, so the path climbs 20 straight out of
  // the circle's own plane.
  const json xz = {{"kind", "xz"}, {"offset", 0}};
  const json path = profile({{"type", "line"}, {"a", {0, 0}}, {"b", {0, 20}}}, xz);
  const json swept =
      info(k, k.ok("sweep", json::array({json::array({profile(circle(0, 0, 1))}), path, true})));
  EXPECT_EQ(swept["solids"], 1);
  EXPECT_NEAR(swept["volume"].get<double>(), 20 * kPi, 1e-3);

  const json straight = profile({{"type", "line"}, {"a", {0, 0}}, {"b", {20, 0}}});
  // Outer radius first, then inner: π(4 − 1) · 20 = 60π.
  const json tube = info(k, k.ok("pipe", json::array({straight, 2, 1})));
  EXPECT_EQ(tube["solids"], 1);
  EXPECT_NEAR(tube["volume"].get<double>(), 60 * kPi, 1e-3);
}

TEST(ProfileOps, TaperedExtrusionNarrowsTheSolid) {
  KernelHarness k;
  const json square = json::array({profile(rectangle(0, 0, 20, 20))});
  // An angle of 0 must behave as a plain extrusion, 20 · 20 · 10.
  const json straight = info(k, k.ok("extrudeTaper", json::array({square, 10, 0})));
  EXPECT_NEAR(straight["volume"].get<double>(), 4000, 1e-6);
  const json tapered = info(k, k.ok("extrudeTaper", json::array({square, 10, 5})));
  EXPECT_EQ(tapered["solids"], 1);
  // Each side leans in by 10·tan 5° at the top.
  const double top = 20 - 2 * 10 * std::tan(5 * kPi / 180);
  // Frustum formula h/3 · (A + B + √(AB)), where √(400 · top²) is 20 · top. With top ≈ 18.25 the
  // volume is about 3660.
  const double frustum = 10.0 / 3 * (400 + top * top + 20 * top);
  EXPECT_NEAR(tapered["volume"].get<double>(), frustum, 1e-3);
}

TEST(ProfileOps, ExtrusionRunsAlongThePlaneNormalAndSymmetricSpansBothSides) {
  KernelHarness k;
  const json square = json::array({profile(rectangle(0, 0, 4, 4))});
  const json xz = {{"kind", "xz"}, {"offset", 2}};
  struct Case {
    json profiles;
    // Symmetric does not split the distance: 10 is applied to each side, so the body runs from z =
    // −10 to 10 and is 20 high.
    bool symmetric;
    json bbox;
  };
  const std::vector<Case> cases{
      {square, false, json::parse("[[0,0,0],[4,4,10]]")},
      {square, true, json::parse("[[0,0,-10],[4,4,10]]")},
      // The xz plane's normal is −y: from y = 2 towards y = −8.
      {json::array({profile(rectangle(0, 0, 4, 4), xz)}), false, json::parse("[[0,-8,0],[4,2,4]]")},
  };
  for (const auto& c : cases) {
    const json id = k.ok("extrude", json::array({c.profiles, 10, c.symmetric}));
    // The boxes must match exactly, without a tolerance. JSON numbers compare by value, so the
    // integers parsed here equal floating-point results.
    EXPECT_EQ(k.ok("mesh", json::array({id}))["bbox"], c.bbox) << c.profiles.dump();
  }
}

TEST(ProfileOps, StepsBelowTheKernelsPrecisionAreLeftOut) {
  // A drawn or imported outline may hold a step shorter than the kernel can make an edge of; such a
  // step joins its neighbours instead of failing the whole operation.
  KernelHarness k;
  // Both steps lie below 1e-7, the distance under which Open CASCADE treats points as the same.
  for (const double step : {5e-8, 2e-9}) {
    const json outline = {
        {"type", "polyline"},
        {"closed", true},
        {"points", json::array({json::array({0, 0}), json::array({10, 0}), json::array({10, 10}),
                                json::array({10, 10 + step}), json::array({0, 10})})}};
    const json id = k.ok("extrude", json::array({json::array({profile(outline)}), 5, false}));
    // Keeping or dropping the step barely matters to the volume: at 5e-8 it adds a sliver of about
    // 1e-6 to the 500, well inside the tolerance. What counts is that the extrusion succeeds.
    EXPECT_NEAR(info(k, id)["volume"].get<double>(), 500, 1e-4) << step;
  }
}

TEST(ProfileOps, RefusalsCarryTheirTexts) {
  KernelHarness k;
  const json line = profile({{"type", "line"}, {"a", {0, 0}}, {"b", {10, 0}}});
  const json disc = profile(circle(0, 0, 5));
  // The first segment ends at (1, 0) and the second begins at (5, 5), so no connected wire can be
  // made from them.
  const json gap = profile({{"type", "polycurve"},
                            {"segments",
                             {{{"type", "line"}, {"a", {0, 0}}, {"b", {1, 0}}},
                              {{"type", "line"}, {"a", {5, 5}}, {"b", {6, 5}}}}}});
  // Closed, but all three points lie on the x axis, so the outline encloses no area.
  const json flat =
      profile({{"type", "polyline"}, {"points", {{0, 0}, {1, 0}, {2, 0}}}, {"closed", true}});
  struct Case {
    const char* op;
    json args;
    const char* text;
  };
  // Most rows break one condition. The steep taper would lean in by 20 · tan 60° ≈ 34.6 on each
  // side of a square only 10 wide, and a pipe radius of 0 with no inner radius given gets the same
  // text as equal radii.
  const std::vector<Case> cases{
      {"extrude", json::array({json::array(), 10}), "Keine Kurven gewählt."},
      {"extrude", json::array({json::array({gap}), 10}),
       "Die Kurve lässt sich nicht als zusammenhängender Draht darstellen."},
      {"extrude", json::array({json::array({flat}), 10}),
       "Aus dieser Kurve lässt sich keine ebene Fläche bilden (geschlossen und eben?)."},
      {"revolve", json::array({json::array({disc}), {1, 1, 1}, {1, 1, 1}, 90}),
       "Die Drehachse hat keine Länge."},
      {"revolve", json::array({json::array(), {0, 0, 0}, {0, 1, 0}, 90}), "Keine Kurven gewählt."},
      {"sweep", json::array({json::array(), line}), "Keine Kurven gewählt."},
      {"loft", json::array({json::array({disc, disc}), true}),
       "Loft nicht möglich (passen die Kurven zueinander?)."},
      {"extrudeTaper", json::array({json::array({profile(rectangle(0, 0, 10, 10))}), 20, 60}),
       "Schräge nicht möglich – Winkel oder Höhe zu groß?"},
      {"extrudeTaper",
       json::array({json::array({profile({{"type", "ellipse"},
                                          {"center", {0, 0}},
                                          {"rx", 10},
                                          {"ry", 5},
                                          {"rotation", 0},
                                          {"start", 0},
                                          {"sweep", 2 * kPi}})}),
                    10, 5}),
       "Schräge nicht möglich – bitte Geraden und Bögen verwenden."},
      {"loft", json::array({json::array({disc}), true}),
       "Für einen Loft braucht es mindestens zwei Kurven."},
      {"pipe", json::array({line, 2, 2}), "Der Innenradius muss kleiner als der Außenradius sein."},
      {"pipe", json::array({line, 0}), "Der Innenradius muss kleiner als der Außenradius sein."},
      {"extrudeTaper", json::array({json::array({line}), 10, 5}),
       "Bitte geschlossene Kurven wählen."},
      {"planarSurface", json::array({json::array({line})}),
       "Bitte geschlossene, ebene Kurven wählen."},
      {"filling", json::array({json::array()}),
       "Für eine Fläche braucht es einen geschlossenen Rand aus Kurven."},
  };
  for (const auto& c : cases) EXPECT_EQ(k.error(c.op, c.args), c.text) << c.op << c.args.dump();
}

// Shorthand for a straight profile between two points. A local variable called `line` hides it, so
// tests that use this helper must not declare one.
json line(double x0, double y0, double x1, double y1, const json& plane = xyPlane()) {
  return profile({{"type", "line"}, {"a", {x0, y0}}, {"b", {x1, y1}}}, plane);
}

// Each of these inputs used to be stored as a body Open CASCADE's own checks reject (checked
// apart from the kernel with its checkshape and bopcheck): sections in one plane lofted into a
// "solid" without volume, a profile wider than the path's bend and a pipe tighter than its
// radius folded through themselves, and a face swept about an axis through it crossed itself
// (or was refused with the kernel's English text). Each must be refused with the operation's text.
TEST(ProfileOps, OperationsAskedForASolidRefuseWhatWouldBeABrokenBody) {
  KernelHarness k;
  const json xz = {{"kind", "xz"}, {"offset", 0}};
  // Runs clockwise from (−5, 0) to (0, 5) in the xz plane. It sets off along z, square to the xy
  // plane, so a circle drawn around x = −5 sits centred on its start.
  const json bend = profile(
      {{"type", "arc"}, {"center", {0, 0}}, {"radius", 5}, {"start", kPi}, {"sweep", -kPi / 2}},
      xz);
  // With radius 3, a pipe of radius 5 would reach past the centre of the bend and overlap itself.
  const json tightArc =
      profile({{"type", "arc"}, {"center", {0, 0}}, {"radius", 3}, {"start", 0}, {"sweep", kPi}});
  // Spans x from −5 to 5, so the y axis runs through its middle and a full turn would cover the
  // same space twice.
  const json square = json::array({profile(rectangle(-5, 0, 10, 10))});
  const char* loftText = "Loft nicht möglich (passen die Kurven zueinander?).";
  const char* revolveText = "Rotieren nicht möglich – schneidet die Kurve die Drehachse?";
  struct Case {
    const char* name;
    const char* op;
    json args;
    const char* text;
  };
  const std::vector<Case> cases{
      {"concentric circles in one plane", "loft",
       json::array({json::array({profile(circle(0, 0, 10)), profile(circle(0, 0, 5))}), true}),
       loftText},
      {"the same, ruled", "loft",
       json::array(
           {json::array({profile(circle(0, 0, 10)), profile(circle(0, 0, 5))}), true, true}),
       loftText},
      {"side by side in one plane", "loft",
       json::array({json::array({profile(circle(20, 0, 10)), profile(circle(0, 0, 5))}), true}),
       loftText},
      {"a profile wider than the bend", "sweep",
       json::array({json::array({profile(circle(-5, 0, 8))}), bend, true}),
       "Sweep nicht möglich (Profil zu groß für die Krümmung der Leitkurve?)."},
      {"a pipe tighter than its radius", "pipe", json::array({tightArc, 5}),
       "Rohr nicht möglich – Radius zu groß für die Biegung der Kurve?"},
      {"a profile across the axis", "revolve", json::array({square, {0, 0, 0}, {0, 1, 0}, 360}),
       revolveText},
      {"an axis through the face", "revolve",
       json::array({json::array({profile(rectangle(0, 0, 10, 10))}), {5, 5, 0}, {5, 5, 1}, 90}),
       revolveText},
  };
  // The case name is printed instead of the arguments, since the rows differ in geometry that is
  // hard to read from JSON.
  for (const auto& c : cases) EXPECT_EQ(k.error(c.op, c.args), c.text) << c.name;
  EXPECT_EQ(k.ok("box", json::parse("[[0,0,0],[1,1,1]]")), "k1") << "nothing was stored";

  // Their sound neighbours still build: the circles a plane apart, a profile narrower than the
  // bend, a wide pipe bend, a profile beside the axis.
  const json loft =
      info(k, k.ok("loft", json::array({json::array({profile(circle(0, 0, 10)),
                                                     profile(circle(0, 0, 5), xyPlane(10))}),
                                        true})));
  // A truncated cone: π · h/3 · (R² + r² + Rr) with R = 10, r = 5 and h = 10, about 1833.
  EXPECT_NEAR(loft["volume"].get<double>(), kPi * 10 / 3 * (100 + 25 + 50), 1e-3);
  const json swept =
      info(k, k.ok("sweep", json::array({json::array({profile(circle(-5, 0, 1))}), bend, true})));
  // Cross-section times length of the path: π · 1² times a quarter circle of radius 5, which is
  // 2.5π long.
  EXPECT_NEAR(swept["volume"].get<double>(), kPi * 2.5 * kPi, 1e-3);
  const json widePipe =
      profile({{"type", "arc"}, {"center", {0, 0}}, {"radius", 30}, {"start", 0}, {"sweep", kPi}});
  EXPECT_NEAR(info(k, k.ok("pipe", json::array({widePipe, 5, 3})))["volume"].get<double>(),
              kPi * 16 * 30 * kPi, 1e-4 * kPi * 16 * 30 * kPi);  // pipe faces are fitted
  const json turned = info(
      k, k.ok("revolve",
              json::array(
                  {json::array({profile(rectangle(0, 0, 10, 10))}), {0, 0, 0}, {0, 1, 0}, 360})));
  // The rectangle has one edge lying on the axis. Touching it is allowed, unlike crossing it, and
  // gives a full cylinder of radius 10 and height 10.
  EXPECT_NEAR(turned["volume"].get<double>(), kPi * 1000, 1e-6);
}

TEST(ProfileOps, FillingSpansAClosedBoundary) {
  KernelHarness k;
  const json square = profile(rectangle(0, 0, 10, 10));
  const json i = info(k, k.ok("filling", json::array({json::array({square})})));
  EXPECT_EQ(i["faces"], 1);
  // The area may be off by half a percent, so the test asks for a face that fills the square, not
  // for an exact plane.
  EXPECT_NEAR(i["area"].get<double>(), 100, 0.5);
  // Four separate lines, picked in any order and direction, close the same ring.
  const json pieces =
      json::array({line(0, 0, 10, 0), line(0, 10, 10, 10), line(10, 10, 10, 0), line(0, 0, 0, 10)});
  // The second and fourth lines run against the direction of the other two, so the ring closes
  // only if the kernel orders and turns the pieces itself.
  const json j = info(k, k.ok("filling", json::array({pieces})));
  EXPECT_EQ(j["faces"], 1);
  EXPECT_NEAR(j["area"].get<double>(), 100, 0.5);
}

TEST(ProfileOps, FillingRefusesABoundaryThatIsNotOneClosedRing) {
  KernelHarness k;
  const char* refusal = "Fläche nicht möglich – bilden die Randkurven einen geschlossenen Rand?";
  // Each boundary fails differently: loose ends, a last side that stops at (0, 1) instead of (0,
  // 0), a branch at a corner, two rings at once, and a loop that closes but encloses nothing.
  const std::vector<std::pair<const char*, json>> cases{
      {"an open L", json::array({line(0, 0, 10, 0), line(10, 0, 10, 10)})},
      {"a gap in the ring", json::array({line(0, 0, 10, 0), line(10, 0, 10, 10),
                                         line(10, 10, 0, 10), line(0, 10, 0, 1)})},
      {"a ring with a spur", json::array({profile(rectangle(0, 0, 10, 10)), line(10, 10, 20, 20)})},
      {"two separate rings",
       json::array({profile(rectangle(0, 0, 10, 10)), profile(rectangle(20, 0, 30, 10))})},
      {"there and back on one line", json::array({line(0, 0, 10, 0), line(10, 0, 0, 0)})},
  };
  for (const auto& [name, boundary] : cases) {
    EXPECT_EQ(k.error("filling", json::array({boundary})), refusal) << name;
  }
  EXPECT_EQ(k.ok("box", json::parse("[[0,0,0],[1,1,1]]")), "k1");  // nothing was stored
}

TEST(ProfileOps, LoftOfClosedAndOpenSectionsIsASurface) {
  KernelHarness k;
  // A full circle and an arc just short of a full turn above it: nearly a cylinder's side.
  const json arc = {
      {"type", "arc"}, {"center", {0, 0}}, {"radius", 5}, {"start", 0}, {"sweep", 2 * kPi - 0.01}};
  // Ruled and smooth lofts must agree here, so both run through the same checks.
  for (bool ruled : {false, true}) {
    const json sections =
        json::array({profile(circle(0, 0, 5), xyPlane(0)), profile(arc, xyPlane(10))});
    const json i = info(k, k.ok("loft", json::array({sections, true, ruled})));
    EXPECT_EQ(i["solids"], 0) << ruled;
    // The full side would be 2π · 5 · 10 = 100π. The arc stops about 0.05 short of closing, which
    // the one percent tolerance covers.
    EXPECT_NEAR(i["area"].get<double>(), 100 * kPi, 0.01 * 100 * kPi) << ruled;
    // Open first, closed second: the same.
    const json reversed = json::array({sections[1], sections[0]});
    // Checked in both orders, so the outcome cannot hang on whether the first section happens to
    // be closed.
    EXPECT_EQ(info(k, k.ok("loft", json::array({reversed, true, ruled})))["solids"], 0);
  }
  // A closed rectangle, an open line and a circle: still one surface through all three.
  const json three =
      json::array({profile(rectangle(-5, -5, 5, 5), xyPlane(0)), line(-5, 0, 5, 0, xyPlane(10)),
                   profile(circle(0, 0, 5), xyPlane(20))});
  const json t = info(k, k.ok("loft", json::array({three, true})));
  EXPECT_EQ(t["solids"], 0);
  // How many faces the mixed loft is divided into is left open; it only has to have some.
  EXPECT_GT(t["faces"].get<int>(), 0);
  // A section too short for the kernel to make an edge of is refused in the loft's own words.
  const json speck = line(0, 0, 1e-7, 0, xyPlane(10));
  // A single unusable section refuses the whole loft; it is not dropped the way a tiny step inside
  // an outline is.
  EXPECT_EQ(k.error("loft", json::array({json::array({profile(circle(0, 0, 5)), speck}), true})),
            "Loft nicht möglich (passen die Kurven zueinander?).");
}

}  // namespace
}  // namespace quarvel::kernel::testing
