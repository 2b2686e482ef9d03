#pragma once
// Sketch planes and their mapping to world coordinates, numerically identical to the page's
// geometry core (web/geometry): a plane point (u, v) goes to o + u·U + v·V of the plane's frame.

#include <array>
#include <optional>

namespace quarvel::geometry {

using Vec2 = std::array<double, 2>;  // plane coordinates, mm
using Vec3 = std::array<double, 3>;  // world coordinates, mm, z up
// Row-major 3x4 affine map [r00 r01 r02 tx, r10 r11 r12 ty, r20 r21 r22 tz].
using Transform3D = std::array<double, 12>;

enum class PlaneKind { xy, xz, yz };

struct Plane {
  PlaneKind kind = PlaneKind::xy;
  double offset = 0;              // along the axis normal of the kind
  std::optional<Transform3D> xf;  // placement of a tilted plane (rigid)
};

struct PlaneFrame {
  Vec3 o, u, v, n;  // origin, unit axes, n = u × v
};

Vec3 vec3Add(const Vec3& a, const Vec3& b);
Vec3 vec3Sub(const Vec3& a, const Vec3& b);
Vec3 vec3Scale(const Vec3& v, double s);
Vec3 vec3Cross(const Vec3& a, const Vec3& b);
double vec3Dot(const Vec3& a, const Vec3& b);
double vec3Length(const Vec3& v);

Vec3 axisPlanePoint(PlaneKind kind, double offset, const Vec2& p);
Vec2 axisPlaneCoords(PlaneKind kind, const Vec3& p);
Vec3 xfApply(const Transform3D& m, const Vec3& p);
Vec3 xfApplyInverse(const Transform3D& m, const Vec3& p);
Vec3 planeToWorld(const Plane& plane, const Vec2& p);
Vec2 worldToPlane(const Plane& plane, const Vec3& p);
PlaneFrame planeFrame(const Plane& plane);
// The same frame as planeFrame, written out from the kind table for axis planes.
PlaneFrame planeBasis(const Plane& plane);

struct NormalBasis {
  Vec3 x, y;
};
// Two unit vectors completing the unit vector n to a right-handed frame.
NormalBasis normalBasis(const Vec3& n);

const char* planeKindName(PlaneKind kind);

}  // namespace quarvel::geometry
