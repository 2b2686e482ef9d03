/*
 * Holds the shapes that requests refer to by id and gathers the binary blocks that accompany a
 * JSON reply. An operation stores a shape, passes the id out, and later requests look it up until
 * it is released.
 */
#include "geometry_service.h"

#include <cstring>

namespace quarvel::kernel {

// Copies the bytes into a new block and returns a placeholder with its index, so the first block
// gives {"$bin": 0}. The index is only right after the append.
json BinaryOut::add(const void* data, std::size_t size, const char* type) {
  blocks_.emplace_back(static_cast<const char*>(data), size);
  return json{{"$bin", blocks_.size() - 1}, {"type", type}};
}
json BinaryOut::floats(const std::vector<float>& v) {
  return add(v.data(), v.size() * sizeof(float), "Float32Array");
}
json BinaryOut::doubles(const std::vector<double>& v) {
  return add(v.data(), v.size() * sizeof(double), "Float64Array");
}
json BinaryOut::uints(const std::vector<std::uint32_t>& v) {
  return add(v.data(), v.size() * sizeof(std::uint32_t), "Uint32Array");
}
json BinaryOut::ints(const std::vector<std::int32_t>& v) {
  return add(v.data(), v.size() * sizeof(std::int32_t), "Int32Array");
}
json BinaryOut::bytes(const std::string& v) { return add(v.data(), v.size(), "Uint8Array"); }

// Releasing does not lower the counter, so an id is not handed out again: after "k4" comes "k5"
// even if "k4" is gone.
std::string GeometryService::store(const TopoDS_Shape& shape) {
  std::string id = "k" + std::to_string(++counter_);
  shapes_.emplace(id, shape);
  return id;
}

// The reference points into the table, so it must not be used after the id is released.
const TopoDS_Shape& GeometryService::shape(const std::string& id) const {
  const auto it = shapes_.find(id);
  if (it == shapes_.end()) throw GeometryError("Körper " + id + " ist nicht (mehr) geladen.");
  return it->second;
}

bool GeometryService::has(const std::string& id) const { return shapes_.count(id) > 0; }

// Unknown and repeated ids are skipped. The shapes are moved out instead of destroyed here, so the
// caller decides when they are freed.
std::vector<TopoDS_Shape> GeometryService::release(const std::vector<std::string>& ids) {
  std::vector<TopoDS_Shape> released;
  for (const auto& id : ids) {
    const auto it = shapes_.find(id);
    if (it == shapes_.end()) continue;
    released.push_back(std::move(it->second));
    shapes_.erase(it);
  }
  return released;
}

// A null or empty message gives the general sentence.
std::string kernelErrorText(const char* kernelMessage) {
  if (kernelMessage != nullptr && std::strlen(kernelMessage) > 0) {
    return std::string("Geometriefehler: ") + kernelMessage;
  }
  return "Die Geometrie-Operation ist fehlgeschlagen.";
}

}  // namespace quarvel::kernel
