#pragma once
// Building blocks shared by the operations: conversions to kernel types, the face and edge
// index orders, Boolean steps, sewing, revolved profiles, splitting and measuring.

#include <Bnd_Box.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "geometry/plane.h"
#include "service/geometry_service.h"

namespace quarvel::kernel {

inline gp_Pnt toPnt(const geometry::Vec3& p) { return gp_Pnt(p[0], p[1], p[2]); }
inline gp_Vec toVec(const geometry::Vec3& p) { return gp_Vec(p[0], p[1], p[2]); }
inline gp_Dir toDir(const geometry::Vec3& p) { return gp_Dir(p[0], p[1], p[2]); }
inline geometry::Vec3 fromPnt(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }
inline json pointJson(const gp_Pnt& p) { return json::array({p.X(), p.Y(), p.Z()}); }

// The twelve numbers of a Transform3D as the kernel transformation (a11 … a34).
gp_Trsf trsfOf(const geometry::Transform3D& m);
TopoDS_Shape transformed(const TopoDS_Shape& shape, const gp_Trsf& trsf);
// A copy moved by the twelve numbers exactly as given: rotations, mirrors and uniform scales
// directly, stretching and shear as a general transformation; a matrix that flattens the
// shape is refused.
TopoDS_Shape transformed(const TopoDS_Shape& shape, const geometry::Transform3D& m);

TopoDS_Shape compound(const std::vector<TopoDS_Shape>& shapes);

enum class BoolKind { Union, Difference, Intersection };
// "Die boolesche Operation ist fehlgeschlagen." when the kernel reports failure.
TopoDS_Shape bop(BoolKind kind, const TopoDS_Shape& a, const TopoDS_Shape& b);
// One Boolean step of a against several tools at once.
TopoDS_Shape bopMany(BoolKind kind, const TopoDS_Shape& a, const std::vector<TopoDS_Shape>& tools);
TopoDS_Shape unify(const TopoDS_Shape& shape);

// Sub-shapes of a kind in exploration order (faces: every occurrence counted = face index).
std::vector<TopoDS_Shape> subShapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind);
std::vector<TopoDS_Face> faceList(const TopoDS_Shape& shape);
// "Diese Fläche gibt es nicht (mehr)." for an index the shape does not have.
TopoDS_Face faceAt(const TopoDS_Shape& shape, int index);
// The de-duplicated edge list: edge index = position in it.
std::vector<TopoDS_Edge> edgeList(const TopoDS_Shape& shape);

struct Extent {
  double size;  // bounding-box diagonal
  geometry::Vec3 mid;
};
// Adds the exact bounding box of the shape (geometry, not triangulation, without tolerances),
// equal to the kernel's optimal box of it.
void addExactBox(const TopoDS_Shape& shape, Bnd_Box& box);
// Exact bounding box of all shapes; "Der Körper ist leer." when there is none.
Extent extent(const std::vector<TopoDS_Shape>& shapes);
double volumeOf(const TopoDS_Shape& shape);
double areaOf(const TopoDS_Shape& shape);

TopoDS_Face polygonFace(const std::vector<geometry::Vec3>& points);

struct Sewn {
  TopoDS_Shape shape;
  bool closed;
};
Sewn sew(const std::vector<TopoDS_Shape>& shapes);
TopoDS_Shape solidOf(const TopoDS_Shape& shell);

// The polygon of (radius, height) pairs about the axis through base, revolved a full turn.
TopoDS_Shape lathe(const geometry::Vec3& base, const geometry::Vec3& axis,
                   const std::vector<std::array<double, 2>>& profile);

// Pieces of target cut by the tools, each unified and stored; [] when nothing was cut.
std::vector<std::string> splitBy(GeometryService& service, const TopoDS_Shape& target,
                                 const std::vector<TopoDS_Shape>& tools);

}  // namespace quarvel::kernel
