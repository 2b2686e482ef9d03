// The kernel's port of the plane mapping and curve evaluation against the table of cases that
// the page's geometry core is checked against as well.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "geometry/curve.h"
#include "geometry/plane.h"

namespace quarvel::geometry {
namespace {

using json = nlohmann::json;

// The table is parsed on the first call and kept for the whole run, so the references that the
// tests loop over stay valid. A file that cannot be opened ends in a parse exception, which leaves
// the static unset, and the next call tries again.
const json& cases() {
  static const json table = [] {
    std::ifstream in(QUARVEL_GEOMETRY_CASES);
    return json::parse(in);
  }();
  return table;
}

// A kind other than "xz" or "yz" falls through to the xy plane, so a misspelt kind in the table is
// not reported here.
Plane plane(const json& v) {
  Plane p;
  const std::string kind = v["kind"];
  p.kind = kind == "xz" ? PlaneKind::xz : kind == "yz" ? PlaneKind::yz : PlaneKind::xy;
  p.offset = v["offset"];
  // The transform is optional and is asked for first, because operator[] on a const json must not
  // be given a key that is absent.
  if (v.contains("xf")) {
    Transform3D m{};
    for (int i = 0; i < 12; ++i) m[i] = v["xf"][i];
    p.xf = m;
  }
  return p;
}

Vec2 vec2(const json& v) { return {v[0].get<double>(), v[1].get<double>()}; }

// Calls itself for the segments of a composite curve. A type that matches none of the names is
// read as such a composite and therefore needs "segments".
Curve2D curve(const json& v) {
  const std::string type = v["type"];
  if (type == "line") return {Line2D{vec2(v["a"]), vec2(v["b"])}};
  if (type == "circle") return {Circle2D{vec2(v["center"]), v["radius"]}};
  if (type == "arc") return {Arc2D{vec2(v["center"]), v["radius"], v["start"], v["sweep"]}};
  if (type == "ellipse") {
    return {Ellipse2D{vec2(v["center"]), v["rx"], v["ry"], v["rotation"], v["start"], v["sweep"]}};
  }
  if (type == "polyline") {
    Polyline2D p;
    for (const auto& q : v["points"]) p.points.push_back(vec2(q));
    p.closed = v.value("closed", false);
    return {p};
  }
  if (type == "nurbs") {
    Nurbs2D n;
    n.degree = v["degree"];
    for (const auto& q : v["points"]) n.points.push_back(vec2(q));
    n.knots = v["knots"].get<std::vector<double>>();
    // Without weights in the case the vector keeps its default, so the code under test meets a
    // curve with no weights given.
    if (v.contains("weights")) n.weights = v["weights"].get<std::vector<double>>();
    return {n};
  }
  PolyCurve2D p;
  for (const auto& s : v["segments"]) p.segments.push_back(curve(s));
  return {p};
}

// N comes from the computed array, so surplus numbers in the table go unnoticed. The tolerance is
// absolute, and a failing component does not stop the others from being compared.
template <std::size_t N>
void expectNear(const std::array<double, N>& got, const json& want, const std::string& what) {
  for (std::size_t i = 0; i < N; ++i) EXPECT_NEAR(got[i], want[i].get<double>(), 1e-12) << what;
}

TEST(GeometryPort, PlaneToWorldMatchesTheSharedCases) {
  for (const auto& c : cases()["planeToWorld"]) {
    const Plane p = plane(c["plane"]);
    expectNear(planeToWorld(p, vec2(c["p"])), c["world"], c.dump());
    // The way back starts from the computed world point, not from the table's, so this checks that
    // the two functions undo each other.
    expectNear(worldToPlane(p, planeToWorld(p, vec2(c["p"]))), c["p"], c.dump());
  }
}

TEST(GeometryPort, PlaneFramesAndBasesMatchTheSharedCases) {
  for (const auto& c : cases()["planeFrame"]) {
    // Both functions have to return the same origin and axes for these planes.
    for (const PlaneFrame& f : {planeFrame(plane(c["plane"])), planeBasis(plane(c["plane"]))}) {
      expectNear(f.o, c["o"], c.dump());
      expectNear(f.u, c["u"], c.dump());
      expectNear(f.v, c["v"], c.dump());
      expectNear(f.n, c["n"], c.dump());
    }
  }
  for (const auto& c : cases()["normalBasis"]) {
    const Vec3 n{c["n"][0], c["n"][1], c["n"][2]};
    const NormalBasis b = normalBasis(n);
    expectNear(b.x, c["x"], c.dump());
    expectNear(b.y, c["y"], c.dump());
  }
}

TEST(GeometryPort, CurvePointsAndSpansMatchTheSharedCases) {
  for (const auto& c : cases()["curvePointAt"]) {
    expectNear(curvePointAt(curve(c["curve"]), c["t"]), c["point"], c.dump());
  }
  for (const auto& c : cases()["nurbsFindSpan"]) {
    // Copied by value, since the curve it is taken from is a temporary that ends with this
    // statement.
    const auto n = std::get<Nurbs2D>(curve(c["curve"]).kind);
    EXPECT_EQ(nurbsFindSpan(n, c["t"]), c["span"].get<int>()) << c.dump();
  }
  for (const auto& c : cases()["curveSegments"]) {
    EXPECT_EQ(curveSegments(curve(c["curve"])).size(), c["count"].get<std::size_t>()) << c.dump();
  }
}

TEST(GeometryPort, TessellationMatchesTheSharedCases) {
  for (const auto& c : cases()["tessellateCurve"]) {
    const Tessellation t = tessellateCurve(curve(c["curve"]), c["tol"]);
    // Points and parameters run in parallel, and the last of both is read below, so a mismatch
    // ends the test here.
    ASSERT_EQ(t.pts.size(), t.ts.size());
    // A run of n pieces has n + 1 points: 5 points make 4 pieces.
    EXPECT_EQ(t.pts.size() - 1, c["pieces"].get<std::size_t>()) << c.dump();
    if (c.contains("lastT")) {
      EXPECT_DOUBLE_EQ(t.ts.back(), c["lastT"].get<double>()) << c.dump();
      expectNear(t.pts.back(), c["lastPoint"], c.dump());
    }
  }
}

TEST(GeometryPort, NurbsTessellationStaysWithinTheChordTolerance) {
  // The weights 1, √2/2, 1 make this an exact quarter of the unit circle from (1,0) to (0,1). The
  // knot vector needs points + degree + 1 = 3 + 2 + 1 = 6 entries.
  const Curve2D c = curve(json::parse(R"({"type":"nurbs","degree":2,"points":[[1,0],[1,1],[0,1]],
      "weights":[1,0.7071067811865476,1],"knots":[0,0,0,1,1,1]})"));
  const Tessellation t = tessellateCurve(c, 0.001);
  for (std::size_t i = 0; i + 1 < t.pts.size(); ++i) {
    // The curve at the middle parameter is compared with the middle of the chord. That distance is
    // never smaller than the one to the chord itself, so the check is at least as strict as the
    // tolerance.
    const Vec2 mid = curvePointAt(c, (t.ts[i] + t.ts[i + 1]) / 2);
    const Vec2 chord{(t.pts[i][0] + t.pts[i + 1][0]) / 2, (t.pts[i][1] + t.pts[i + 1][1]) / 2};
    EXPECT_LE(std::hypot(mid[0] - chord[0], mid[1] - chord[1]), 0.001);
  }
}

}  // namespace
}  // namespace quarvel::geometry
