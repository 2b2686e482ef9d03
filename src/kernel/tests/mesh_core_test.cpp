// Meshing inside the process: the parallel mesh equals the serial one, and the default
// deflection follows the size of the part.

#include <gtest/gtest.h>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "modelling/shape_blocks.h"
#include "modelling/shape_mesh.h"

namespace quarvel::kernel {
namespace {

TopoDS_Shape filletedBox() {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, 20)).Shape();
  BRepFilletAPI_MakeFillet fillet(box, ChFi3d_Rational);
  for (const auto& e : edgeList(box)) fillet.Add(3, e);
  return fillet.Shape();
}

TEST(MeshCore, ParallelMeshIsIdenticalToTheSerialOne) {
  const TopoDS_Shape body = filletedBox();
  for (const double deflection : {0.5, 0.02}) {
    const ShapeMesh serial = meshShape(body, deflection, 0.35, false);
    const ShapeMesh parallel = meshShape(body, deflection, 0.35, true);
    ASSERT_GT(serial.indices.size(), 300u);
    EXPECT_EQ(parallel.positions, serial.positions) << deflection;
    EXPECT_EQ(parallel.normals, serial.normals) << deflection;
    EXPECT_EQ(parallel.indices, serial.indices) << deflection;
    EXPECT_EQ(parallel.faces, serial.faces) << deflection;
    EXPECT_EQ(parallel.edges, serial.edges) << deflection;
    EXPECT_EQ(parallel.isos, serial.isos) << deflection;
  }
}

TEST(MeshCore, ACoarserRequestAfterAFinerOneGivesTheCoarserMesh) {
  const TopoDS_Shape body = filletedBox();
  const auto fine = meshShape(body, 0.01, 0.2).indices.size();
  const auto coarse = meshShape(body, 1, 0.5).indices.size();
  EXPECT_LT(coarse, fine);
}

TEST(MeshCore, DefaultDeflectionFollowsThePartSize) {
  const auto cube = [](double s) {
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(s, s, s)).Shape();
  };
  EXPECT_DOUBLE_EQ(defaultDeflection(cube(10)), 0.02);
  EXPECT_DOUBLE_EQ(defaultDeflection(cube(5000)), 1);
  EXPECT_NEAR(defaultDeflection(cube(100)), 0.0693, 1e-4);
  TopoDS_Compound empty;
  BRep_Builder().MakeCompound(empty);
  EXPECT_DOUBLE_EQ(defaultDeflection(empty), 0.02);
  const ShapeMesh nothing = meshShape(empty, 0.02, 0.35);
  EXPECT_TRUE(nothing.positions.empty() && nothing.faces.empty() && nothing.edges.empty());
  EXPECT_EQ(nothing.bbox[0], (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(nothing.bbox[1], (std::array<double, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace quarvel::kernel
