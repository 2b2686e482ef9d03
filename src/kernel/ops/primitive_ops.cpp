// Primitives: box, cylinder, sphere, cone, tube, torus, pyramid.

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <algorithm>

#include "modelling/shape_blocks.h"
#include "service/operation_table.h"

namespace quarvel::kernel {

using geometry::Vec3;

// Fills the operation table with handlers that build basic solids from positional arguments. Each
// handler reads its values, throws a GeometryError for input it refuses, builds the shape and
// replies with what the service's store returns, so a refused request stores nothing. Box,
// cylinder, sphere and torus use the modelling kernel's own builders, cone and tube hand an
// outline to lathe, and the pyramid is sewn from single faces.
void addPrimitiveOps(OperationTable& table) {
  table["box"] = [](OpContext& c, const Args& a) {
    const Vec3 p = a.vec3(0);
    const Vec3 q = a.vec3(1);
    // The two corners may be any opposite pair: (5,0,0) and (0,2,3) become lo (0,0,0) and hi
    // (5,2,3), so the differences below cannot be negative.
    const gp_Pnt lo(std::min(p[0], q[0]), std::min(p[1], q[1]), std::min(p[2], q[2]));
    const gp_Pnt hi(std::max(p[0], q[0]), std::max(p[1], q[1]), std::max(p[2], q[2]));
    if (hi.X() - lo.X() < 1e-6 || hi.Y() - lo.Y() < 1e-6 || hi.Z() - lo.Z() < 1e-6) {
      throw GeometryError("Der Quader hat keine Ausdehnung.");
    }
    return json(c.service.store(BRepPrimAPI_MakeBox(lo, hi).Shape()));
  };
  table["cylinder"] = [](OpContext& c, const Args& a) {
    const Vec3 base = a.vec3(0);
    const Vec3 axis = a.vec3(1);
    const double radius = a.number(2);
    // The axis vector carries both direction and height, so a zero vector has to be refused before
    // a direction is made from it.
    const double height = geometry::vec3Length(axis);
    if (height < 1e-6 || radius < 1e-6) throw GeometryError("Zylinder braucht Höhe und Radius.");
    const gp_Ax2 frame(toPnt(base), toDir(axis));
    return json(c.service.store(BRepPrimAPI_MakeCylinder(frame, radius, height).Shape()));
  };
  table["sphere"] = [](OpContext& c, const Args& a) {
    const Vec3 center = a.vec3(0);
    const double radius = a.number(1);
    if (radius < 1e-6) throw GeometryError("Kugel braucht einen Radius.");
    return json(c.service.store(BRepPrimAPI_MakeSphere(toPnt(center), radius).Shape()));
  };
  table["cone"] = [](OpContext& c, const Args& a) {
    const Vec3 base = a.vec3(0);
    const Vec3 axis = a.vec3(1);
    const double r1 = a.number(2);
    const double r2 = a.number(3);
    if (r1 < 1e-6 && r2 < 1e-6) throw GeometryError("Der Kegel braucht einen Radius.");
    const double h = geometry::vec3Length(axis);
    // Outline points are pairs of radius and height, starting and ending on the axis. A radius of
    // practically zero adds no point, which gives a tip instead of a tiny edge: r1 = 5, r2 = 0, h
    // = 10 yields (0,0), (5,0), (0,10).
    std::vector<std::array<double, 2>> profile{{0, 0}};
    if (r1 > 1e-6) profile.push_back({r1, 0});
    if (r2 > 1e-6) profile.push_back({r2, h});
    profile.push_back({0, h});
    return json(c.service.store(lathe(base, axis, profile)));
  };
  table["tube"] = [](OpContext& c, const Args& a) {
    const Vec3 base = a.vec3(0);
    const Vec3 axis = a.vec3(1);
    const double outer = a.number(2);
    const double inner = a.number(3);
    // Written as a negated condition so that NaN is refused too.
    if (!(inner > 1e-6 && outer > inner + 1e-6)) {
      throw GeometryError("Der Innenradius muss kleiner als der Außenradius sein.");
    }
    const double h = geometry::vec3Length(axis);
    // This outline stays clear of the axis, so turning it leaves the bore open without a boolean
    // cut.
    return json(
        c.service.store(lathe(base, axis, {{inner, 0}, {outer, 0}, {outer, h}, {inner, h}})));
  };
  table["torus"] = [](OpContext& c, const Args& a) {
    const Vec3 center = a.vec3(0);
    const Vec3 axis = a.vec3(1);
    const double ring = a.number(2);
    const double section = a.number(3);
    // With equal radii the ring would touch itself at the centre.
    if (section < 1e-6 || !(ring > section)) {
      throw GeometryError("Der Ringradius muss größer als der Querschnitt sein.");
    }
    const gp_Ax2 frame(toPnt(center), toDir(axis));
    return json(c.service.store(BRepPrimAPI_MakeTorus(frame, ring, section).Shape()));
  };
  table["pyramid"] = [](OpContext& c, const Args& a) {
    const auto base = a.vec3s(0);
    const Vec3 apex = a.vec3(1);
    if (base.size() < 3) throw GeometryError("Die Pyramide lässt sich so nicht bilden.");
    std::vector<TopoDS_Shape> faces{polygonFace(base)};
    // The modulo closes the ring of sides: with four base points, the last triangle joins points 3
    // and 0 to the apex.
    for (std::size_t i = 0; i < base.size(); ++i) {
      faces.push_back(polygonFace({base[i], base[(i + 1) % base.size()], apex}));
    }
    const Sewn sewn = sew(faces);
    const auto solids = subShapes(sewn.shape, TopAbs_SOLID);
    // A flat base (points on one line) sews into a "solid" without volume.
    if (!sewn.closed || solids.empty() || volumeOf(solids.front()) < 1e-9) {
      throw GeometryError("Die Pyramide lässt sich so nicht bilden.");
    }
    return json(c.service.store(solids.front()));
  };
}

}  // namespace quarvel::kernel
