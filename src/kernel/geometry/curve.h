#pragma once
// The curve kinds of a sketch and the pieces of their evaluation the kernel needs: domain,
// point, segments, tessellation and the NURBS form. Every number matches the page's geometry
// core (web/geometry), so a profile becomes the same kernel edges the page draws.

#include <optional>
#include <variant>
#include <vector>

#include "plane.h"

namespace quarvel::geometry {

struct Curve2D;

struct Line2D {
  Vec2 a, b;
};
struct Polyline2D {
  std::vector<Vec2> points;
  bool closed = false;
};
struct Arc2D {
  Vec2 center;
  double radius = 0, start = 0, sweep = 0;
};
struct Circle2D {
  Vec2 center;
  double radius = 0;
};
struct Ellipse2D {
  Vec2 center;
  double rx = 0, ry = 0, rotation = 0, start = 0, sweep = 0;
};
struct Nurbs2D {
  int degree = 1;
  std::vector<Vec2> points;
  std::vector<double> knots;
  std::optional<std::vector<double>> weights;
};
struct PolyCurve2D {
  std::vector<Curve2D> segments;  // none of them a polycurve
};

struct Curve2D {
  std::variant<Line2D, Polyline2D, Arc2D, Circle2D, Ellipse2D, Nurbs2D, PolyCurve2D> kind;
};

struct Tessellation {
  std::vector<Vec2> pts;
  std::vector<double> ts;
};

inline constexpr double kFullTurn = 6.283185307179586;
bool isFullTurn(double sweep);

std::vector<double> nurbsWeights(const Nurbs2D& c);
std::array<double, 2> nurbsDomain(const Nurbs2D& c);
int nurbsFindSpan(const Nurbs2D& c, double t);
Vec2 nurbsPoint(const Nurbs2D& c, double t);

std::array<double, 2> curveDomain(const Curve2D& c);
Vec2 curvePointAt(const Curve2D& c, double t);
Vec2 curveStart(const Curve2D& c);
Vec2 curveEnd(const Curve2D& c);
bool isCurveClosed(const Curve2D& c);
// A polyline gives one line per segment (the closing one included), a circle one full arc, a
// polycurve its segments, every other curve itself.
std::vector<Curve2D> curveSegments(const Curve2D& c);

int arcSegmentCount(double radius, double sweep, double tol);
// Points along the curve with chord error at most tol (default 0.02 mm) and their parameters.
Tessellation tessellateCurve(const Curve2D& c, double tol = 0.02);

}  // namespace quarvel::geometry
