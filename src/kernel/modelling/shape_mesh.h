#pragma once
// Display data of a shape: triangles per face in face-index order, vertex normals, edge
// polylines in edge-index order and iso lines of the curved faces.

#include <TopoDS_Shape.hxx>
#include <array>
#include <cstdint>
#include <vector>

#include "service/geometry_service.h"

namespace quarvel::kernel {

struct ShapeMesh {
  std::vector<float> positions;        // x, y, z per vertex; every face has its own vertices
  std::vector<float> normals;          // unit normal per vertex
  std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise from outside
  std::vector<std::uint32_t> faces;    // per face: index count written after it
  std::vector<std::vector<float>> edges;
  std::vector<float> isos;  // segments, two points each
  std::array<std::array<double, 3>, 2> bbox{};
  // The mesher's working data, no longer needed: freeing it can wait until the reply is out.
  Handle(Standard_Transient) meshingData;
};

// min(1, max(0.02, diagonal · 0.0004)) of the exact bounding box (0.02 for an empty shape).
double defaultDeflection(const TopoDS_Shape& shape);

// Meshes anew (older triangulations are dropped first, so a coarser request is honoured).
// `parallel` meshes faces on several threads; the result is the same as the serial one.
ShapeMesh meshShape(const TopoDS_Shape& shape, double linearDeflection, double angularDeflection,
                    bool parallel = true);

json meshJson(const ShapeMesh& mesh, BinaryOut& binary);

}  // namespace quarvel::kernel
