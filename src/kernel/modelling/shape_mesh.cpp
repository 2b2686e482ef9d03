/*
 * Turns a kernel shape into flat float and index buffers for display and puts them into a JSON
 * reply. meshShape first has the shape triangulated, then reads the triangulation back face by
 * face, collecting vertices, indices, summed normals and iso segments in one pass. Normals are
 * scaled to unit length only after the last face, and edges are sampled from their curves,
 * independent of the triangles. A face or edge that yields nothing still gets its entry, so
 * positions in the buffers keep matching the face and edge indices.
 */
#include "shape_mesh.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <algorithm>
#include <cmath>
#include <limits>

#include "modelling/shape_blocks.h"
#include "modelling/triangulation.h"

namespace quarvel::kernel {
namespace {

// The point already has the face's location applied; uv stays (0, 0) when the triangulation
// carries no parameters.
struct Node {
  gp_Pnt p;
  gp_Pnt2d uv;
};

// Cuts each triangle with lines of constant u or v and interpolates the crossing points linearly,
// so the segments lie on the drawn triangles rather than on the true surface.
void faceIsos(const TopoDS_Face& face, const Poly_Triangulation& tri,
              const std::vector<Node>& nodes, const std::vector<std::array<int, 3>>& triangles,
              std::vector<float>& isos) {
  if (!tri.HasUVNodes()) return;
  BRepAdaptor_Surface surface(face, false);
  const GeomAbs_SurfaceType type = surface.GetType();
  if (type == GeomAbs_Plane) return;
  double u0, u1, v0, v1;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  // On cylinders and cones only the straight lines of constant u are drawn, not the circles of
  // constant v.
  const bool vIsos = type != GeomAbs_Cylinder && type != GeomAbs_Cone;
  auto run = [&](bool alongU, double value) {
    for (const auto& t : triangles) {
      gp_Pnt found[3];
      int count = 0;
      for (int j = 0; j < 3; ++j) {
        const Node& a = nodes[t[j]];
        const Node& b = nodes[t[(j + 1) % 3]];
        const double ca = alongU ? a.uv.X() : a.uv.Y();
        const double cb = alongU ? b.uv.X() : b.uv.Y();
        // The half-open test counts a corner exactly on the value as above it, so a triangle has
        // either no crossing or two, and cb - ca is never zero here. With corners at 2, 5 and 8
        // and value 5, the edges 2-5 (f = 1) and 8-2 (f = 0.5) cross, while 5-8 does not.
        if ((ca >= value) != (cb >= value)) {
          const double f = (value - ca) / (cb - ca);
          found[count++] =
              gp_Pnt(a.p.X() + (b.p.X() - a.p.X()) * f, a.p.Y() + (b.p.Y() - a.p.Y()) * f,
                     a.p.Z() + (b.p.Z() - a.p.Z()) * f);
        }
      }
      if (count == 2) {
        for (const auto& p : {found[0], found[1]}) {
          isos.push_back(static_cast<float>(p.X()));
          isos.push_back(static_cast<float>(p.Y()));
          isos.push_back(static_cast<float>(p.Z()));
        }
      }
    }
  };
  // Quarter points inside the range only: u from 0 to 8 gives 2, 4 and 6.
  for (int k = 1; k <= 3; ++k) {
    run(true, u0 + (u1 - u0) * k / 4);
    if (vIsos) run(false, v0 + (v1 - v0) * k / 4);
  }
}

std::vector<float> edgePolyline(const TopoDS_Edge& edge, double linear, double angular) {
  std::vector<float> out;
  try {
    if (BRep_Tool::Degenerated(edge)) return out;
    BRepAdaptor_Curve curve(edge);
    // The sampler takes the angular limit before the linear one, the reverse of this function's
    // parameters.
    GCPnts_TangentialDeflection sampler(curve, curve.FirstParameter(), curve.LastParameter(),
                                        angular, linear, 2, 1e-9, 1e-7);
    for (int i = 1; i <= sampler.NbPoints(); ++i) {
      const gp_Pnt p = sampler.Value(i);
      out.push_back(static_cast<float>(p.X()));
      out.push_back(static_cast<float>(p.Y()));
      out.push_back(static_cast<float>(p.Z()));
    }
  } catch (const Standard_Failure&) {
    // Drops points gathered before the failure, so an edge is either complete or empty.
    out.clear();
  }
  return out;
}

}  // namespace

double defaultDeflection(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return 0.02;
  // The quick box encloses the exact one: a part whose quick box is clearly under 50 mm
  // across gets the smallest deflection without the exact box.
  Bnd_Box quick;
  BRepBndLib::Add(shape, quick, false);
  if (quick.IsVoid()) return 0.02;
  // 49.9 · 0.0004 is 0.01996, already below the lower limit.
  if (std::sqrt(quick.SquareExtent()) < 49.9) return 0.02;
  Bnd_Box box;
  addExactBox(shape, box);
  double diagonal = 0;
  if (!box.IsVoid()) {
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    diagonal = std::hypot(x1 - x0, y1 - y0, z1 - z0);
  }
  // A diagonal of 500 gives 0.2; from 2500 upwards the result stays at 1.
  return std::min(1.0, std::max(0.02, diagonal * 0.0004));
}

ShapeMesh meshShape(const TopoDS_Shape& shape, double linear, double angular, bool parallel) {
  ShapeMesh mesh;
  if (shape.IsNull()) return mesh;
  // Must come before the loop, which reads the triangulation stored on the faces.
  mesh.meshingData = triangulate(shape, linear, angular, parallel);
  double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
  double hi[3] = {-lo[0], -lo[1], -lo[2]};
  bool anyVertex = false;
  std::vector<double> normalSums;
  for (const TopoDS_Face& face : faceList(shape)) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
    if (tri.IsNull()) {
      // Repeats the previous end, giving this face an empty index range.
      mesh.faces.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
      continue;
    }
    const gp_Trsf trsf = location.Transformation();
    // Triangulation nodes are numbered per face; this offset turns them into positions in the
    // shared vertex buffer.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    std::vector<Node> nodes(tri->NbNodes());
    for (int i = 1; i <= tri->NbNodes(); ++i) {
      const gp_Pnt p = tri->Node(i).Transformed(trsf);
      nodes[i - 1] = {p, tri->HasUVNodes() ? tri->UVNode(i) : gp_Pnt2d()};
      const double xyz[3] = {p.X(), p.Y(), p.Z()};
      for (int k = 0; k < 3; ++k) {
        mesh.positions.push_back(static_cast<float>(xyz[k]));
        lo[k] = std::min(lo[k], xyz[k]);
        hi[k] = std::max(hi[k], xyz[k]);
      }
      anyVertex = true;
    }
    normalSums.resize(mesh.positions.size(), 0.0);
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    std::vector<std::array<int, 3>> triangles;
    triangles.reserve(tri->NbTriangles());
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
      int n1, n2, n3;
      tri->Triangle(i).Get(n1, n2, n3);
      // Swapping two corners turns the winding outward, and the cross product below flips with it.
      if (reversed) std::swap(n1, n2);
      const std::array<int, 3> t{n1 - 1, n2 - 1, n3 - 1};
      triangles.push_back(t);
      const gp_Pnt& a = nodes[t[0]].p;
      const gp_Pnt& b = nodes[t[1]].p;
      const gp_Pnt& c = nodes[t[2]].p;
      // Left unnormalised: its length is twice the triangle's area, so larger triangles weigh more
      // in the vertex normal.
      const gp_Vec cross = gp_Vec(a, b).Crossed(gp_Vec(a, c));
      for (int corner : t) {
        const std::size_t v = (first + static_cast<std::uint32_t>(corner)) * 3;
        normalSums[v] += cross.X();
        normalSums[v + 1] += cross.Y();
        normalSums[v + 2] += cross.Z();
        mesh.indices.push_back(first + static_cast<std::uint32_t>(corner));
      }
    }
    faceIsos(face, *tri, nodes, triangles, mesh.isos);
    // Two faces of two triangles each give 6 and 12.
    mesh.faces.push_back(static_cast<std::uint32_t>(mesh.indices.size()));
  }
  mesh.normals.resize(mesh.positions.size(), 0.0f);
  for (std::size_t v = 0; v + 2 < normalSums.size(); v += 3) {
    const double len = std::hypot(normalSums[v], normalSums[v + 1], normalSums[v + 2]);
    // A vertex without a usable triangle keeps a zero normal instead of dividing by zero.
    if (len > 0) {
      for (int k = 0; k < 3; ++k) mesh.normals[v + k] = static_cast<float>(normalSums[v + k] / len);
    }
  }
  for (const TopoDS_Edge& edge : edgeList(shape)) {
    mesh.edges.push_back(edgePolyline(edge, linear, angular));
  }
  // Without vertices the limits still hold their extreme start values, so the box stays at zeros.
  if (anyVertex) mesh.bbox = {{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}}};
  return mesh;
}

json meshJson(const ShapeMesh& mesh, BinaryOut& binary) {
  json edges = json::array();
  for (const auto& e : mesh.edges) edges.push_back(binary.floats(e));
  return json{{"positions", binary.floats(mesh.positions)},
              {"normals", binary.floats(mesh.normals)},
              {"indices", binary.uints(mesh.indices)},
              {"faces", binary.uints(mesh.faces)},
              {"edges", std::move(edges)},
              {"isos", binary.floats(mesh.isos)},
              {"bbox", mesh.bbox}};
}

}  // namespace quarvel::kernel
