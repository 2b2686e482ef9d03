#pragma once
// Positional arguments of one request, read into the kernel's value types. Missing trailing
// arguments (and null) take the operation's defaults; values of the wrong shape give a German
// error instead of undefined behaviour, because requests may come from files of other devices.

#include <optional>
#include <string>
#include <vector>

#include "geometry/curve.h"
#include "geometry/plane.h"
#include "service/geometry_service.h"

namespace quarvel::kernel {

struct Profile {
  geometry::Curve2D curve;
  geometry::Plane plane;
};

class Args {
 public:
  Args(std::string op, const json& args);

  std::size_t size() const { return args_.size(); }
  bool has(std::size_t i) const { return i < args_.size() && !args_[i].is_null(); }
  const json& raw(std::size_t i) const;

  double number(std::size_t i) const;
  double number(std::size_t i, double fallback) const;
  bool boolean(std::size_t i, bool fallback) const;
  std::string text(std::size_t i) const;
  std::vector<std::string> texts(std::size_t i) const;
  std::vector<double> numbers(std::size_t i) const;
  std::vector<int> integers(std::size_t i) const;
  geometry::Vec3 vec3(std::size_t i) const;
  std::vector<geometry::Vec3> vec3s(std::size_t i) const;
  geometry::Transform3D transform(std::size_t i) const;
  std::optional<geometry::Transform3D> optionalTransform(std::size_t i) const;
  Profile profile(std::size_t i) const;
  std::vector<Profile> profiles(std::size_t i) const;

  // "Ungültige Angabe für <op> (Argument n)." for argument i.
  [[noreturn]] void fail(std::size_t i) const;

 private:
  std::string op_;
  json args_;
};

geometry::Vec3 readVec3(const json& v);
geometry::Curve2D readCurve(const json& v);
geometry::Plane readPlane(const json& v);
Profile readProfile(const json& v);

}  // namespace quarvel::kernel
