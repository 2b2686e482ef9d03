// Editing bodies: sewing and capping, hollowing, face frames, pushing and pulling faces,
// drilling, thickening, copies of faces, fillets and chamfers.

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <memory>
#include <optional>

#include "modelling/face_query_memo.h"
#include "modelling/shape_blocks.h"
#include "modelling/solid_check.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

using geometry::Vec3;

struct FaceFrame {
  Vec3 o, n;
};

// Point and outward unit normal in the middle of a planar face; nothing for other faces.
std::optional<FaceFrame> planarFrame(const TopoDS_Face& face) {
  BRepAdaptor_Surface surface(face);
  if (surface.GetType() != GeomAbs_Plane) return std::nullopt;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  gp_Pnt p;
  gp_Vec n;
  BRepGProp_Face(face).Normal((u0 + u1) / 2, (v0 + v1) / 2, p, n);
  if (n.Magnitude() < 1e-15) return std::nullopt;
  n.Normalize();
  return FaceFrame{fromPnt(p), {n.X(), n.Y(), n.Z()}};
}

json joinFaces(OpContext& c, const Args& a) {
  std::vector<TopoDS_Shape> shapes;
  for (const auto& id : a.texts(0)) shapes.push_back(c.service.shape(id));
  const Sewn sewn = sew(shapes);
  return json{{"id", c.service.store(sewn.shape)}, {"closed", sewn.closed}};
}

json cap(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  BRepBuilderAPI_Sewing sewing(0.001, true, true, true, false);
  for (const auto& f : faceList(body)) sewing.Add(f);
  sewing.Perform();
  const TopoDS_Shape sewed = sewing.SewedShape();
  if (sewed.IsNull()) throw GeometryError("Die Flächen lassen sich nicht verbinden.");
  const int freeCount = sewing.NbFreeEdges();
  if (freeCount == 0) throw GeometryError("Der Körper hat keine offenen Ränder.");

  struct Free {
    TopoDS_Edge edge;
    gp_Pnt a, b;
  };
  std::vector<Free> free;
  for (int i = 1; i <= freeCount; ++i) {
    const TopoDS_Edge e = sewing.FreeEdge(i);
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(e, first, last);
    if (curve.IsNull()) continue;
    free.push_back({e, curve->Value(first), curve->Value(last)});
  }
  std::vector<TopoDS_Shape> caps;
  while (!free.empty()) {
    BRepBuilderAPI_MakeWire loop;
    loop.Add(free.front().edge);
    const gp_Pnt start = free.front().a;
    gp_Pnt end = free.front().b;
    free.erase(free.begin());
    bool closed = end.Distance(start) <= 0.01;
    while (!closed) {
      auto next = free.end();
      bool flipped = false;
      for (auto it = free.begin(); it != free.end(); ++it) {
        if (it->a.Distance(end) <= 0.01) {
          next = it;
          break;
        }
        if (it->b.Distance(end) <= 0.01) {
          next = it;
          flipped = true;
          break;
        }
      }
      if (next == free.end()) break;
      loop.Add(next->edge);
      end = flipped ? next->a : next->b;
      free.erase(next);
      closed = end.Distance(start) <= 0.01;
    }
    if (!closed || !loop.IsDone()) continue;
    BRepBuilderAPI_MakeFace face(loop.Wire(), true);
    if (face.IsDone()) caps.push_back(face.Face());
  }
  if (caps.empty()) throw GeometryError("Kein offener Rand ist eben und geschlossen.");
  std::vector<TopoDS_Shape> parts{sewed};
  parts.insert(parts.end(), caps.begin(), caps.end());
  const Sewn result = sew(parts);
  return json{
      {"id", c.service.store(result.shape)}, {"closed", result.closed}, {"caps", caps.size()}};
}

json shell(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const auto indices = a.integers(1);
  const double thickness = a.number(2);
  TopTools_ListOfShape removed;
  for (int i : indices) removed.Append(faceAt(body, i));
  const double before = volumeOf(body);
  const double size = extent({body}).size;
  const char* refusal = "Aushöhlen nicht möglich – ist die Wandstärke zu groß?";
  BRepOffsetAPI_MakeThickSolid thick;
  thick.MakeThickSolidByJoin(body, removed, -thickness, 0.001, BRepOffset_Skin, false, false,
                             GeomAbs_Intersection, false);
  thick.Build();
  if (!thick.IsDone()) throw GeometryError(refusal);
  const TopoDS_Shape result = thick.Shape();
  const double after = volumeOf(result);
  // Hollowing keeps the body's outer skin, so its box stays: a wall thicker than the body is
  // offset through it and leaves a small inside-out remnant instead.
  const double sizeAfter = extent({result}).size;
  if (after < 1e-6 || !(after <= before - 1e-6) || sizeAfter > 1.001 * size ||
      sizeAfter < 0.999 * size) {
    throw GeometryError(refusal);
  }
  requireValidSolid(result, refusal, FoldCheck::Skip, {body});
  return c.service.store(result);
}

json pullFace(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const TopoDS_Face face = faceAt(body, static_cast<int>(a.number(1)));
  const double distance = a.number(2);
  const auto frame = planarFrame(face);
  if (!frame) throw GeometryError("Das geht nur mit ebenen Flächen.");
  const TopoDS_Shape prism =
      BRepPrimAPI_MakePrism(face, toVec(geometry::vec3Scale(frame->n, distance)), true, true)
          .Shape();
  TopoDS_Shape result = prism;
  if (!subShapes(body, TopAbs_SOLID).empty()) {
    result = unify(bop(distance > 0 ? BoolKind::Union : BoolKind::Difference, body, prism));
  }
  if (faceList(result).empty()) throw GeometryError("Vom Körper bleibt nichts übrig.");
  if (isClosedSolid(body)) {
    requireValidSolid(result, "Die boolesche Operation ist fehlgeschlagen.", FoldCheck::Skip,
                      {body});
  }
  return c.service.store(result);
}

json drill(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const json& holes = a.raw(1);
  if (!holes.is_array()) a.fail(1);
  const double diameter = a.number(2);
  const double depth = a.number(3, 0);
  const double countersink = a.number(4, 0);
  const double size = extent({body}).size * 1.1 + 10;
  const double r = diameter / 2;
  const double l = std::max(0.0, countersink / 2 - r);
  const double u = std::max(0.5, r * 0.1);
  const double length = std::max(u + (depth > 0 ? depth : size), u + l + 0.001);
  std::vector<std::array<double, 2>> profile{{0, 0}};
  if (l > 1e-6) {
    profile.push_back({r + l, 0});
    profile.push_back({r + l, u});
    profile.push_back({r, u + l});
  } else {
    profile.push_back({r, 0});
  }
  profile.push_back({r, length});
  profile.push_back({0, length});
  std::vector<TopoDS_Shape> tools;
  for (const auto& hole : holes) {
    Vec3 p, dir;
    try {
      p = readVec3(hole.at("p"));
      dir = readVec3(hole.at("dir"));
    } catch (...) {
      a.fail(1);
    }
    const double len = geometry::vec3Length(dir);
    if (len < 1e-12) a.fail(1);
    const Vec3 unit = geometry::vec3Scale(dir, 1 / len);
    const Vec3 start = geometry::vec3Sub(p, geometry::vec3Scale(unit, u));
    tools.push_back(lathe(start, geometry::vec3Scale(unit, length), profile));
  }
  // One cut with every tool gives the same body as one cut per hole, much faster.
  const TopoDS_Shape result =
      tools.empty() ? body : unify(bopMany(BoolKind::Difference, body, tools));
  const char* refusal = "Die Bohrung trifft den Körper nicht oder nimmt alles weg.";
  const double after = volumeOf(result);
  if (after < 1e-6 || !(after <= volumeOf(body) - 1e-9)) throw GeometryError(refusal);
  // The holes are Boolean cuts: a solid stays a valid solid, as after the Booleans themselves.
  if (isClosedSolid(body)) requireValidSolid(result, refusal, FoldCheck::Skip, {body});
  return c.service.store(result);
}

// The pieces a surface body thickens into: every shell of the sewn faces and every face that
// sewing left on its own, in exploration order. Thickening only the first of them dropped the
// rest of the body.
std::vector<TopoDS_Shape> thickenPieces(const TopoDS_Shape& body) {
  const auto faces = faceList(body);
  if (faces.size() == 1) return {faces.front()};
  const TopoDS_Shape sewn = sew({body}).shape;
  std::vector<TopoDS_Shape> pieces = subShapes(sewn, TopAbs_SHELL);
  for (TopExp_Explorer e(sewn, TopAbs_FACE, TopAbs_SHELL); e.More(); e.Next()) {
    pieces.push_back(e.Current());
  }
  return pieces;
}

json thicken(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const double thickness = a.number(1);
  const bool symmetric = a.boolean(2, false);
  if (!subShapes(body, TopAbs_SOLID).empty()) {
    throw GeometryError("Das ist schon ein Volumen – hier passt „Aushöhlen“.");
  }
  const char* refusal = "Aufdicken nicht möglich – Wölbung zu eng?";
  const auto pieces = thickenPieces(body);
  if (pieces.empty()) throw GeometryError(refusal);
  auto thick = [&](const TopoDS_Shape& from, double t) {
    BRepOffsetAPI_MakeThickSolid make;
    make.MakeThickSolidBySimple(from, t);
    make.Build();
    if (!make.IsDone()) throw GeometryError(refusal);
    const auto resultShells = subShapes(make.Shape(), TopAbs_SHELL);
    if (resultShells.empty()) throw GeometryError(refusal);
    return solidOf(resultShells.front());
  };
  std::vector<TopoDS_Shape> solids;
  for (const auto& piece : pieces) {
    // The two halves of a symmetric thickening must not share the piece's own face: the fuse
    // of two solids built on one and the same face comes out empty.
    const TopoDS_Shape solid = symmetric
                                   ? bop(BoolKind::Union, thick(piece, thickness / 2),
                                         thick(BRepBuilderAPI_Copy(piece).Shape(), -thickness / 2))
                                   : thick(piece, thickness);
    if (volumeOf(solid) < 1e-6) throw GeometryError(refusal);
    // An offset larger than the surface's bend turns the solid inside out or through itself.
    const TopoDS_Shape unified = unify(solid);
    requireValidSolid(unified, refusal, FoldCheck::Skip);
    solids.push_back(unified);
  }
  return c.service.store(compound(solids));
}

json extractFaces(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  std::vector<TopoDS_Shape> copies;
  for (int i : a.integers(1)) copies.push_back(BRepBuilderAPI_Copy(faceAt(body, i)).Shape());
  json ids = json::array();
  for (const auto& f : copies) ids.push_back(c.service.store(f));
  return ids;
}

json explodeFaces(OpContext& c, const Args& a) {
  json ids = json::array();
  for (const auto& f : faceList(c.service.shape(a.text(0)))) ids.push_back(c.service.store(f));
  return ids;
}

// The edges at the given indices of the edge list; indices without an edge are skipped, but
// a call in which no index names an edge is refused as such rather than as a failed fillet.
std::vector<TopoDS_Edge> pickedEdges(const TopoDS_Shape& body, const std::vector<int>& indices) {
  const auto edges = edgeList(body);
  std::vector<TopoDS_Edge> out;
  for (int i : indices) {
    if (i >= 0 && static_cast<std::size_t>(i) < edges.size()) out.push_back(edges[i]);
  }
  if (out.empty()) throw GeometryError("Diese Kante gibt es nicht (mehr).");
  return out;
}

// A chamfer wider than the face it runs into (more than a cylinder's radius, say) is reported
// as done but leaves a gap in the body; a closed body must come out of a fillet or chamfer
// closed. Checking the shells costs about a hundredth of the operation.
void refuseAnOpenedBody(const TopoDS_Shape& body, const TopoDS_Shape& result, const char* refusal) {
  if (isClosedSolid(body) && !isClosedSolid(result)) throw GeometryError(refusal);
}

constexpr const char* kFilletRefused =
    "Verrunden nicht möglich – Radius zu groß für die angrenzenden Flächen?";
constexpr const char* kChamferRefused = "Fasen nicht möglich – Abstand zu groß?";

json fillet(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const auto edges = pickedEdges(body, a.integers(1));
  const double radius = a.number(2);
  const auto make = std::make_shared<BRepFilletAPI_MakeFillet>(body, ChFi3d_Rational);
  c.afterReply.drop(make);
  {
    const FaceQueryMemo memo;
    for (const auto& e : edges) make->Add(radius, e);
  }
  make->Build();
  if (!make->IsDone()) throw GeometryError(kFilletRefused);
  refuseAnOpenedBody(body, make->Shape(), kFilletRefused);
  return c.service.store(make->Shape());
}

json chamfer(OpContext& c, const Args& a) {
  const TopoDS_Shape& body = c.service.shape(a.text(0));
  const auto edges = pickedEdges(body, a.integers(1));
  const double distance = a.number(2);
  const auto make = std::make_shared<BRepFilletAPI_MakeChamfer>(body);
  c.afterReply.drop(make);
  {
    const FaceQueryMemo memo;
    for (const auto& e : edges) make->Add(distance, e);
  }
  make->Build();
  if (!make->IsDone()) throw GeometryError(kChamferRefused);
  refuseAnOpenedBody(body, make->Shape(), kChamferRefused);
  return c.service.store(make->Shape());
}

}  // namespace

void addEditingOps(OperationTable& table) {
  table["joinFaces"] = joinFaces;
  table["cap"] = cap;
  table["shell"] = shell;
  table["faceFrame"] = [](OpContext& c, const Args& a) -> json {
    const auto frame =
        planarFrame(faceAt(c.service.shape(a.text(0)), static_cast<int>(a.number(1))));
    if (!frame) return json();
    return json{{"o", frame->o}, {"n", frame->n}};
  };
  table["pullFace"] = pullFace;
  table["drill"] = drill;
  table["thicken"] = thicken;
  table["extractFaces"] = extractFaces;
  table["explodeFaces"] = explodeFaces;
  table["fillet"] = fillet;
  table["chamfer"] = chamfer;
}

}  // namespace quarvel::kernel
