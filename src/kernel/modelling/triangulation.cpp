#include "triangulation.h"

#include <BRepMesh_ConeRangeSplitter.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_CylinderRangeSplitter.hxx>
#include <BRepMesh_DefaultRangeSplitter.hxx>
#include <BRepMesh_DelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_DelaunayNodeInsertionMeshAlgo.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>
#include <BRepMesh_SphereRangeSplitter.hxx>
#include <BRepMesh_TorusRangeSplitter.hxx>
#include <BRepTools.hxx>
#include <utility>

namespace quarvel::kernel {
namespace {

// The mesher's Delaunay step finds the triangles whose circumcircle holds a new node through a
// grid of cells over the face's parameter range. For the faces whose nodes are all inserted in
// one sweep (planes, cylinders, cones, spheres, tori) the standard grid is far too fine: while
// the sweep runs, the triangles ahead of it are long slivers with circles across the whole
// face, and each of them is entered into every cell it covers, again and again. The coarsest
// grid the mesher allows (it keeps at least 2 or 5 cells per direction) meshes such faces up to
// three times faster. Which triangles come out does not depend on the grid: a node's cell
// holds every circle around the node, in the order the circles were made, whatever the cell
// size, so the search returns the same triangles in the same order.
template <class Algo>
class CoarseCircleGrid : public Algo {
 protected:
  std::pair<Standard_Integer, Standard_Integer> getCellsCount(const Standard_Integer) override {
    return {1, 1};
  }
};

template <class RangeSplitter>
using NodeInsertion =
    BRepMesh_DelaunayNodeInsertionMeshAlgo<RangeSplitter, BRepMesh_DelaunayBaseMeshAlgo>;

// The algorithms of the standard factory, type for type, with the coarse grid where it helps.
// Surfaces meshed with deflection control (B-splines, revolutions, extrusions, offsets) add
// nodes in many small rounds, where the standard grid is the faster one: they keep the
// standard algorithm.
class MeshAlgorithms : public IMeshTools_MeshAlgoFactory {
 public:
  Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType type,
                                      const IMeshTools_Parameters& parameters) const override {
    switch (type) {
      case GeomAbs_Plane:
        if (parameters.InternalVerticesMode) {
          return new CoarseCircleGrid<NodeInsertion<BRepMesh_DefaultRangeSplitter>>;
        }
        return new CoarseCircleGrid<BRepMesh_DelaunayBaseMeshAlgo>;
      case GeomAbs_Cylinder:
        if (parameters.InternalVerticesMode) {
          return new CoarseCircleGrid<NodeInsertion<BRepMesh_CylinderRangeSplitter>>;
        }
        return new CoarseCircleGrid<BRepMesh_DelaunayBaseMeshAlgo>;
      case GeomAbs_Cone:
        return new CoarseCircleGrid<NodeInsertion<BRepMesh_ConeRangeSplitter>>;
      case GeomAbs_Sphere:
        return new CoarseCircleGrid<NodeInsertion<BRepMesh_SphereRangeSplitter>>;
      case GeomAbs_Torus:
        return new CoarseCircleGrid<NodeInsertion<BRepMesh_TorusRangeSplitter>>;
      default:
        return standard_.GetAlgo(type, parameters);
    }
  }

 private:
  BRepMesh_MeshAlgoFactory standard_;
};

}  // namespace

Handle(Standard_Transient)
    triangulate(const TopoDS_Shape& shape, double linear, double angular, bool parallel) {
  BRepTools::Clean(shape);
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(shape);
  IMeshTools_Parameters& parameters = mesher.ChangeParameters();
  parameters.Deflection = linear;
  parameters.Angle = angular;
  parameters.Relative = false;
  parameters.InParallel = parallel;
  Handle(BRepMesh_Context) context = new BRepMesh_Context;
  context->SetFaceDiscret(new BRepMesh_FaceDiscret(new MeshAlgorithms));
  mesher.Perform(context);
  return context;
}

}  // namespace quarvel::kernel
