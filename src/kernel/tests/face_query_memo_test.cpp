// The face questions Open CASCADE repeats while edges are added to a fillet or chamfer,
// answered from a table: the library's own calls reach it, every answer is the one the library
// gives, and the fillets and chamfers built afterwards are the same shapes to the last digit.

#include "modelling/face_query_memo.h"

#include <gtest/gtest.h>

#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <ChFi3d.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brep_dump.h"

namespace quarvel::kernel {
namespace {

using testing::brep;

TopoDS_Shape box(double x, double y, double z) {
  return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(x, y, z)).Shape();
}

std::vector<TopoDS_Edge> edges(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, TopAbs_EDGE, map);
  std::vector<TopoDS_Edge> out;
  for (int i = 1; i <= map.Extent(); ++i) out.push_back(TopoDS::Edge(map(i)));
  return out;
}

std::vector<TopoDS_Face> faces(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(shape, TopAbs_FACE, map);
  std::vector<TopoDS_Face> out;
  for (int i = 1; i <= map.Extent(); ++i) out.push_back(TopoDS::Face(map(i)));
  return out;
}

// A box rounded along its four vertical edges: its top and bottom loops are chains of edges
// tangent to each other, the vertical seams between the rounds and the sides are tangent, the
// box's own edges are not.
TopoDS_Shape roundedBox() {
  const TopoDS_Shape b = box(30, 20, 10);
  BRepFilletAPI_MakeFillet make(b);
  const auto all = edges(b);
  for (int i : {1, 3, 5, 7}) make.Add(3, all[i]);
  make.Build();
  return make.Shape();
}

struct Question {
  TopoDS_Edge edge;
  TopoDS_Face face1, face2;
};

// Every edge of the body between two faces, asked about in both orders of its faces.
std::vector<Question> tangencyQuestions(const TopoDS_Shape& body) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndUniqueAncestors(body, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  std::vector<Question> out;
  for (int i = 1; i <= edgeFaces.Extent(); ++i) {
    const auto& around = edgeFaces(i);
    if (around.Extent() != 2) continue;
    const TopoDS_Edge e = TopoDS::Edge(edgeFaces.FindKey(i));
    const TopoDS_Face a = TopoDS::Face(around.First()), b = TopoDS::Face(around.Last());
    out.push_back({e, a, b});
    out.push_back({e, b, a});
  }
  return out;
}

std::array<double, 4> bounds(const TopoDS_Face& face) {
  std::array<double, 4> b{};
  BRepTools::UVBounds(face, b[0], b[1], b[2], b[3]);
  return b;
}

TEST(FaceQueryMemo, AnswersAsTheLibraryDoesAndOnlyWhileItLives) {
  const TopoDS_Shape body = roundedBox();
  const auto questions = tangencyQuestions(body);
  const auto bodyFaces = faces(body);
  const auto reversed = [](const TopoDS_Edge& e) { return TopoDS::Edge(e.Reversed()); };
  std::vector<bool> tangent, tangentReversed;
  for (const auto& q : questions) {
    tangent.push_back(ChFi3d::IsTangentFaces(q.edge, q.face1, q.face2));
    tangentReversed.push_back(ChFi3d::IsTangentFaces(reversed(q.edge), q.face1, q.face2));
  }
  std::vector<std::array<double, 4>> faceBounds;
  for (const auto& f : bodyFaces) faceBounds.push_back(bounds(f));
  // The body has both kinds of edges, so an answer given for the wrong edge shows.
  EXPECT_NE(std::count(tangent.begin(), tangent.end(), true), 0);
  EXPECT_NE(std::count(tangent.begin(), tangent.end(), false), 0);

  {
    const FaceQueryMemo memo;
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < questions.size(); ++i) {
        const auto& q = questions[i];
        EXPECT_EQ(ChFi3d::IsTangentFaces(q.edge, q.face1, q.face2), tangent[i]) << i;
        // The edge in the other direction is a question of its own.
        EXPECT_EQ(ChFi3d::IsTangentFaces(reversed(q.edge), q.face1, q.face2), tangentReversed[i])
            << i;
      }
    }
    // Each distinct question reached the library once, every repetition came from the table.
    EXPECT_EQ(memo.tangency().computed, static_cast<long>(2 * questions.size()));
    EXPECT_EQ(memo.tangency().remembered, static_cast<long>(2 * questions.size()));
  }
  {
    const FaceQueryMemo memo;
    for (int round = 0; round < 3; ++round) {
      for (std::size_t i = 0; i < bodyFaces.size(); ++i) {
        EXPECT_EQ(bounds(bodyFaces[i]), faceBounds[i]) << i;
      }
    }
    EXPECT_EQ(memo.bounds().computed, static_cast<long>(bodyFaces.size()));
    EXPECT_EQ(memo.bounds().remembered, static_cast<long>(2 * bodyFaces.size()));
  }

  // A new memo starts empty: nothing outlives the one before.
  const FaceQueryMemo next;
  EXPECT_EQ(bounds(bodyFaces[0]), faceBounds[0]);
  EXPECT_EQ(next.bounds().computed, 1);
  EXPECT_EQ(next.bounds().remembered, 0);
}

TEST(FaceQueryMemo, TheLibraryAsksItWhileEdgesAreAdded) {
  const TopoDS_Shape body = box(20, 20, 10);
  BRepFilletAPI_MakeFillet make(body);
  const FaceQueryMemo memo;
  for (const auto& e : edges(body)) make.Add(2, e);
  // The fillet's own calls came through the memo (they are not this test's calls), and most
  // of them were repetitions.
  EXPECT_GT(memo.tangency().remembered, memo.tangency().computed);
  EXPECT_GT(memo.bounds().remembered, memo.bounds().computed);
}

// A fillet or chamfer with the edges added under a memo and one added without.
struct EdgeCase {
  const char* name;
  std::function<TopoDS_Shape()> body;
  std::vector<int> picked;  // indices into the body's edges; empty: all of them
  bool chamfer;
  double size;
};

std::string build(const EdgeCase& c, bool memo) {
  const TopoDS_Shape body = c.body();
  const auto all = edges(body);
  std::vector<TopoDS_Edge> picked;
  if (c.picked.empty()) picked = all;
  for (int i : c.picked) picked.push_back(all.at(i));
  std::unique_ptr<BRepBuilderAPI_MakeShape> make;
  if (c.chamfer) {
    make = std::make_unique<BRepFilletAPI_MakeChamfer>(body);
  } else {
    make = std::make_unique<BRepFilletAPI_MakeFillet>(body);
  }
  {
    std::optional<FaceQueryMemo> scope;
    if (memo) scope.emplace();
    for (const auto& e : picked) {
      if (c.chamfer) {
        static_cast<BRepFilletAPI_MakeChamfer&>(*make).Add(c.size, e);
      } else {
        static_cast<BRepFilletAPI_MakeFillet&>(*make).Add(c.size, e);
      }
    }
  }
  make->Build();
  return make->IsDone() ? brep(make->Shape()) : "not done";
}

TEST(FaceQueryMemo, FilletsAndChamfersComeOutTheSame) {
  const auto plainBox = [] { return box(20, 20, 10); };
  const auto cylinder = [] {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 5, 20).Shape();
  };
  const std::vector<EdgeCase> cases = {
      {"box, all edges", plainBox, {}, false, 2},
      {"box, all edges, nearly half the height", plainBox, {}, false, 4.9},
      {"box, three edges at a corner", plainBox, {0, 4, 8}, false, 1.5},
      {"box chamfer, all edges", plainBox, {}, true, 1},
      {"box chamfer, one edge", plainBox, {3}, true, 3},
      {"cylinder, both rims", cylinder, {}, false, 1},
      {"cylinder chamfer", cylinder, {}, true, 1},
      {"tangent chain from one edge", roundedBox, {0}, false, 1},
      {"tangent chains, all edges", roundedBox, {}, false, 1},
      {"tangent chain chamfer", roundedBox, {2, 7, 13}, true, 0.8},
  };
  for (const auto& c : cases) {
    const std::string plain = build(c, false);
    EXPECT_NE(plain, "not done") << c.name;
    EXPECT_EQ(build(c, true), plain) << c.name;
  }
}

}  // namespace
}  // namespace quarvel::kernel
