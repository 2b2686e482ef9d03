/*
 * Evaluates sketch curves by dispatching on the variant's kind, each kind having its own parameter
 * range from curveDomain. End points, the closing test and the sampling of curved kinds all go
 * through curvePointAt. Polycurves recurse, giving each segment one unit of the outer parameter. A
 * tessellation pairs each point with its parameter, so both lists must stay equally long and in
 * the same order. The code relies on non-empty point and segment lists and on knots that fit the
 * degree and points.
 */
#include "curve.h"

#include <algorithm>
#include <cmath>

namespace quarvel::geometry {
namespace {

constexpr double kJoinTolerance = 0.01;
constexpr double kPi = 3.141592653589793;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::size_t polylineSegmentCount(const Polyline2D& c) {
  return c.closed ? c.points.size() : c.points.size() - 1;
}

// Clamps to 0..count - 1, so t = count lands on the last piece with local fraction 1 instead of
// one past it. count must be at least 1, since count - 1 is unsigned.
std::size_t pieceIndex(double t, std::size_t count) {
  const double f = std::floor(t);
  if (f < 0) return 0;
  if (f > static_cast<double>(count - 1)) return count - 1;
  return static_cast<std::size_t>(f);
}

Vec2 ellipsePoint(const Ellipse2D& c, double theta) {
  const double x = c.rx * std::cos(theta);
  const double y = c.ry * std::sin(theta);
  const double cr = std::cos(c.rotation);
  const double sr = std::sin(c.rotation);
  return {c.center[0] + cr * x - sr * y, c.center[1] + sr * x + cr * y};
}

double dist(const Vec2& a, const Vec2& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

Tessellation sampleUniform(const Curve2D& c, int n) {
  Tessellation out;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    out.pts.push_back(curvePointAt(c, t));
    out.ts.push_back(t);
  }
  return out;
}

void subdivideAdaptive(const Curve2D& c, double t0, double t1, double tol, std::vector<double>& out,
                       int depth) {
  const Vec2 p0 = curvePointAt(c, t0);
  const Vec2 p1 = curvePointAt(c, t1);
  const double tm = (t0 + t1) / 2;
  const Vec2 pm = curvePointAt(c, tm);
  // An S-shaped piece can cross its chord exactly at the midpoint and look flat there; the quarter
  // point exposes it.
  const Vec2 pq = curvePointAt(c, (t0 + tm) / 2);
  const Vec2 m01{(p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2};
  const Vec2 m0m{(p0[0] + pm[0]) / 2, (p0[1] + pm[1]) / 2};
  const double deviation = std::max(dist(pm, m01), dist(pq, m0m));
  // The first level splits regardless of deviation, and the depth limit of 12 bounds one top-level
  // call to 4096 pieces.
  if (depth < 12 && (deviation > tol || depth < 1)) {
    subdivideAdaptive(c, t0, tm, tol, out, depth + 1);
    subdivideAdaptive(c, tm, t1, tol, out, depth + 1);
  } else {
    // Only the start is stored, because the next piece begins at t1; the caller appends the very
    // last parameter.
    out.push_back(t0);
  }
}

Tessellation tessellateNurbs(const Curve2D& curve, const Nurbs2D& c, double tol) {
  const auto [t0, t1] = nurbsDomain(c);
  // Repeated knots collapse to one, so no empty span is subdivided. Degree 2 with knots
  // 0,0,0,1,2,2,2 leaves 0, 1, 2: two spans of four parts, each split at least once, hence at
  // least 17 points.
  std::vector<double> distinct;
  for (double k : c.knots) {
    if (k < t0 || k > t1) continue;
    if (distinct.empty() || k > distinct.back()) distinct.push_back(k);
  }
  const int parts = c.degree == 1 ? 1 : 4;
  std::vector<double> ts;
  for (std::size_t i = 0; i + 1 < distinct.size(); ++i) {
    const double a = distinct[i];
    const double b = distinct[i + 1];
    for (int j = 0; j < parts; ++j) {
      subdivideAdaptive(curve, a + (b - a) * j / parts, a + (b - a) * (j + 1) / parts, tol, ts, 0);
    }
  }
  ts.push_back(t1);
  Tessellation out;
  out.ts = ts;
  for (double t : ts) out.pts.push_back(curvePointAt(curve, t));
  return out;
}

}  // namespace

bool isFullTurn(double sweep) { return std::abs(std::abs(sweep) - kFullTurn) < 1e-9; }

std::vector<double> nurbsWeights(const Nurbs2D& c) {
  if (c.weights) return *c.weights;
  return std::vector<double>(c.points.size(), 1.0);
}

std::array<double, 2> nurbsDomain(const Nurbs2D& c) {
  return {c.knots[c.degree], c.knots[c.knots.size() - c.degree - 1]};
}

// Binary search for the span s with k[s] <= t < k[s + 1]; a t outside the domain gets the first or
// last span. With 4 points, degree 2 and knots 0,0,0,1,2,2,2, t = 1 gives 3.
int nurbsFindSpan(const Nurbs2D& c, double t) {
  const int n = static_cast<int>(c.points.size()) - 1;
  const int p = c.degree;
  const auto& k = c.knots;
  // The domain's end belongs to no half-open span, so without this exit the loop below would never
  // finish for it.
  if (t >= k[n + 1]) return n;
  if (t <= k[p]) return p;
  int lo = p;
  int hi = n + 1;
  int mid = (lo + hi) / 2;
  while (t < k[mid] || t >= k[mid + 1]) {
    if (t < k[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
    mid = (lo + hi) / 2;
  }
  return mid;
}

// De Boor's algorithm on weighted coordinates: blends the p + 1 control points that affect span s,
// then divides by the blended weight.
Vec2 nurbsPoint(const Nurbs2D& c, double t) {
  const int p = c.degree;
  const int s = nurbsFindSpan(c, t);
  const auto& k = c.knots;
  std::vector<double> dx(p + 1), dy(p + 1), dw(p + 1);
  for (int j = 0; j <= p; ++j) {
    const int i = s - p + j;
    const double wi = c.weights ? (*c.weights)[i] : 1.0;
    dx[j] = c.points[i][0] * wi;
    dy[j] = c.points[i][1] * wi;
    dw[j] = wi;
  }
  for (int r = 1; r <= p; ++r) {
    // Runs downwards because dx[j - 1] must still hold the previous round's value.
    for (int j = p; j >= r; --j) {
      const int i = s - p + j;
      const double den = k[i + p - r + 1] - k[i];
      const double a = den == 0 ? 0 : (t - k[i]) / den;
      dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
      dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
      dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
    }
  }
  return {dx[p] / dw[p], dy[p] / dw[p]};
}

std::array<double, 2> curveDomain(const Curve2D& c) {
  return std::visit(Overloaded{
                        [](const Polyline2D& p) -> std::array<double, 2> {
                          return {0, static_cast<double>(polylineSegmentCount(p))};
                        },
                        [](const Nurbs2D& n) { return nurbsDomain(n); },
                        [](const PolyCurve2D& p) -> std::array<double, 2> {
                          return {0, static_cast<double>(p.segments.size())};
                        },
                        [](const auto&) -> std::array<double, 2> {
                          return {0, 1};
                        },
                    },
                    c.kind);
}

Vec2 curvePointAt(const Curve2D& c, double t) {
  return std::visit(
      Overloaded{
          [&](const Line2D& l) -> Vec2 {
            return {l.a[0] + (l.b[0] - l.a[0]) * t, l.a[1] + (l.b[1] - l.a[1]) * t};
          },
          [&](const Polyline2D& p) -> Vec2 {
            const std::size_t n = p.points.size();
            const std::size_t i = pieceIndex(t, polylineSegmentCount(p));
            const Vec2& a = p.points[i];
            // The modulo serves the closing segment: with 4 closed points, t = 3.5 lies halfway
            // between points 3 and 0.
            const Vec2& b = p.points[(i + 1) % n];
            const double f = t - static_cast<double>(i);
            return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
          },
          [&](const Arc2D& a) -> Vec2 {
            const double th = a.start + a.sweep * t;
            return {a.center[0] + a.radius * std::cos(th), a.center[1] + a.radius * std::sin(th)};
          },
          [&](const Circle2D& a) -> Vec2 {
            const double th = kFullTurn * t;
            return {a.center[0] + a.radius * std::cos(th), a.center[1] + a.radius * std::sin(th)};
          },
          [&](const Ellipse2D& e) { return ellipsePoint(e, e.start + e.sweep * t); },
          [&](const Nurbs2D& n) { return nurbsPoint(n, t); },
          [&](const PolyCurve2D& p) -> Vec2 {
            const std::size_t i = pieceIndex(t, p.segments.size());
            const Curve2D& s = p.segments[i];
            // A segment's own domain need not be 0..1: t = 1.25 falls in segment 1, and if that
            // has domain 0..2 it is evaluated at 0.5.
            const auto [s0, s1] = curveDomain(s);
            return curvePointAt(s, s0 + (t - static_cast<double>(i)) * (s1 - s0));
          },
      },
      c.kind);
}

Vec2 curveStart(const Curve2D& c) { return curvePointAt(c, curveDomain(c)[0]); }
Vec2 curveEnd(const Curve2D& c) { return curvePointAt(c, curveDomain(c)[1]); }

// Polylines go by their flag alone, even if their end points coincide; arcs and ellipses go by
// sweep, NURBS and polycurves by the gap between their ends.
bool isCurveClosed(const Curve2D& c) {
  return std::visit(
      Overloaded{
          [](const Line2D&) { return false; },
          [](const Polyline2D& p) { return p.closed; },
          [](const Circle2D&) { return true; },
          [](const Arc2D& a) { return isFullTurn(a.sweep); },
          [](const Ellipse2D& e) { return isFullTurn(e.sweep); },
          [&](const auto&) { return dist(curveStart(c), curveEnd(c)) <= kJoinTolerance; },
      },
      c.kind);
}

std::vector<Curve2D> curveSegments(const Curve2D& c) {
  if (const auto* p = std::get_if<Polyline2D>(&c.kind)) {
    std::vector<Curve2D> out;
    const std::size_t n = p->points.size();
    for (std::size_t i = 0; i < polylineSegmentCount(*p); ++i) {
      out.push_back({Line2D{p->points[i], p->points[(i + 1) % n]}});
    }
    return out;
  }
  if (const auto* circle = std::get_if<Circle2D>(&c.kind)) {
    return {Curve2D{Arc2D{circle->center, circle->radius, 0, kFullTurn}}};
  }
  if (const auto* poly = std::get_if<PolyCurve2D>(&c.kind)) return poly->segments;
  return {c};
}

// A chord spanning angle s misses the arc by r(1 - cos(s/2)); solving for tol gives the step,
// capped at 5°. Radius 100 with tol 0.02 gives a step of about 0.04 and 158 segments for a full
// turn. sweep must not be negative, so callers pass its absolute value.
int arcSegmentCount(double radius, double sweep, double tol) {
  // Radii up to tol take a fixed 45°, which avoids dividing by a zero radius and acos arguments
  // below -1.
  const double step = radius <= tol ? kPi / 4 : std::min(2 * std::acos(1 - tol / radius), kPi / 36);
  // The limit of 4096 applies before the cast, so a huge quotient can't overflow int; a zero sweep
  // still gives one segment.
  return std::max(1, static_cast<int>(std::min(4096.0, std::ceil(sweep / step))));
}

Tessellation tessellateCurve(const Curve2D& c, double tol) {
  return std::visit(
      Overloaded{
          [&](const Line2D& l) {
            return Tessellation{{l.a, l.b}, {0, 1}};
          },
          [&](const Polyline2D& p) {
            Tessellation out;
            for (std::size_t i = 0; i < p.points.size(); ++i) {
              out.pts.push_back(p.points[i]);
              out.ts.push_back(static_cast<double>(i));
            }
            if (p.closed) {
              out.pts.push_back(p.points[0]);
              out.ts.push_back(static_cast<double>(p.points.size()));
            }
            return out;
          },
          [&](const Arc2D& a) {
            return sampleUniform(c, arcSegmentCount(a.radius, std::abs(a.sweep), tol));
          },
          [&](const Circle2D& a) {
            return sampleUniform(c, arcSegmentCount(a.radius, kFullTurn, tol));
          },
          [&](const Ellipse2D& e) {
            // An ellipse is a circle of its larger half-axis squeezed in one direction, so that
            // circle's step also bounds the ellipse's chord error.
            return sampleUniform(c,
                                 arcSegmentCount(std::max(e.rx, e.ry), std::abs(e.sweep), tol / 2));
          },
          [&](const Nurbs2D& n) { return tessellateNurbs(c, n, tol); },
          [&](const PolyCurve2D& p) {
            Tessellation out;
            for (std::size_t i = 0; i < p.segments.size(); ++i) {
              const Tessellation part = tessellateCurve(p.segments[i], tol);
              const auto [s0, s1] = curveDomain(p.segments[i]);
              // Later segments skip their first point, which stands for the joint already stored.
              for (std::size_t j = i == 0 ? 0 : 1; j < part.pts.size(); ++j) {
                out.pts.push_back(part.pts[j]);
                // Rescales to the outer parameter, the inverse of what curvePointAt does for a
                // polycurve.
                out.ts.push_back(static_cast<double>(i) + (part.ts[j] - s0) / (s1 - s0));
              }
            }
            return out;
          },
      },
      c.kind);
}

}  // namespace quarvel::geometry
