// Booleans and splits inside the process: with many faces they run on several threads, and the
// result must be the one the serial computation gives, face for face and edge for edge.

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <sstream>
#include <string>
#include <vector>

#include "brep_dump.h"
#include "modelling/shape_blocks.h"

namespace quarvel::kernel {
namespace {

using testing::brep;

template <class Operation>
std::string serial(const TopoDS_Shape& a, const std::vector<TopoDS_Shape>& tools) {
  TopTools_ListOfShape arguments, toolList;
  arguments.Append(a);
  for (const auto& t : tools) toolList.Append(t);
  Operation op;
  op.SetArguments(arguments);
  op.SetTools(toolList);
  op.SetRunParallel(false);
  op.Build();
  return brep(op.Shape());
}

// A plate and 36 pins through it: 114 faces.
const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(120, 120, 10)).Shape();

std::vector<TopoDS_Shape> pinsThroughThePlate() {
  std::vector<TopoDS_Shape> out;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      const gp_Ax2 axis(gp_Pnt(10 + 20 * i, 10 + 20 * j, -1), gp_Dir(0, 0, 1));
      out.push_back(BRepPrimAPI_MakeCylinder(axis, 3 + 0.1 * j, 14).Shape());
    }
  }
  return out;
}

TEST(BooleanCore, ManyToolsGiveTheSerialResult) {
  const auto pins = pinsThroughThePlate();
  EXPECT_EQ(brep(bopMany(BoolKind::Difference, plate, pins)),
            (serial<BRepAlgoAPI_Cut>(plate, pins)));
  EXPECT_EQ(brep(bopMany(BoolKind::Union, plate, pins)), (serial<BRepAlgoAPI_Fuse>(plate, pins)));
  EXPECT_EQ(brep(bopMany(BoolKind::Intersection, plate, pins)),
            (serial<BRepAlgoAPI_Common>(plate, pins)));
}

// The options the operations run with (no history, threads from a hundred faces on) must not
// show in the result: a box and one cylinder through it, as the kernel's plain operation gives.
TEST(BooleanCore, OneToolGivesThePlainResult) {
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(20, 20, 10)).Shape();
  const std::vector<TopoDS_Shape> pin{
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 3, 12).Shape()};
  EXPECT_EQ(brep(bopMany(BoolKind::Difference, box, pin)), (serial<BRepAlgoAPI_Cut>(box, pin)));
  EXPECT_EQ(brep(bopMany(BoolKind::Union, box, pin)), (serial<BRepAlgoAPI_Fuse>(box, pin)));
  EXPECT_EQ(brep(bopMany(BoolKind::Intersection, box, pin)),
            (serial<BRepAlgoAPI_Common>(box, pin)));
}

TEST(BooleanCore, SplittingByManyToolsGivesTheSerialPieces) {
  const auto tools = pinsThroughThePlate();
  GeometryService service;
  std::vector<std::string> ours;
  for (const auto& id : splitBy(service, plate, tools)) ours.push_back(brep(service.shape(id)));

  TopTools_ListOfShape arguments, toolList;
  arguments.Append(plate);
  for (const auto& t : tools) toolList.Append(t);
  BRepAlgoAPI_Splitter splitter;
  splitter.SetArguments(arguments);
  splitter.SetTools(toolList);
  splitter.SetRunParallel(false);
  splitter.Build();
  std::vector<std::string> reference;
  for (const auto& piece : subShapes(splitter.Shape(), TopAbs_SOLID)) {
    reference.push_back(brep(unify(piece)));
  }
  ASSERT_EQ(ours.size(), 37u);
  EXPECT_EQ(ours, reference);
}

}  // namespace
}  // namespace quarvel::kernel
