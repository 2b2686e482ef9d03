/*
 * Turns the JSON arguments of one request into checked values, so operations work with finite
 * numbers and complete curves, planes and profiles. The free readers at the top throw BadValue, or
 * let the JSON library throw, without knowing which argument they are reading. The Args methods
 * run them through guarded, which adds the index and ends in fail, the one place where the user's
 * message is built. Missing and null arguments are treated alike: raw rejects them, while the
 * methods with a fallback or an optional result accept them.
 */
#include "arguments.h"

#include <cmath>

namespace quarvel::kernel {
namespace {

using namespace geometry;

// Carries no details, because the readers do not know the argument index; guarded supplies it.
struct BadValue {};

double num(const json& v) {
  if (!v.is_number()) throw BadValue{};
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw BadValue{};
  return d;
}

// Elements after the second are ignored, so a 3D point is accepted and loses its third coordinate.
Vec2 vec2(const json& v) {
  if (!v.is_array() || v.size() < 2) throw BadValue{};
  return {num(v[0]), num(v[1])};
}

std::vector<Vec2> points(const json& v, std::size_t least) {
  if (!v.is_array() || v.size() < least) throw BadValue{};
  std::vector<Vec2> out;
  for (const auto& p : v) out.push_back(vec2(p));
  return out;
}

// The contains test must come first: operator[] on a const json with a missing key is undefined
// behaviour.
double field(const json& v, const char* name) {
  if (!v.contains(name)) throw BadValue{};
  return num(v[name]);
}

// Reads a curve according to its "type". Missing members reached through at() raise a
// json::exception, which guarded handles like BadValue. nested is true for the segments of a
// polycurve, which keeps a polycurve from containing another and limits the recursion to one
// level.
Curve2D curve(const json& v, bool nested) {
  if (!v.is_object() || !v.contains("type") || !v["type"].is_string()) throw BadValue{};
  const std::string type = v["type"];
  if (type == "line") return {Line2D{vec2(v.at("a")), vec2(v.at("b"))}};
  if (type == "polyline") {
    return {Polyline2D{points(v.at("points"), 2), v.value("closed", false)}};
  }
  if (type == "arc") {
    return {Arc2D{vec2(v.at("center")), field(v, "radius"), field(v, "start"), field(v, "sweep")}};
  }
  if (type == "circle") return {Circle2D{vec2(v.at("center")), field(v, "radius")}};
  if (type == "ellipse") {
    return {Ellipse2D{vec2(v.at("center")), field(v, "rx"), field(v, "ry"), field(v, "rotation"),
                      field(v, "start"), field(v, "sweep")}};
  }
  if (type == "nurbs") {
    Nurbs2D n;
    const double degree = field(v, "degree");
    // The degree is checked as a double before the cast, so fractions such as 2.5 and huge values
    // never reach the int.
    if (degree < 1 || degree != std::floor(degree) || degree > 25) throw BadValue{};
    n.degree = static_cast<int>(degree);
    n.points = points(v.at("points"), 2);
    const json& knots = v.at("knots");
    // A NURBS needs points + degree + 1 knots: 4 points of degree 3 take 8.
    if (!knots.is_array() || knots.size() != n.points.size() + n.degree + 1) throw BadValue{};
    for (const auto& k : knots) {
      const double value = num(k);
      // Knots may repeat but must not decrease.
      if (!n.knots.empty() && value < n.knots.back()) throw BadValue{};
      n.knots.push_back(value);
    }
    // The knot count alone does not ensure enough points: 2 points of degree 3 with 6 knots pass
    // that check and are stopped here.
    if (n.points.size() < static_cast<std::size_t>(n.degree) + 1) throw BadValue{};
    if (v.contains("weights") && !v["weights"].is_null()) {
      const json& w = v["weights"];
      if (!w.is_array() || w.size() != n.points.size()) throw BadValue{};
      std::vector<double> weights;
      for (const auto& x : w) {
        const double value = num(x);
        // Weights must be positive so that the rational denominator cannot vanish inside the
        // domain.
        if (value <= 0) throw BadValue{};
        weights.push_back(value);
      }
      n.weights = weights;
    }
    const auto [t0, t1] = nurbsDomain(n);
    // Knots that never decrease can still all be equal, so the parameter range must also have a
    // positive length.
    if (!(t1 > t0)) throw BadValue{};
    return {n};
  }
  if (type == "polycurve" && !nested) {
    const json& segments = v.at("segments");
    if (!segments.is_array() || segments.empty()) throw BadValue{};
    PolyCurve2D p;
    for (const auto& s : segments) p.segments.push_back(curve(s, true));
    return {p};
  }
  throw BadValue{};
}

// A missing kind means "xy" and a missing offset 0. A null xf counts as absent, but a null offset
// is an error because num rejects it.
Plane plane(const json& v) {
  if (!v.is_object()) throw BadValue{};
  Plane p;
  const std::string kind = v.value("kind", "xy");
  if (kind == "xy") {
    p.kind = PlaneKind::xy;
  } else if (kind == "xz") {
    p.kind = PlaneKind::xz;
  } else if (kind == "yz") {
    p.kind = PlaneKind::yz;
  } else {
    throw BadValue{};
  }
  p.offset = v.contains("offset") ? num(v["offset"]) : 0;
  if (v.contains("xf") && !v["xf"].is_null()) {
    const json& xf = v["xf"];
    if (!xf.is_array() || xf.size() != 12) throw BadValue{};
    Transform3D m{};
    for (std::size_t i = 0; i < 12; ++i) m[i] = num(xf[i]);
    p.xf = m;
  }
  return p;
}

// Runs f and reports its failures as an error about argument i. A GeometryError, such as the one
// raw throws for a missing argument, passes through unchanged. The handlers need no return value
// because fail never returns.
template <class F>
auto guarded(const Args& args, std::size_t i, F&& f) {
  try {
    return f();
  } catch (const BadValue&) {
    args.fail(i);
  } catch (const json::exception&) {
    args.fail(i);
  }
}

}  // namespace

Vec3 readVec3(const json& v) {
  if (!v.is_array() || v.size() < 3) throw BadValue{};
  return {num(v[0]), num(v[1]), num(v[2])};
}
Curve2D readCurve(const json& v) { return curve(v, false); }
Plane readPlane(const json& v) { return plane(v); }
// A missing or null plane leaves the default-constructed Plane; the curve is required.
Profile readProfile(const json& v) {
  if (!v.is_object() || !v.contains("curve")) throw BadValue{};
  Plane p;
  if (v.contains("plane") && !v["plane"].is_null()) p = plane(v["plane"]);
  return {curve(v["curve"], false), p};
}

// Anything but an array becomes an empty list, so every argument then counts as missing.
Args::Args(std::string op, const json& args) : op_(std::move(op)) {
  args_ = args.is_array() ? args : json::array();
}

// i counts from 0, the message from 1: index 0 is reported as "Argument 1".
void Args::fail(std::size_t i) const {
  throw GeometryError("Ungültige Angabe für „" + op_ + "“ (Argument " + std::to_string(i + 1) +
                      ").");
}

const json& Args::raw(std::size_t i) const {
  if (!has(i)) fail(i);
  return args_[i];
}

double Args::number(std::size_t i) const {
  return guarded(*this, i, [&] { return num(raw(i)); });
}
// The fallback covers only a missing or null argument; a value of the wrong type still fails.
double Args::number(std::size_t i, double fallback) const { return has(i) ? number(i) : fallback; }
bool Args::boolean(std::size_t i, bool fallback) const {
  if (!has(i)) return fallback;
  const json& v = args_[i];
  if (v.is_boolean()) return v.get<bool>();
  // Numbers are accepted as flags: 0 is false, anything else true.
  if (v.is_number()) return v.get<double>() != 0;
  fail(i);
}
std::string Args::text(std::size_t i) const {
  const json& v = raw(i);
  if (!v.is_string()) fail(i);
  return v.get<std::string>();
}
std::vector<std::string> Args::texts(std::size_t i) const {
  const json& v = raw(i);
  if (!v.is_array()) fail(i);
  std::vector<std::string> out;
  for (const auto& s : v) {
    if (!s.is_string()) fail(i);
    out.push_back(s.get<std::string>());
  }
  return out;
}
std::vector<double> Args::numbers(std::size_t i) const {
  return guarded(*this, i, [&] {
    const json& v = raw(i);
    if (!v.is_array()) throw BadValue{};
    std::vector<double> out;
    for (const auto& x : v) out.push_back(num(x));
    return out;
  });
}
// Fractions become -1 as well, so 2.5 gives -1, while a whole negative such as -3 stays -3. The
// range test precedes the cast because converting a double that does not fit an int is undefined.
std::vector<int> Args::integers(std::size_t i) const {
  std::vector<int> out;
  for (double d : numbers(i)) {
    // Indices beyond any list are kept as "no such index" rather than wrapped.
    out.push_back(d < -1e9 || d > 1e9 || d != std::floor(d) ? -1 : static_cast<int>(d));
  }
  return out;
}
Vec3 Args::vec3(std::size_t i) const {
  return guarded(*this, i, [&] { return readVec3(raw(i)); });
}
std::vector<Vec3> Args::vec3s(std::size_t i) const {
  return guarded(*this, i, [&] {
    const json& v = raw(i);
    if (!v.is_array()) throw BadValue{};
    std::vector<Vec3> out;
    for (const auto& p : v) out.push_back(readVec3(p));
    return out;
  });
}
Transform3D Args::transform(std::size_t i) const {
  return guarded(*this, i, [&] {
    const json& v = raw(i);
    if (!v.is_array() || v.size() != 12) throw BadValue{};
    Transform3D m{};
    for (std::size_t k = 0; k < 12; ++k) m[k] = num(v[k]);
    return m;
  });
}
// Only absence gives nullopt; a malformed matrix still fails.
std::optional<Transform3D> Args::optionalTransform(std::size_t i) const {
  if (!has(i)) return std::nullopt;
  return transform(i);
}
Profile Args::profile(std::size_t i) const {
  return guarded(*this, i, [&] { return readProfile(raw(i)); });
}
std::vector<Profile> Args::profiles(std::size_t i) const {
  return guarded(*this, i, [&] {
    std::vector<Profile> out;
    // Unlike the other list readers, a missing argument gives an empty list here, so raw, which
    // would fail, is not used.
    if (!has(i)) return out;
    const json& v = args_[i];
    if (!v.is_array()) throw BadValue{};
    for (const auto& p : v) out.push_back(readProfile(p));
    return out;
  });
}

}  // namespace quarvel::kernel
