/*
 * Turns sketch profiles into kernel geometry. baseShapes sends closed profiles through
 * groupProfilesByPlane and planarFaces, which uses nestOutlines to tell outer outlines from holes,
 * and makes plain wires of the open ones. Both paths go through wire, which splits a curve into
 * segments and has segmentEdges build an edge for each in the plane's frame. Everything is passed
 * by value or const reference, with no state between calls.
 */
#include "profile_shapes.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Precision.hxx>
#include <ShapeFix_Face.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include "geometry/polygon.h"
#include "modelling/shape_blocks.h"

namespace quarvel::kernel {

using namespace geometry;

namespace {
constexpr double kPi = 3.141592653589793;

// Planes with the same text share a group. The offset is rounded to six decimals, so 1.0 and
// 1.0000001 both give "1.000000", while 17 significant digits keep any two different transform
// values apart.
std::string planeKey(const Plane& p) {
  char offset[64];
  std::snprintf(offset, sizeof offset, "%.6f", p.offset);
  std::string key = std::string(planeKindName(p.kind)) + "|" + offset + "|";
  if (p.xf) {
    for (double v : *p.xf) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g,", v);
      key += buf;
    }
  } else {
    key += "-";
  }
  return key;
}

// The index wraps, so the closing side counts whether or not the first point is repeated, and the
// absolute value drops the direction. The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives 4.
double shoelace(const std::vector<Vec2>& pts) {
  double a = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2& p = pts[i];
    const Vec2& q = pts[(i + 1) % pts.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return std::abs(a) / 2;
}

}  // namespace

Vec3 mapPoint(const PlaneFrame& b, const Vec2& p) {
  return {b.o[0] + p[0] * b.u[0] + p[1] * b.v[0], b.o[1] + p[0] * b.u[1] + p[1] * b.v[1],
          b.o[2] + p[0] * b.u[2] + p[1] * b.v[2]};
}

gp_Ax2 ax2(const Plane& plane, const Vec2& center, double angle) {
  const PlaneFrame b = planeBasis(plane);
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const Vec3 x{b.u[0] * c + b.v[0] * s, b.u[1] * c + b.v[1] * s, b.u[2] * c + b.v[2] * s};
  return gp_Ax2(toPnt(mapPoint(b, center)), toDir(b.n), toDir(x));
}

TopoDS_Edge nurbsEdge(const Nurbs2D& c, const Plane& plane) {
  const PlaneFrame b = planeBasis(plane);
  TColgp_Array1OfPnt poles(1, static_cast<int>(c.points.size()));
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    poles.SetValue(static_cast<int>(i) + 1, toPnt(mapPoint(b, c.points[i])));
  }
  // The curve lists repeated knots one by one, but the kernel wants distinct values with
  // multiplicities: 0, 0, 0, 1, 1, 1 becomes values 0, 1 with multiplicities 3, 3. Knots within
  // 1e-12 of the last kept value count as repeats.
  std::vector<double> values;
  std::vector<int> mults;
  for (double k : c.knots) {
    if (!values.empty() && std::abs(k - values.back()) <= 1e-12) {
      ++mults.back();
    } else {
      values.push_back(k);
      mults.push_back(1);
    }
  }
  TColStd_Array1OfReal knots(1, static_cast<int>(values.size()));
  TColStd_Array1OfInteger multiplicities(1, static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    knots.SetValue(static_cast<int>(i) + 1, values[i]);
    multiplicities.SetValue(static_cast<int>(i) + 1, mults[i]);
  }
  Handle(Geom_BSplineCurve) curve;
  if (c.weights) {
    TColStd_Array1OfReal weights(1, static_cast<int>(c.weights->size()));
    for (std::size_t i = 0; i < c.weights->size(); ++i) {
      weights.SetValue(static_cast<int>(i) + 1, (*c.weights)[i]);
    }
    curve = new Geom_BSplineCurve(poles, weights, knots, multiplicities, c.degree, false);
  } else {
    curve = new Geom_BSplineCurve(poles, knots, multiplicities, c.degree, false);
  }
  const auto [t0, t1] = nurbsDomain(c);
  BRepBuilderAPI_MakeEdge edge(curve, t0, t1);
  return edge.Edge();
}

// Returns a list because a segment can give no edge (a tiny line), one edge, or several (a
// composite curve). Each edge runs in the segment's direction.
std::vector<TopoDS_Edge> segmentEdges(const Curve2D& segment, const Plane& plane) {
  if (const auto* l = std::get_if<Line2D>(&segment.kind)) {
    const PlaneFrame b = planeBasis(plane);
    const gp_Pnt a = toPnt(mapPoint(b, l->a));
    const gp_Pnt e = toPnt(mapPoint(b, l->b));
    // Below the kernel's precision no edge can be made; the neighbours join across such a step.
    if (a.Distance(e) < Precision::Confusion()) return {};
    return {BRepBuilderAPI_MakeEdge(a, e).Edge()};
  }
  if (const auto* arc = std::get_if<Arc2D>(&segment.kind)) {
    const gp_Circ circle(ax2(plane, arc->center), arc->radius);
    double u0, u1;
    // A full turn gets exactly 2π, so that rounding in the sweep leaves no gap or overlap at the
    // seam.
    if (std::abs(std::abs(arc->sweep) - 2 * kPi) < 1e-9) {
      u0 = arc->start;
      u1 = arc->start + 2 * kPi;
    } else {
      // The edge is built over rising parameters and takes its direction from the reversal below:
      // start 1 with sweep -0.5 gives the range 0.5 to 1, reversed.
      u0 = std::min(arc->start, arc->start + arc->sweep);
      u1 = std::max(arc->start, arc->start + arc->sweep);
    }
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(circle, u0, u1).Edge();
    if (arc->sweep < 0) edge = TopoDS::Edge(edge.Reversed());
    return {edge};
  }
  if (const auto* e = std::get_if<Ellipse2D>(&segment.kind)) {
    double rotation = e->rotation;
    double major = e->rx;
    double minor = e->ry;
    double shift = 0;
    // gp_Elips demands a major radius not below the minor one. Exchanging the radii turns the x
    // axis by 90°, so the parameters move back by 90° to reach the same points: with rx 1 and ry
    // 2, parameter 0 becomes -π/2 and still gives (1, 0) in the unrotated frame.
    if (e->rx < e->ry) {
      rotation += kPi / 2;
      std::swap(major, minor);
      shift = -kPi / 2;
    }
    const gp_Elips ellipse(ax2(plane, e->center, rotation), major, minor);
    const double u0 = std::min(e->start, e->start + e->sweep) + shift;
    const double u1 = std::max(e->start, e->start + e->sweep) + shift;
    TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(ellipse, u0, u1).Edge();
    if (e->sweep < 0) edge = TopoDS::Edge(edge.Reversed());
    return {edge};
  }
  if (const auto* n = std::get_if<Nurbs2D>(&segment.kind)) return {nurbsEdge(*n, plane)};
  // Polylines, circles and polycurves never reach here: curveSegments splits them.
  std::vector<TopoDS_Edge> out;
  // Pieces that are themselves composite are left out, so one that came back unsplit cannot make
  // this function call itself forever.
  for (const auto& s : curveSegments(segment)) {
    if (!std::holds_alternative<Polyline2D>(s.kind) && !std::holds_alternative<Circle2D>(s.kind) &&
        !std::holds_alternative<PolyCurve2D>(s.kind)) {
      for (auto& edge : segmentEdges(s, plane)) out.push_back(edge);
    }
  }
  return out;
}

TopoDS_Wire wire(const Profile& profile) {
  BRepBuilderAPI_MakeWire make;
  for (const auto& segment : curveSegments(profile.curve)) {
    for (const auto& edge : segmentEdges(segment, profile.plane)) make.Add(edge);
  }
  // An empty builder is not done either, so a curve whose segments were all too short for an edge
  // ends here too.
  if (!make.IsDone()) {
    throw GeometryError("Die Kurve lässt sich nicht als zusammenhängender Draht darstellen.");
  }
  return make.Wire();
}

// Only the first and last points matter, compared in sketch coordinates. The tessellation must
// hold at least one point.
bool isClosedProfile(const Profile& profile) {
  const Tessellation t = tessellateCurve(profile.curve, 1);
  const Vec2& a = t.pts.front();
  const Vec2& b = t.pts.back();
  return std::hypot(a[0] - b[0], a[1] - b[1]) < 1e-6;
}

// Groups stand in the order their planes first appear, and profiles keep their input order within
// a group.
std::vector<std::vector<Profile>> groupProfilesByPlane(const std::vector<Profile>& profiles) {
  std::vector<std::string> keys;
  std::vector<std::vector<Profile>> groups;
  for (const auto& p : profiles) {
    const std::string key = planeKey(p.plane);
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != key) ++i;
    if (i == keys.size()) {
      keys.push_back(key);
      groups.emplace_back();
    }
    groups[i].push_back(p);
  }
  return groups;
}

// Sorts outlines by how many larger ones surround them: an even depth starts a face, an odd depth
// is a hole. Three concentric circles have depths 0, 1 and 2, giving a ring from the first two and
// a separate disc from the third. The results are indexes into the given profiles, which must
// share one plane.
std::vector<Nesting> nestOutlines(const std::vector<Profile>& profiles) {
  const std::size_t n = profiles.size();
  std::vector<std::vector<Vec2>> outlines(n);
  std::vector<double> areas(n);
  for (std::size_t i = 0; i < n; ++i) {
    outlines[i] = tessellateCurve(profiles[i].curve, 0.1).pts;
    areas[i] = shoelace(outlines[i]);
  }
  // A point outside an outline's box is outside the outline: with many outlines (a pocket
  // with a thousand islands) the box spares nearly every polygon test.
  std::vector<std::array<double, 4>> boxes(n, {1e300, 1e300, -1e300, -1e300});
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& p : outlines[i]) {
      boxes[i] = {std::min(boxes[i][0], p[0]), std::min(boxes[i][1], p[1]),
                  std::max(boxes[i][2], p[0]), std::max(boxes[i][3], p[1])};
    }
  }
  // One point stands for the whole outline i, which holds as long as the outlines do not cross.
  auto inside = [&](std::size_t i, std::size_t j) {
    const Vec2& p = outlines[i].front();
    const auto& b = boxes[j];
    return p[0] >= b[0] && p[1] >= b[1] && p[0] <= b[2] && p[1] <= b[3] &&
           pointInPolygon(p, outlines[j]);
  };
  std::vector<int> depth(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // The strict area comparison keeps two outlines of equal size from each counting as inside
      // the other.
      if (i != j && areas[j] > areas[i] && inside(i, j)) ++depth[i];
    }
  }
  std::vector<Nesting> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (depth[i] % 2 != 0) continue;
    Nesting nest{i, {}};
    for (std::size_t j = 0; j < n; ++j) {
      // Exactly one level deeper picks the direct holes; a hole in an island goes to the island,
      // not to the outline around both.
      if (j != i && depth[j] == depth[i] + 1 && areas[j] < areas[i] && inside(j, i)) {
        nest.holes.push_back(j);
      }
    }
    out.push_back(nest);
  }
  return out;
}

std::vector<TopoDS_Face> planarFaces(const std::vector<Profile>& profiles) {
  std::vector<TopoDS_Face> faces;
  for (const auto& nest : nestOutlines(profiles)) {
    // The true flag accepts only a planar wire, so a curve that leaves its plane fails here.
    BRepBuilderAPI_MakeFace make(wire(profiles[nest.outer]), true);
    if (!make.IsDone()) {
      throw GeometryError(
          "Aus dieser Kurve lässt sich keine ebene Fläche bilden (geschlossen und eben?).");
    }
    // A hole has to run against the outer wire, but profiles may be drawn in either direction, so
    // ShapeFix_Face settles the final orientation below.
    for (std::size_t h : nest.holes) make.Add(TopoDS::Wire(wire(profiles[h]).Reversed()));
    ShapeFix_Face fix(make.Face());
    fix.Perform();
    // A closed outline without area (all points on one line) would give a solid of volume 0
    // that looks like a success.
    if (areaOf(fix.Face()) < 1e-12) {
      throw GeometryError(
          "Aus dieser Kurve lässt sich keine ebene Fläche bilden (geschlossen und eben?).");
    }
    faces.push_back(fix.Face());
  }
  return faces;
}

std::vector<TopoDS_Shape> baseShapes(const std::vector<Profile>& profiles) {
  std::vector<Profile> closed;
  std::vector<Profile> open;
  for (const auto& p : profiles) (isClosedProfile(p) ? closed : open).push_back(p);
  std::vector<TopoDS_Shape> out;
  // The results do not line up with the input indexes: a hole disappears into its outer face, so
  // there can be fewer shapes than profiles.
  for (const auto& group : groupProfilesByPlane(closed)) {
    for (const auto& f : planarFaces(group)) out.push_back(f);
  }
  for (const auto& p : open) out.push_back(wire(p));
  return out;
}

}  // namespace quarvel::kernel
