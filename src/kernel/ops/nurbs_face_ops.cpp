// B-spline faces with their boundary loops, for the IGES writer.

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>

#include "modelling/shape_blocks.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

constexpr const char* kNoIges = "Eine Fläche ließ sich nicht für IGES umwandeln.";

template <class Knots, class Mults>
json fullKnots(const Knots& knots, const Mults& mults) {
  json out = json::array();
  for (int i = knots.Lower(); i <= knots.Upper(); ++i) {
    for (int m = 0; m < mults(i); ++m) out.push_back(knots(i));
  }
  return out;
}

void pushPoint(json& flat, const gp_Pnt& p) {
  flat.push_back(p.X());
  flat.push_back(p.Y());
  flat.push_back(p.Z());
}

// The face's surface over its parameter bounds, with u running backwards on a reversed face:
// IGES has no face orientation, so the written surface's own normal must point out of the body,
// and the loops, which run counter-clockwise about the material as the face is oriented, then
// run counter-clockwise in the written parameters too.
json faceSurface(const TopoDS_Face& face) {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (face.Orientation() == TopAbs_REVERSED) std::swap(u0, u1);
  BRepAdaptor_Surface surface(face, false);
  if (surface.GetType() == GeomAbs_Plane) {
    json poles = json::array();
    for (const auto& [u, v] : {std::pair{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}}) {
      pushPoint(poles, surface.Value(u, v));
    }
    return json{{"degreeU", 1}, {"degreeV", 1}, {"knotsU", {0, 0, 1, 1}}, {"knotsV", {0, 0, 1, 1}},
                {"nu", 2},      {"nv", 2},      {"poles", poles}};
  }
  TColgp_Array2OfPnt grid(1, 17, 1, 17);
  for (int i = 0; i <= 16; ++i) {
    for (int j = 0; j <= 16; ++j) {
      grid.SetValue(i + 1, j + 1, surface.Value(u0 + (u1 - u0) * i / 16, v0 + (v1 - v0) * j / 16));
    }
  }
  GeomAPI_PointsToBSplineSurface fit(grid, 3, 8, GeomAbs_C2, 0.001);
  if (!fit.IsDone()) throw GeometryError(kNoIges);
  const Handle(Geom_BSplineSurface) s = fit.Surface();
  const int nu = s->NbUPoles();
  const int nv = s->NbVPoles();
  json poles = json::array();
  for (int j = 1; j <= nv; ++j) {
    for (int i = 1; i <= nu; ++i) pushPoint(poles, s->Pole(i, j));
  }
  return json{{"degreeU", s->UDegree()},
              {"degreeV", s->VDegree()},
              {"knotsU", fullKnots(s->UKnots(), s->UMultiplicities())},
              {"knotsV", fullKnots(s->VKnots(), s->VMultiplicities())},
              {"nu", nu},
              {"nv", nv},
              {"poles", poles}};
}

json fitCurve(const std::vector<gp_Pnt>& points) {
  json poles = json::array();
  if (points.size() == 2) {
    pushPoint(poles, points[0]);
    pushPoint(poles, points[1]);
    return json{{"degree", 1}, {"knots", {0, 0, 1, 1}}, {"poles", poles}};
  }
  TColgp_Array1OfPnt array(1, static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i)
    array.SetValue(static_cast<int>(i) + 1, points[i]);
  GeomAPI_PointsToBSpline fit(array, 3, 8, GeomAbs_C2, 0.001);
  if (!fit.IsDone()) throw GeometryError(kNoIges);
  const Handle(Geom_BSplineCurve) curve = fit.Curve();
  // The ends are pinned to the samples so that consecutive curves meet exactly.
  curve->SetPole(1, points.front());
  curve->SetPole(curve->NbPoles(), points.back());
  for (int i = 1; i <= curve->NbPoles(); ++i) pushPoint(poles, curve->Pole(i));
  return json{{"degree", curve->Degree()},
              {"knots", fullKnots(curve->Knots(), curve->Multiplicities())},
              {"poles", poles}};
}

// The curves of one boundary loop, each edge in the order and direction the loop runs through
// it on the face: material to the left, in the surface's parameters as written. Rebuilding the
// order from nearest ends cannot tell which way a closed circle runs or which of the two passes
// over a seam comes where, and a loop that doubles back on itself is unreadable.
json wireCurves(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  json curves = json::array();
  for (BRepTools_WireExplorer e(wire, face); e.More(); e.Next()) {
    const TopoDS_Edge& edge = e.Current();
    if (BRep_Tool::Degenerated(edge)) continue;
    BRepAdaptor_Curve curve(edge);
    const int n = curve.GetType() == GeomAbs_Line ? 2 : 25;
    const double first = curve.FirstParameter();
    const double last = curve.LastParameter();
    std::vector<gp_Pnt> points;
    for (int i = 0; i < n; ++i) points.push_back(curve.Value(first + (last - first) * i / (n - 1)));
    if (edge.Orientation() == TopAbs_REVERSED) std::reverse(points.begin(), points.end());
    curves.push_back(fitCurve(points));
  }
  return curves;
}

// Whether every edge of the wire is a seam of the face or degenerated: the loop then runs along
// the surface's own parameter bounds (a whole sphere: one meridian down and up again). Its
// curves in space say nothing of the side of the seam each pass lies on, so a reader projecting
// them finds a loop that encloses nothing; the face is written bounded by its whole surface.
bool alongSurfaceBounds(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (!BRep_Tool::Degenerated(edge) && !BRep_Tool::IsClosed(edge, face)) return false;
  }
  return true;
}

}  // namespace

void addNurbsFaceOps(OperationTable& table) {
  table["nurbsFaces"] = [](OpContext& c, const Args& a) {
    json faces = json::array();
    for (const auto& id : a.texts(0)) {
      for (const TopoDS_Face& face : faceList(c.service.shape(id))) {
        const TopoDS_Wire outer = BRepTools::OuterWire(face);
        json loops = json::array();
        json others = json::array();
        for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
          json curves = wireCurves(TopoDS::Wire(w.Current()), face);
          if (curves.empty()) continue;
          if (!outer.IsNull() && w.Current().IsSame(outer)) {
            loops.insert(loops.begin(), std::move(curves));
          } else {
            others.push_back(std::move(curves));
          }
        }
        if (!outer.IsNull() && others.empty() && alongSurfaceBounds(outer, face)) {
          loops = json::array({json::array()});
        }
        for (auto& l : others) loops.push_back(std::move(l));
        if (loops.empty()) continue;
        faces.push_back(json{{"surface", faceSurface(face)}, {"loops", std::move(loops)}});
      }
    }
    return faces;
  };
}

}  // namespace quarvel::kernel
