#include "shape_blocks.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <OSD_Parallel.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Solid.hxx>
#include <atomic>
#include <cmath>
#include <gp_GTrsf.hxx>
#include <gp_Mat.hxx>
#include <gp_XYZ.hxx>

namespace quarvel::kernel {

using geometry::Vec3;

gp_Trsf trsfOf(const geometry::Transform3D& m) {
  gp_Trsf t;
  t.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
  return t;
}

TopoDS_Shape transformed(const TopoDS_Shape& shape, const gp_Trsf& trsf) {
  BRepBuilderAPI_Transform op(shape, trsf, true);
  return op.Shape();
}

TopoDS_Shape transformed(const TopoDS_Shape& shape, const geometry::Transform3D& m) {
  const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  // Columns that are orthogonal and of one length: a rotation or mirror times a uniform scale.
  double gram[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      gram[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];
    }
  }
  const double square = (gram[0][0] + gram[1][1] + gram[2][2]) / 3;
  if (!(square > 0) || !(std::abs(det) > 1e-12 * square * std::sqrt(square))) {
    throw GeometryError("Diese Lage lässt sich nicht anwenden: sie drückt den Körper flach.");
  }
  bool similarity = true;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (std::abs(gram[i][j] - (i == j ? square : 0)) > 1e-9 * square) similarity = false;
    }
  }
  if (similarity) return transformed(shape, trsfOf(m));
  // Stretching or shear: the kernel's plain transformation would quietly make it a uniform
  // scale, so the shape goes through the general one (its faces become B-spline surfaces).
  gp_GTrsf general;
  general.SetVectorialPart(
      gp_Mat(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]));
  general.SetTranslationPart(gp_XYZ(m[3], m[7], m[11]));
  BRepBuilderAPI_GTransform op(shape, general, true);
  if (!op.IsDone()) throw GeometryError("Die Geometrie-Operation ist fehlgeschlagen.");
  return op.Shape();
}

TopoDS_Shape compound(const std::vector<TopoDS_Shape>& shapes) {
  if (shapes.size() == 1) return shapes.front();
  BRep_Builder builder;
  TopoDS_Compound c;
  builder.MakeCompound(c);
  for (const auto& s : shapes) builder.Add(c, s);
  return c;
}

TopoDS_Shape bop(BoolKind kind, const TopoDS_Shape& a, const TopoDS_Shape& b) {
  return bopMany(kind, a, {b});
}

namespace {

// Open CASCADE can run the steps of a Boolean or a split on several threads, with the same
// result. With
// few faces starting the threads costs more than it saves (a box and a cylinder: 1–3 ms
// slower); from about a hundred faces on (a plate with fifty holes and more) it saves a fifth.
bool worthRunningInParallel(const TopoDS_Shape& a, const std::vector<TopoDS_Shape>& tools) {
  constexpr int enough = 100;
  int faces = 0;
  auto count = [&](const TopoDS_Shape& s) {
    for (TopExp_Explorer e(s, TopAbs_FACE); e.More() && faces < enough; e.Next()) ++faces;
  };
  count(a);
  for (const auto& t : tools) count(t);
  return faces >= enough;
}

}  // namespace

TopoDS_Shape bopMany(BoolKind kind, const TopoDS_Shape& a, const std::vector<TopoDS_Shape>& tools) {
  // The operation objects are made empty and built once: their two-shape constructors already
  // compute the result, and a Build() after that computed the whole Boolean a second time.
  const bool parallel = worthRunningInParallel(a, tools);
  TopTools_ListOfShape arguments;
  arguments.Append(a);
  TopTools_ListOfShape toolList;
  for (const auto& t : tools) toolList.Append(t);
  auto finish = [&](BRepAlgoAPI_BooleanOperation& op) {
    op.SetArguments(arguments);
    op.SetTools(toolList);
    op.SetRunParallel(parallel);
    // Nothing asks the operation which input became which output; collecting that history
    // costs time in every Boolean and leaves the result as it is.
    op.SetToFillHistory(false);
    op.Build();
    if (!op.IsDone() || op.HasErrors()) {
      throw GeometryError("Die boolesche Operation ist fehlgeschlagen.");
    }
    return op.Shape();
  };
  switch (kind) {
    case BoolKind::Union: {
      BRepAlgoAPI_Fuse op;
      return finish(op);
    }
    case BoolKind::Difference: {
      BRepAlgoAPI_Cut op;
      return finish(op);
    }
    case BoolKind::Intersection: {
      BRepAlgoAPI_Common op;
      return finish(op);
    }
  }
  throw GeometryError("Die boolesche Operation ist fehlgeschlagen.");
}

TopoDS_Shape unify(const TopoDS_Shape& shape) {
  ShapeUpgrade_UnifySameDomain u(shape, true, true, false);
  u.Build();
  return u.Shape();
}

std::vector<TopoDS_Shape> subShapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) {
  std::vector<TopoDS_Shape> out;
  for (TopExp_Explorer e(shape, kind); e.More(); e.Next()) out.push_back(e.Current());
  return out;
}

std::vector<TopoDS_Face> faceList(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> out;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    out.push_back(TopoDS::Face(e.Current()));
  }
  return out;
}

TopoDS_Face faceAt(const TopoDS_Shape& shape, int index) {
  int i = 0;
  if (index >= 0) {
    for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next(), ++i) {
      if (i == index) return TopoDS::Face(e.Current());
    }
  }
  throw GeometryError("Diese Fläche gibt es nicht (mehr).");
}

std::vector<TopoDS_Edge> edgeList(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, TopAbs_EDGE, map);
  std::vector<TopoDS_Edge> out;
  out.reserve(map.Extent());
  for (int i = 1; i <= map.Extent(); ++i) out.push_back(TopoDS::Edge(map(i)));
  return out;
}

void addExactBox(const TopoDS_Shape& shape, Bnd_Box& box) {
  // The exact box of a shape made of faces is the union of the exact boxes of its faces, and
  // those are independent of each other: they are computed on all threads. The kernel's own
  // function goes through the faces one by one and costs more than meshing a filleted body.
  // Shapes with edges or vertices outside faces take the kernel's way, as does any face whose
  // box fails, so that the result is the kernel's in every case.
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  const bool onlyFaces = !TopExp_Explorer(shape, TopAbs_EDGE, TopAbs_FACE).More() &&
                         !TopExp_Explorer(shape, TopAbs_VERTEX, TopAbs_EDGE).More();
  if (!onlyFaces || faces.Extent() < 2) {
    BRepBndLib::AddOptimal(shape, box, false, false);
    return;
  }
  std::vector<Bnd_Box> boxes(faces.Extent());
  std::atomic<bool> failed{false};
  OSD_Parallel::For(0, faces.Extent(), [&](int i) {
    try {
      BRepBndLib::AddOptimal(faces(i + 1), boxes[i], false, false);
    } catch (...) {
      failed = true;
    }
  });
  if (failed) {
    BRepBndLib::AddOptimal(shape, box, false, false);
    return;
  }
  for (const Bnd_Box& b : boxes) {
    if (!b.IsVoid()) box.Add(b);
  }
}

Extent extent(const std::vector<TopoDS_Shape>& shapes) {
  Bnd_Box box;
  for (const auto& s : shapes) {
    if (!s.IsNull()) addExactBox(s, box);
  }
  if (box.IsVoid()) throw GeometryError("Der Körper ist leer.");
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  return {std::hypot(x1 - x0, y1 - y0, z1 - z0), {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2}};
}

double volumeOf(const TopoDS_Shape& shape) {
  // The adaptive integration to a relative error: exact enough for the plausibility checks and
  // for `info`. The Gauss–Kronrod variant never returned on a flat sewn shell (a degenerate
  // pyramid), and the plain default is off by up to 3e-4 on B-spline faces.
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props, 1e-7);
  return std::abs(props.Mass());
}

double areaOf(const TopoDS_Shape& shape) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(shape, props);
  return props.Mass();
}

TopoDS_Face polygonFace(const std::vector<Vec3>& points) {
  BRepBuilderAPI_MakePolygon polygon;
  for (const auto& p : points) polygon.Add(toPnt(p));
  polygon.Close();
  BRepBuilderAPI_MakeFace face(polygon.Wire(), true);
  return face.Face();
}

TopoDS_Shape solidOf(const TopoDS_Shape& shell) {
  BRepBuilderAPI_MakeSolid make(TopoDS::Shell(shell));
  TopoDS_Solid solid = make.Solid();
  BRepLib::OrientClosedSolid(solid);
  return solid;
}

Sewn sew(const std::vector<TopoDS_Shape>& shapes) {
  BRepBuilderAPI_Sewing sewing(0.001, true, true, true, false);
  for (const auto& s : shapes) {
    for (TopExp_Explorer e(s, TopAbs_FACE); e.More(); e.Next()) sewing.Add(e.Current());
  }
  sewing.Perform();
  const TopoDS_Shape sewed = sewing.SewedShape();
  if (sewed.IsNull()) throw GeometryError("Die Flächen lassen sich nicht verbinden.");
  const auto shells = subShapes(sewed, TopAbs_SHELL);
  if (sewing.NbFreeEdges() > 0 || shells.empty()) return {sewed, false};
  std::vector<TopoDS_Shape> solids;
  for (const auto& shell : shells) solids.push_back(solidOf(shell));
  BRep_Builder builder;
  TopoDS_Compound c;
  builder.MakeCompound(c);
  for (const auto& s : solids) builder.Add(c, s);
  return {c, true};
}

TopoDS_Shape lathe(const Vec3& base, const Vec3& axis,
                   const std::vector<std::array<double, 2>>& profile) {
  const double length = geometry::vec3Length(axis);
  if (length < 1e-6) throw GeometryError("Der Körper hat keine Höhe.");
  const Vec3 a = geometry::vec3Scale(axis, 1 / length);
  const Vec3 x = geometry::normalBasis(a).x;
  std::vector<Vec3> points;
  for (const auto& [r, h] : profile) {
    points.push_back(geometry::vec3Add(geometry::vec3Add(base, geometry::vec3Scale(x, r)),
                                       geometry::vec3Scale(a, h)));
  }
  BRepPrimAPI_MakeRevol revol(polygonFace(points), gp_Ax1(toPnt(base), toDir(a)));
  return revol.Shape();
}

std::vector<std::string> splitBy(GeometryService& service, const TopoDS_Shape& target,
                                 const std::vector<TopoDS_Shape>& tools) {
  BRepAlgoAPI_Splitter splitter;
  TopTools_ListOfShape arguments;
  arguments.Append(target);
  TopTools_ListOfShape toolList;
  for (const auto& t : tools) toolList.Append(t);
  splitter.SetArguments(arguments);
  splitter.SetTools(toolList);
  splitter.SetRunParallel(worthRunningInParallel(target, tools));
  splitter.SetToFillHistory(false);
  splitter.Build();
  if (!splitter.IsDone() || splitter.HasErrors()) {
    throw GeometryError("Zerteilen ist hier nicht möglich.");
  }
  const TopoDS_Shape result = splitter.Shape();
  auto pieces = subShapes(result, TopAbs_SOLID);
  const bool solids = !pieces.empty();
  if (!solids) pieces = subShapes(result, TopAbs_FACE);
  const auto own = subShapes(target, solids ? TopAbs_SOLID : TopAbs_FACE);
  if (pieces.size() <= own.size()) return {};
  std::vector<TopoDS_Shape> unified;
  for (const auto& p : pieces) unified.push_back(unify(p));
  std::vector<std::string> ids;
  for (const auto& p : unified) ids.push_back(service.store(p));
  return ids;
}

}  // namespace quarvel::kernel
