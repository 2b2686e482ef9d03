// A region minus many tools cut tile by tile must give the wires of the one Boolean of the
// whole region with all tools at once: the same segments, ends and centres within 1e-9.

#include "modelling/tiled_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modelling/contours.h"
#include "modelling/profile_shapes.h"
#include "modelling/shape_blocks.h"

namespace quarvel::kernel {
namespace {

struct Seg {
  std::string type;
  double ax, ay, bx, by, cx = 0, cy = 0;
  bool cw = false;
};

// The segments with their ends in one order (the lower end first), as a reversed wire gives
// the same segments the other way round.
std::vector<Seg> segmentsOf(const json& wires) {
  std::vector<Seg> out;
  for (const auto& wire : wires) {
    for (const auto& s : wire) {
      Seg g{s["type"], s["a"][0], s["a"][1], s["b"][0], s["b"][1]};
      if (g.type == "arc") {
        g.cx = s["c"][0];
        g.cy = s["c"][1];
        g.cw = s["cw"];
      }
      const bool swap = std::round(g.bx * 1e6) < std::round(g.ax * 1e6) ||
                        (std::round(g.bx * 1e6) == std::round(g.ax * 1e6) && g.by < g.ay);
      if (swap) {
        std::swap(g.ax, g.bx);
        std::swap(g.ay, g.by);
        g.cw = !g.cw;
      }
      out.push_back(g);
    }
  }
  return out;
}

double apart(const Seg& p, const Seg& q) {
  if (p.type != q.type || (p.type == "arc" && p.cw != q.cw)) return 1e300;
  return std::max({std::abs(p.ax - q.ax), std::abs(p.ay - q.ay), std::abs(p.bx - q.bx),
                   std::abs(p.by - q.by), std::abs(p.cx - q.cx), std::abs(p.cy - q.cy)});
}

// Every segment of one list matched by its own segment of the other within tol.
void expectSameSegments(const json& expected, const json& actual, const std::string& what) {
  const auto want = segmentsOf(expected);
  auto got = segmentsOf(actual);
  ASSERT_EQ(want.size(), got.size()) << what;
  std::vector<bool> used(got.size(), false);
  for (const auto& w : want) {
    std::size_t best = got.size();
    double d = 1e300;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (used[i]) continue;
      const double e = apart(w, got[i]);
      if (e < d) {
        d = e;
        best = i;
      }
    }
    ASSERT_LT(d, 1e-9) << what << ": no match for " << w.type << " (" << w.ax << ", " << w.ay
                       << ") – (" << w.bx << ", " << w.by << ")";
    used[best] = true;
  }
}

TopoDS_Shape circle(double x, double y, double r) {
  return planarFaces({Profile{{geometry::Circle2D{{x, y}, r}}, {}}}).front();
}

TopoDS_Shape polygon(const std::vector<geometry::Vec2>& points) {
  return planarFaces({Profile{{geometry::Polyline2D{points, true}}, {}}}).front();
}

// The straightforward way: one Boolean of the region with every tool.
json wholeBoolean(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools) {
  json wires = json::array();
  for (const auto& face : faceList(bopMany(BoolKind::Difference, region, tools))) {
    if (std::abs(areaOf(face)) < 1e-9) continue;
    for (auto& w : shapeWires(face)) wires.push_back(std::move(w));
  }
  return wires;
}

TEST(TiledCut, GivesTheWiresOfOneBooleanOfTheWholeRegion) {
  // An L-shaped region over a 6 × 6 grid of round islands 25 apart, grown from apart to
  // overlapping their neighbours and to leaving only small pieces between four of them, with
  // a square island across the region's edge and one across a concave corner; tiles of at
  // most four tools, so that borders cross circles, lines and the pieces between islands.
  const TopoDS_Shape region = polygon({{2, 2}, {148, 2}, {148, 80}, {90, 80}, {90, 148}, {2, 148}});
  for (double r : {5.0, 9.5, 12.9, 17.3}) {
    std::vector<TopoDS_Shape> tools;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) tools.push_back(circle(12.5 + 25 * i, 12.5 + 25 * j, r));
    }
    tools.push_back(polygon({{140, 30}, {155, 38}, {147, 53}, {132, 45}}));
    tools.push_back(polygon({{84, 74}, {97, 76}, {95, 89}, {82, 87}}));
    const std::string what = "islands of radius " + std::to_string(r);
    const auto tiled = cutInTiles(region, tools, 4);
    ASSERT_TRUE(tiled.has_value()) << what;
    const json whole = wholeBoolean(region, tools);
    EXPECT_EQ(tiled->size(), whole.size()) << what;
    expectSameSegments(whole, *tiled, what);
    // Cutting along the tools' boundaries and keeping what lies outside them is the same too.
    json split = json::array();
    for (const auto& face : faceList(cutBySplitting(region, tools))) {
      if (std::abs(areaOf(face)) < 1e-9) continue;
      for (auto& w : shapeWires(face)) split.push_back(std::move(w));
    }
    expectSameSegments(whole, split, what + " (split)");
  }
}

}  // namespace
}  // namespace quarvel::kernel
