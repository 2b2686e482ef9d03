/*
 * Writes kernel edges as JSON segments for a flat drawing. shapeWires walks the wires and gathers
 * what edgeSegs returns for each edge, while edgeSegs chooses the output by curve type and turns
 * it to follow the edge's orientation. Neither keeps state between calls.
 */
#include "contours.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <cmath>

namespace quarvel::kernel {
namespace {

constexpr double kPi = 3.141592653589793;

json xy(const gp_Pnt& p) { return json::array({p.X(), p.Y()}); }

}  // namespace

json edgeSegs(const TopoDS_Edge& edge) {
  json out = json::array();
  if (BRep_Tool::Degenerated(edge)) return out;
  BRepAdaptor_Curve curve(edge);
  // The parameters follow the curve, not the edge, so each branch below has to turn its result
  // around for a reversed edge.
  const double first = curve.FirstParameter();
  const double last = curve.LastParameter();
  const bool reversed = edge.Orientation() == TopAbs_REVERSED;
  if (curve.GetType() == GeomAbs_Line) {
    json a = xy(curve.Value(first));
    json b = xy(curve.Value(last));
    if (reversed) std::swap(a, b);
    out.push_back({{"type", "line"}, {"a", a}, {"b", b}});
    return out;
  }
  if (curve.GetType() == GeomAbs_Circle) {
    const gp_Circ circle = curve.Circle();
    // Seen from +z, a circle runs counter-clockwise when its axis points up, and a reversed edge
    // flips that. Axis down and reversed gives false != true, so counter-clockwise again and "cw"
    // is false.
    const bool ccw = (circle.Axis().Direction().Z() > 0) != reversed;
    // The two ends of a full circle coincide and would not describe an arc, so sweeps above 270°
    // are halved: 0 to 2π becomes 0 to π and π to 2π.
    const int n = std::abs(last - first) > 1.5 * kPi ? 2 : 1;
    std::vector<json> pieces;
    for (int k = 0; k < n; ++k) {
      json a = xy(curve.Value(first + (last - first) * k / n));
      json b = xy(curve.Value(first + (last - first) * (k + 1) / n));
      if (reversed) std::swap(a, b);
      pieces.push_back(
          {{"type", "arc"}, {"a", a}, {"b", b}, {"c", xy(circle.Location())}, {"cw", !ccw}});
    }
    // The pieces were made in curve order with their own ends swapped; the list must turn too, or
    // one piece's end would not meet the next one's start.
    if (reversed) std::reverse(pieces.begin(), pieces.end());
    for (auto& p : pieces) out.push_back(std::move(p));
    return out;
  }
  GCPnts_TangentialDeflection sampler(curve, first, last, 0.1, 0.01, 2, 1e-9, 1e-7);
  std::vector<gp_Pnt> points;
  for (int i = 1; i <= sampler.NbPoints(); ++i) points.push_back(sampler.Value(i));
  if (reversed) std::reverse(points.begin(), points.end());
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    out.push_back({{"type", "line"}, {"a", xy(points[i])}, {"b", xy(points[i + 1])}});
  }
  return out;
}

json shapeWires(const TopoDS_Shape& shape) {
  json wires = json::array();
  for (TopExp_Explorer w(shape, TopAbs_WIRE); w.More(); w.Next()) {
    json segments = json::array();
    for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next()) {
      for (auto& s : edgeSegs(TopoDS::Edge(e.Current()))) segments.push_back(std::move(s));
    }
    // A wire ends up empty when all its edges are degenerated, since edgeSegs returns nothing for
    // those.
    if (!segments.empty()) wires.push_back(std::move(segments));
  }
  return wires;
}

}  // namespace quarvel::kernel
