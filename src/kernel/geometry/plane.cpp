/*
 * Maps points between a plane's 2D coordinates and world space in two steps: kind and offset place
 * the point on an axis plane, then the optional transform moves it to its final place.
 * worldToPlane undoes the transform first and then drops the coordinate along the normal. The
 * frame functions describe this same mapping, so a change to the axis order must be made in all of
 * them.
 */
#include "plane.h"

#include <cmath>

namespace quarvel::geometry {

Vec3 vec3Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 vec3Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 vec3Scale(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }
Vec3 vec3Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double vec3Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double vec3Length(const Vec3& v) { return std::hypot(v[0], v[1], v[2]); }

Vec3 axisPlanePoint(PlaneKind kind, double offset, const Vec2& p) {
  switch (kind) {
    case PlaneKind::xy:
      return {p[0], p[1], offset};
    case PlaneKind::xz:
      return {p[0], offset, p[1]};
    case PlaneKind::yz:
      return {offset, p[0], p[1]};
  }
  return {p[0], p[1], offset};
}

Vec2 axisPlaneCoords(PlaneKind kind, const Vec3& p) {
  switch (kind) {
    case PlaneKind::xy:
      return {p[0], p[1]};
    case PlaneKind::xz:
      return {p[0], p[2]};
    case PlaneKind::yz:
      return {p[1], p[2]};
  }
  return {p[0], p[1]};
}

Vec3 xfApply(const Transform3D& m, const Vec3& p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3],
          m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
          m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]};
}

Vec3 xfApplyInverse(const Transform3D& m, const Vec3& p) {
  // Removes the translation first, then multiplies by the transposed rotation, which equals the
  // inverse only while the map is rigid; scale or shear would give wrong coordinates.
  const Vec3 d{p[0] - m[3], p[1] - m[7], p[2] - m[11]};
  return {m[0] * d[0] + m[4] * d[1] + m[8] * d[2], m[1] * d[0] + m[5] * d[1] + m[9] * d[2],
          m[2] * d[0] + m[6] * d[1] + m[10] * d[2]};
}

Vec3 planeToWorld(const Plane& plane, const Vec2& p) {
  const Vec3 q = axisPlanePoint(plane.kind, plane.offset, p);
  return plane.xf ? xfApply(*plane.xf, q) : q;
}

Vec2 worldToPlane(const Plane& plane, const Vec3& p) {
  return axisPlaneCoords(plane.kind, plane.xf ? xfApplyInverse(*plane.xf, p) : p);
}

PlaneFrame planeFrame(const Plane& plane) {
  const Vec3 o = planeToWorld(plane, {0, 0});
  const Vec3 u = vec3Sub(planeToWorld(plane, {1, 0}), o);
  const Vec3 v = vec3Sub(planeToWorld(plane, {0, 1}), o);
  return {o, u, v, vec3Cross(u, v)};
}

PlaneFrame planeBasis(const Plane& plane) {
  if (plane.xf) return planeFrame(plane);
  switch (plane.kind) {
    case PlaneKind::xy:
      return {{0, 0, plane.offset}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case PlaneKind::xz:
      // x × z points along -y, so the normal opposes the direction in which offset moves the
      // plane: offset 5 puts the origin at y = 5 with normal (0, -1, 0).
      return {{0, plane.offset, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    case PlaneKind::yz:
      return {{plane.offset, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  }
  return planeFrame(plane);
}

NormalBasis normalBasis(const Vec3& n) {
  // Picks a helper axis well away from n's direction, so the part left after removing n keeps a
  // usable length: n = (0, 0, 1) takes h = (1, 0, 0) and yields x = (1, 0, 0), y = (0, 1, 0).
  const Vec3 h = std::abs(n[2]) > 0.9 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
  const Vec3 d = vec3Sub(h, vec3Scale(n, vec3Dot(h, n)));
  const double len = vec3Length(d);
  const Vec3 x = len < 1e-15 ? Vec3{0, 0, 0} : vec3Scale(d, 1 / len);
  return {x, vec3Cross(n, x)};
}

const char* planeKindName(PlaneKind kind) {
  switch (kind) {
    case PlaneKind::xy:
      return "xy";
    case PlaneKind::xz:
      return "xz";
    case PlaneKind::yz:
      return "yz";
  }
  return "xy";
}

}  // namespace quarvel::geometry
