// Meshing inside the process: the triangles equal those of Open CASCADE's standard mesher, the
// parallel mesh equals the serial one, the default deflection follows the size of the part, and
// the exact boxes computed face by face on all threads equal the kernel's own.

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Poly_Triangulation.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <string>
#include <tuple>
#include <utility>

#include "modelling/shape_blocks.h"
#include "modelling/shape_mesh.h"
#include "modelling/triangulation.h"

namespace quarvel::kernel {
namespace {

TopoDS_Shape filletedBox() {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(40, 30, 20)).Shape();
  BRepFilletAPI_MakeFillet fillet(box, ChFi3d_Rational);
  // The radius comes first. At 3 it is well below half the shortest side, 10, so a flat part
  // remains on each side of the box.
  for (const auto& e : edgeList(box)) fillet.Add(3, e);
  return fillet.Shape();
}

TEST(MeshCore, ParallelMeshIsIdenticalToTheSerialOne) {
  const TopoDS_Shape body = filletedBox();
  // One coarse and one fine setting, so that the comparison covers meshes of different density.
  for (const double deflection : {0.5, 0.02}) {
    const ShapeMesh serial = meshShape(body, deflection, 0.35, false);
    const ShapeMesh parallel = meshShape(body, deflection, 0.35, true);
    // Ends the test if there is next to no mesh, since two empty meshes would also compare equal.
    ASSERT_GT(serial.indices.size(), 300u);
    EXPECT_EQ(parallel.positions, serial.positions) << deflection;
    EXPECT_EQ(parallel.normals, serial.normals) << deflection;
    EXPECT_EQ(parallel.indices, serial.indices) << deflection;
    EXPECT_EQ(parallel.faces, serial.faces) << deflection;
    EXPECT_EQ(parallel.edges, serial.edges) << deflection;
    EXPECT_EQ(parallel.isos, serial.isos) << deflection;
  }
}

// Per face: nodes, parameter nodes and triangles, as numbers.
std::vector<std::vector<double>> faceTriangulations(const TopoDS_Shape& shape) {
  std::vector<std::vector<double>> out;
  for (const TopoDS_Face& face : faceList(shape)) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(face, location);
    // The entry is added before the null check, so a face without triangulation keeps an empty
    // list and index i still means the i-th face in both results.
    std::vector<double>& f = out.emplace_back();
    if (tri.IsNull()) continue;
    // Nodes and triangles are numbered from 1 in Open CASCADE. The location is not applied, so the
    // numbers are in the face's own coordinates; a node gives five values with parameters and
    // three without.
    for (int i = 1; i <= tri->NbNodes(); ++i) {
      const gp_Pnt p = tri->Node(i);
      f.insert(f.end(), {p.X(), p.Y(), p.Z()});
      if (tri->HasUVNodes()) f.insert(f.end(), {tri->UVNode(i).X(), tri->UVNode(i).Y()});
    }
    for (int i = 1; i <= tri->NbTriangles(); ++i) {
      int a, b, c;
      tri->Triangle(i).Get(a, b, c);
      f.insert(f.end(), {double(a), double(b), double(c)});
    }
  }
  return out;
}

TopoDS_Edge bsplineEdge() {
  TColgp_Array1OfPnt points(1, 6);
  // The sine keeps x between 6 and 14, so the curve stays clear of the Z axis around which it is
  // revolved later. For i = 1 the point is about (13.85, 0, 6).
  for (int i = 1; i <= 6; ++i) points(i) = gp_Pnt(10 + 4 * std::sin(i * 1.3), 0, i * 6.0);
  return BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(points).Curve()).Edge();
}

TopoDS_Shape circleToEllipseLoft() {
  // The flags ask for a solid and for a smooth, not a ruled, surface between the two sections.
  BRepOffsetAPI_ThruSections loft(true, false);
  loft.AddWire(BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 10))));
  loft.AddWire(BRepBuilderAPI_MakeWire(
      BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(0, 0, 30), gp_Dir(0, 0, 1)), 20, 6))));
  loft.Build();
  return loft.Shape();
}

// Declared ahead because the next test needs it before its definition further down.
TopoDS_Shape holedPlate();

TEST(MeshCore, TrianglesEqualThoseOfTheStandardMesher) {
  // Every kind of surface the mesher treats differently, fine enough for thousands of nodes
  // inserted into the larger faces.
  const gp_Ax2 tilted(gp_Pnt(5, -3, 2), gp_Dir(1, 2, 3));
  const std::vector<std::tuple<std::string, TopoDS_Shape, double>> cases{
      {"filleted box", filletedBox(), 0.005},
      {"plate with holes", holedPlate(), 0.02},
      {"cylinder", BRepPrimAPI_MakeCylinder(tilted, 20, 50).Shape(), 0.005},
      {"cone", BRepPrimAPI_MakeCone(tilted, 20, 5, 30).Shape(), 0.02},
      {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 30).Shape(), 0.06},
      {"torus", BRepPrimAPI_MakeTorus(tilted, 30, 8).Shape(), 0.06},
      {"B-spline loft", circleToEllipseLoft(), 0.05},
      {"revolved B-spline", BRepPrimAPI_MakeRevol(bsplineEdge(), gp_Ax1()).Shape(), 0.05},
      {"extruded B-spline", BRepPrimAPI_MakePrism(bsplineEdge(), gp_Vec(0, 30, 0)).Shape(), 0.005},
  };
  for (const auto& [name, shape, deflection] : cases) {
    // Removes a triangulation the shape may already carry, so that the standard mesher starts from
    // the bare geometry.
    BRepTools::Clean(shape);
    BRepMesh_IncrementalMesh(shape, deflection, false, 0.35, false);
    // Copied out as plain numbers before our mesher runs, because both results are read from the
    // same faces of the same shape.
    const auto standard = faceTriangulations(shape);
    triangulate(shape, deflection, 0.35, false);
    const auto ours = faceTriangulations(shape);
    // Counts the numbers of the standard mesh, so that a case too coarse to prove much fails
    // instead of passing quietly.
    std::size_t values = 0;
    for (const auto& f : standard) values += f.size();
    EXPECT_GT(values, 1000u) << name;
    // Has to hold before the loop, which indexes both lists. The comparison there is exact and
    // includes the order of nodes and triangles, not just their positions.
    ASSERT_EQ(ours.size(), standard.size()) << name;
    for (std::size_t i = 0; i < ours.size(); ++i)
      EXPECT_EQ(ours[i], standard[i]) << name << " face " << i;
  }
}

TEST(MeshCore, ACoarserRequestAfterAFinerOneGivesTheCoarserMesh) {
  const TopoDS_Shape body = filletedBox();
  // The fine mesh must come first and on the same body: if its triangulation were kept for the
  // second request, both counts would be equal and the test would fail.
  const auto fine = meshShape(body, 0.01, 0.2).indices.size();
  const auto coarse = meshShape(body, 1, 0.5).indices.size();
  EXPECT_LT(coarse, fine);
}

TEST(MeshCore, DefaultDeflectionFollowsThePartSize) {
  const auto cube = [](double s) {
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(s, s, s)).Shape();
  };
  // The expected values are the box diagonal times 0.0004, held between 0.02 and 1. Side 10 gives
  // 17.32 × 0.0004 = 0.0069, raised to 0.02; side 5000 gives 3.46, lowered to 1; side 100 gives
  // 0.0693, which lies between the limits.
  EXPECT_DOUBLE_EQ(defaultDeflection(cube(10)), 0.02);
  EXPECT_DOUBLE_EQ(defaultDeflection(cube(5000)), 1);
  EXPECT_NEAR(defaultDeflection(cube(100)), 0.0693, 1e-4);
  // A shape without geometry has no diagonal: the deflection must then be the lower limit, and the
  // mesh must report a box of zeros.
  TopoDS_Compound empty;
  BRep_Builder().MakeCompound(empty);
  EXPECT_DOUBLE_EQ(defaultDeflection(empty), 0.02);
  const ShapeMesh nothing = meshShape(empty, 0.02, 0.35);
  EXPECT_TRUE(nothing.positions.empty() && nothing.faces.empty() && nothing.edges.empty());
  EXPECT_EQ(nothing.bbox[0], (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(nothing.bbox[1], (std::array<double, 3>{0, 0, 0}));
}

TopoDS_Shape holedPlate() {
  TopTools_ListOfShape arguments, tools;
  arguments.Append(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 10)).Shape());
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      // The cylinders run from z = -1 to 11 and so overshoot the 10 mm plate by 1 at both ends,
      // which keeps their end faces from coinciding with the plate's. The centres lie at 10, 30,
      // 50, 70 and 90 in both directions, leaving 14 between neighbouring holes.
      const gp_Ax2 axis(gp_Pnt(10 + 20 * i, 10 + 20 * j, -1), gp_Dir(0, 0, 1));
      tools.Append(BRepPrimAPI_MakeCylinder(axis, 3, 12).Shape());
    }
  }
  BRepAlgoAPI_Cut cut;
  cut.SetArguments(arguments);
  // The 25 cylinders go in as one list and are cut in a single operation, not one after the other.
  cut.SetTools(tools);
  cut.Build();
  return cut.Shape();
}

// Only groups the shapes: nothing is fused, so they may lie apart or be of different kinds, such
// as a solid and an edge.
TopoDS_Shape compoundOf(const std::vector<TopoDS_Shape>& shapes) {
  TopoDS_Compound c;
  BRep_Builder builder;
  builder.MakeCompound(c);
  for (const auto& s : shapes) builder.Add(c, s);
  return c;
}

TEST(MeshCore, ExactBoxesEqualTheKernelsOptimalBoxes) {
  const gp_Ax2 tilted(gp_Pnt(5, -3, 2), gp_Dir(1, 2, 3));
  // This edge belongs to no face and reaches to x = -50 and y = 70, far outside the filleted box.
  // A box gathered from faces alone would miss it.
  const TopoDS_Shape freeEdge = BRepBuilderAPI_MakeEdge(gp_Pnt(-50, 0, 0), gp_Pnt(0, 70, 5)).Edge();
  const std::vector<std::pair<std::string, TopoDS_Shape>> shapes{
      {"filleted box", filletedBox()},
      {"plate with holes", holedPlate()},
      {"tilted cylinder", BRepPrimAPI_MakeCylinder(tilted, 4, 30).Shape()},
      {"sphere", BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 7).Shape()},
      {"tilted torus", BRepPrimAPI_MakeTorus(tilted, 20, 3).Shape()},
      {"stretched box",
       transformed(filletedBox(), geometry::Transform3D{2, 0.3, 0, 1, 0, 1, 0, 0, 0, 0, 0.5, 0})},
      {"two balls", compoundOf({BRepPrimAPI_MakeSphere(gp_Pnt(1, 2, 3), 7).Shape(),
                                BRepPrimAPI_MakeSphere(gp_Pnt(30, 20, -10), 5).Shape()})},
      {"faces and a free edge", compoundOf({filletedBox(), freeEdge})},
      {"an edge only", freeEdge},
  };
  for (const auto& [name, shape] : shapes) {
    Bnd_Box kernel, ours;
    // The two flags leave out the triangulation and the tolerances, so the box follows the
    // geometry itself.
    BRepBndLib::AddOptimal(shape, kernel, false, false);
    addExactBox(shape, ours);
    double k[6], o[6];
    kernel.Get(k[0], k[1], k[2], k[3], k[4], k[5]);
    ours.Get(o[0], o[1], o[2], o[3], o[4], o[5]);
    // Indices 0 to 2 are the lower corner and 3 to 5 the upper one. The values must be equal to
    // the last bit, with no tolerance.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(o[i], k[i]) << name << " " << i;
  }
}

TEST(MeshCore, DefaultDeflectionEqualsTheOneOfTheExactBoxAroundTheSmallestStep) {
  // Cubes around 50 mm across, where the deflection leaves its smallest value, and rounded
  // bodies whose quick box is larger than their exact one.
  const auto reference = [](const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The lower limit stops applying at a diagonal of 0.02 / 0.0004 = 50, and the upper one starts
    // at 1 / 0.0004 = 2500.
    return std::min(1.0, std::max(0.02, std::hypot(x1 - x0, y1 - y0, z1 - z0) * 0.0004));
  };
  std::vector<TopoDS_Shape> shapes;
  // A cube's diagonal is its side times √3: 28.85 gives 49.97, still at the lower limit, while
  // 28.9 gives 50.06, just above it.
  for (const double side : {28.8, 28.85, 28.9, 29.0, 60.0}) {
    shapes.push_back(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(side, side, side)).Shape());
  }
  // The box of a sphere has the side 2r, so 14.4 gives a diagonal of 49.88 and 14.5 one of 50.23,
  // on either side of the limit. A box only slightly too large would shift the result for 14.5.
  for (const double r : {14.0, 14.4, 14.5, 25.0}) {
    shapes.push_back(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), r).Shape());
  }
  // Tilted against all three axes, its exact box has a diagonal of about 56.3, so the expected
  // deflection is about 0.0225 and a looser box would show.
  shapes.push_back(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 1, 1)), 15, 4).Shape());
  shapes.push_back(holedPlate());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(defaultDeflection(shapes[i]), reference(shapes[i])) << i;
  }
}

}  // namespace
}  // namespace quarvel::kernel
