#pragma once
// The kernel's shape table and the scope every operation runs in.

#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarvel::kernel {

using json = nlohmann::json;

// A failure whose message is already the final German text for the user; it passes every
// conversion unchanged.
struct GeometryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Binary arrays of one reply: each added array becomes a {"$bin": i, "type": …} placeholder
// in the JSON and block i of the frame.
class BinaryOut {
 public:
  json floats(const std::vector<float>& values);
  json doubles(const std::vector<double>& values);
  json uints(const std::vector<std::uint32_t>& values);
  json ints(const std::vector<std::int32_t>& values);
  json bytes(const std::string& values);
  std::vector<std::string> take() { return std::move(blocks_); }

 private:
  json add(const void* data, std::size_t size, const char* type);
  std::vector<std::string> blocks_;
};

class GeometryService {
 public:
  explicit GeometryService(std::uint64_t counter = 0) : counter_(counter) {}

  // Enters the shape under the next handle "k" + counter; handles are never reissued.
  std::string store(const TopoDS_Shape& shape);
  // The shape of a handle; unknown: "Körper <id> ist nicht (mehr) geladen.".
  const TopoDS_Shape& shape(const std::string& id) const;
  bool has(const std::string& id) const;
  // Drops the handles present; unknown ones are skipped. Returns their shapes, which live on
  // with the caller's copies.
  std::vector<TopoDS_Shape> release(const std::vector<std::string>& ids);
  std::size_t count() const { return shapes_.size(); }
  std::uint64_t counter() const { return counter_; }

 private:
  std::unordered_map<std::string, TopoDS_Shape> shapes_;
  std::uint64_t counter_;
};

// "Geometriefehler: " + message of a kernel exception, or the generic text without one.
std::string kernelErrorText(const char* kernelMessage);

}  // namespace quarvel::kernel
