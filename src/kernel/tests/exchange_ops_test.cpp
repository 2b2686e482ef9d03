// Display data, BREP and STEP exchange, contours, B-spline faces and hidden-line views,
// through the kernel process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "kernel_harness.h"

namespace quarvel::kernel::testing {
namespace {

// Builds bodies through JSON calls on a KernelHarness, passes the returned handles to later calls
// and checks the replies against known geometry. Calls made with `ok` yield the result and those
// made with `error` the error text, while `callWithBlocks` is used where number arrays are needed,
// since those travel beside the JSON as binary blocks. Each test makes its own harness and shares
// no bodies with the others. Exchange results are checked by reading them back, by comparing texts
// exactly, or through a separate reader program.
constexpr double kPi = 3.141592653589793;
const json kCube = json::parse("[[0,0,0],[10,10,10]]");
const json kAllBoxEdges = json::parse("[0,1,2,3,4,5,6,7,8,9,10,11]");

// The placeholder's "$bin" is an index into the reply's blocks, so it only makes sense together
// with the reply it came from. The block length must be a whole multiple of sizeof(T): 24 bytes
// read as float give 6 values. An absent key or an index out of range throws.
template <class T>
std::vector<T> array(const Received& r, const json& placeholder) {
  const std::string& block = r.blocks.at(placeholder.at("$bin").get<std::size_t>());
  std::vector<T> out(block.size() / sizeof(T));
  // Copied rather than cast, because the bytes of a string need not be aligned for T.
  std::memcpy(out.data(), block.data(), block.size());
  return out;
}

// Runs Open CASCADE's own reader on a file; "<solids> <faces> <volume>".
std::string readIndependently(const std::string& stepText) {
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("quarvel-step-" + std::to_string(::getpid()) + ".step");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command opens the file.
  std::ofstream(path) << stepText;
  // Error output is merged into the result, so a reader's complaint shows up in the failed
  // comparison.
  const std::string command = std::string(QUARVEL_STEP_CHECK) + " " + path.string() + " 2>&1";
  std::string out;
  // If the command cannot be started the text stays empty, which matches no expected line.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  std::filesystem::remove(path);
  return out;
}

// One output as plain values: its id, BREP text, bounding box and every array of its mesh.
std::vector<std::string> outputValues(const Received& r, const json& out) {
  // Fetches the bytes behind a placeholder. Comparing bytes instead of placeholders matters
  // because the same array can have a different block number in a reply for several bodies than in
  // a reply for one.
  const auto block = [&](const json& placeholder) {
    return r.blocks.at(placeholder.at("$bin").get<std::size_t>());
  };
  const json& mesh = out["mesh"];
  std::vector<std::string> values{out["id"], out["brep"], mesh["bbox"].dump()};
  for (const char* field : {"positions", "normals", "indices", "faces", "isos"}) {
    values.push_back(block(mesh[field]));
  }
  // Each edge adds an entry of its own, so a differing number of edges also makes the lists
  // unequal.
  for (const auto& e : mesh["edges"]) values.push_back(block(e));
  return values;
}

TEST(ExchangeOps, OutputsOfSeveralBodiesEqualTheirOutputsOneByOne) {
  KernelHarness k;
  const json box = k.ok("box", json::parse("[[0,0,0],[40,30,20]]"));
  const json rounded = k.ok("fillet", json::array({box, kAllBoxEdges, 3}));
  const json cylinder = k.ok("cylinder", json::parse("[[100,0,0],[0,0,60],8]"));
  const json ball = k.ok("sphere", json::parse("[[0,100,0],12]"));
  const json faces = k.ok("explodeFaces", json::array({rounded}));  // neighbours share edges
  // The first list names the rounded box twice, the second has another order and fewer bodies, and
  // the third consists of single faces instead of solids.
  for (const json& ids : {json::array({box, rounded, cylinder, ball, rounded}),
                          json::array({rounded, cylinder, ball}), faces}) {
    const Received all = k.callWithBlocks("outputs", json::array({ids}));
    ASSERT_TRUE(all.message["ok"]) << all.message.dump();
    // Must hold before the loop, which uses the position in the request as the position in the
    // result.
    ASSERT_EQ(all.message["result"].size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The inner braces make a list of one handle, as the request takes a list of bodies even for
      // a single one.
      const Received one = k.callWithBlocks("outputs", json::array({{ids[i]}}));
      ASSERT_TRUE(one.message["ok"]);
      EXPECT_EQ(outputValues(all, all.message["result"][i]),
                outputValues(one, one.message["result"][0]))
          << ids.dump() << " " << i;
    }
  }
  // A handle that is not loaded fails the whole request with its text.
  EXPECT_EQ(k.error("outputs", json::array({{rounded, "k999", cylinder}})),
            "Körper k999 ist nicht (mehr) geladen.");
}

TEST(ExchangeOps, BoxOutputHasSixFaceRangesTwelveEdgesAndNoIsos) {
  KernelHarness k;
  const json box = k.ok("box", json::array({kCube[0], kCube[1]}));
  const Received r = k.callWithBlocks("outputs", json::array({{box}}));
  ASSERT_TRUE(r.message["ok"]);
  const json out = r.message["result"][0];
  EXPECT_EQ(out["id"], box);
  const std::string brep = out["brep"];
  EXPECT_NE(brep.find("CASCADE Topology V1"), std::string::npos);
  // The triangles made for display must stay out of the stored text, although both are part of the
  // same output.
  EXPECT_NE(brep.find("Triangulations 0"), std::string::npos);
  const json& mesh = out["mesh"];
  // Each entry is the running end of a face's range in the index array: two triangles of three
  // indices make 6 per face, so the sixth face ends at 36.
  EXPECT_EQ(array<std::uint32_t>(r, mesh["faces"]),
            (std::vector<std::uint32_t>{6, 12, 18, 24, 30, 36}));
  ASSERT_EQ(mesh["edges"].size(), 12u);
  // A straight edge needs only its two end points, each with x, y and z.
  for (const auto& e : mesh["edges"]) EXPECT_EQ(array<float>(r, e).size(), 6u);
  EXPECT_TRUE(array<float>(r, mesh["isos"]).empty());
  EXPECT_EQ(mesh["bbox"], json::parse("[[0,0,0],[10,10,10]]"));
  // Every triangle faces outwards, reversed faces included.
  const auto pos = array<float>(r, mesh["positions"]);
  const auto idx = array<std::uint32_t>(r, mesh["indices"]);
  // The cross product of two triangle sides gives the normal that follows from the order of the
  // corners. Its dot product with the vector from the box centre (5,5,5) to the triangle's
  // centroid must be positive. On the top face the centroid lies 5 above the centre, so the normal
  // has to point up.
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    float p[3][3];
    for (int c = 0; c < 3; ++c) {
      for (int d = 0; d < 3; ++d) p[c][d] = pos[idx[t + c] * 3 + d];
    }
    const float u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    float outward = 0;
    for (int d = 0; d < 3; ++d) outward += n[d] * ((p[0][d] + p[1][d] + p[2][d]) / 3 - 5);
    EXPECT_GT(outward, 0) << "triangle " << t / 3;
  }

  // Loading the text gives the same counts, and writing it again the identical text.
  const Received loaded = k.callWithBlocks("load", json::array({brep}));
  ASSERT_TRUE(loaded.message["ok"]);
  const json& again = loaded.message["result"]["mesh"];
  EXPECT_EQ(array<std::uint32_t>(loaded, again["faces"]), array<std::uint32_t>(r, mesh["faces"]));
  EXPECT_EQ(again["edges"].size(), 12u);
  // The loaded body has a handle of its own, so this compares text written after a full read with
  // the text first produced.
  EXPECT_EQ(k.ok("toBrep", json::array({loaded.message["result"]["id"]})), brep);
  EXPECT_EQ(k.ok("toBrep", json::array({k.ok("box", kCube)})), brep);  // equal shapes, equal text
}

TEST(ExchangeOps, CylinderSideHasOnlyUIsosAndTheMeshHonoursTheDeflection) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"));
  const Received r = k.callWithBlocks("mesh", json::array({cyl}));
  const auto isos = array<float>(r, r.message["result"]["isos"]);
  ASSERT_FALSE(isos.empty());
  std::set<long> angles;
  // Six floats make one segment: x, y, z of its start and then of its end.
  for (std::size_t s = 0; s < isos.size(); s += 6) {
    EXPECT_NEAR(isos[s], isos[s + 3], 1e-4);  // vertical: u-iso of the side face
    EXPECT_NEAR(isos[s + 1], isos[s + 4], 1e-4);
    // The direction around the axis is rounded to thousandths of a radian, so several segments of
    // one vertical line count once and three distinct lines remain.
    angles.insert(std::lround(std::atan2(isos[s + 1], isos[s]) * 1000));
  }
  EXPECT_EQ(angles.size(), 3u);
  // The two extra arguments ask for a coarser mesh than the default, which must show as fewer
  // triangle indices.
  const Received coarse = k.callWithBlocks("mesh", json::array({cyl, 1, 0.5}));
  EXPECT_LT(array<std::uint32_t>(coarse, coarse.message["result"]["indices"]).size(),
            array<std::uint32_t>(r, r.message["result"]["indices"]).size());
}

TEST(ExchangeOps, BrepTextThatIsNotBrepOrDamagedIsRefusedPromptly) {
  KernelHarness k(std::chrono::seconds(20));
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"));
  const std::string brep = k.ok("toBrep", json::array({cyl}));
  // The cylinder's text with two characters changed ("-0" → "-7", "1.2246c6…"): the reader
  // once kept reading its failed stream forever on it.
  std::ifstream in(QUARVEL_KERNEL_FIXTURES "/damaged-cylinder.brep");
  const std::string damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fixture that cannot be opened reads as an empty string, which would merely repeat the first
  // case below.
  ASSERT_FALSE(damaged.empty());
  // The cases run from no text at all, through a valid first line with nonsense after it and text
  // without that line, to real data that is altered or cut off after two thirds.
  const std::vector<std::string> texts{"", "CASCADE Topology V1\nbroken", "hello", damaged,
                                       brep.substr(0, brep.size() * 2 / 3)};
  for (const auto& text : texts) {
    const std::string error = k.error("fromBrep", json::array({text}));
    // The reader may notice the damage itself or fail inside the geometry library, so either the
    // fixed message or one starting with the geometry prefix is accepted.
    EXPECT_TRUE(error == "Körperdaten sind beschädigt." || error.rfind("Geometriefehler: ", 0) == 0)
        << error;
  }
  EXPECT_EQ(k.restarts(), 0);
}

TEST(ExchangeOps, BrepRoundTripKeepsEveryKindOfGeometry) {
  KernelHarness k;
  const json box = k.ok("box", kCube);
  // A closed curve, since the first and last points coincide. Five points of degree 3 need 5 + 3 +
  // 1 = 9 knots, and the unequal weights make it rational, so the weights have to survive the trip
  // as well.
  const json nurbs = profile({{"type", "nurbs"},
                              {"degree", 3},
                              {"points", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
                              {"knots", {0, 0, 0, 0, 1, 2, 2, 2, 2}},
                              {"weights", {1, 2, 1, 2, 1}}});
  // Covers a filleted box, a torus on a slanted axis, an extruded rational curve and a box with a
  // placement. That matrix holds three rows of four numbers: a quarter turn about z and a shift by
  // (5, 0, 2).
  const std::vector<json> shapes{
      k.ok("fillet", json::array({box, {0, 1, 2, 3}, 2})),
      k.ok("torus", json::parse("[[0,0,0],[0,1,1],5,1]")),
      k.ok("extrude", json::array({{nurbs}, 3})),
      k.ok("transform", json::array({box, {0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 2}})),
  };
  for (const auto& id : shapes) {
    const std::string text = k.ok("toBrep", json::array({id}));
    const json back = k.ok("fromBrep", json::array({text}));
    EXPECT_NEAR(k.ok("info", json::array({back}))["volume"].get<double>(),
                k.ok("info", json::array({id}))["volume"].get<double>(), 1e-9);
    // Stricter than the volume check: writing the body that was read must give the same text,
    // character for character.
    EXPECT_EQ(k.ok("toBrep", json::array({back})), text);
  }
}

TEST(ExchangeOps, StepRoundTripAndAnIndependentReaderAgree) {
  KernelHarness k;
  const json box = k.ok("box", kCube);
  const std::string step = k.ok("toStep", json::array({{box}}));
  const json back = k.ok("fromStep", json::array({step}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(k.ok("info", json::array({back[0]}))["solids"], 1);
  // One solid with six faces and a volume of 10 × 10 × 10.
  EXPECT_EQ(readIndependently(step), "1 6 1000.000000\n");

  // The project save's STEP: moved copies, and nothing left in the shape table.
  const std::string brep = k.ok("toBrep", json::array({box}));
  const json moved = json::array({1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0});
  // The matrices match the texts by position, and null takes the place of a matrix for the first
  // body. Two cubes of 1000 each give 12 faces and a volume of 2000.
  const std::string two =
      k.ok("stepFromBreps", json::array({{brep, brep}, json::array({nullptr, moved})}));
  EXPECT_EQ(readIndependently(two), "2 12 2000.000000\n");
  // A placement that stretches the body is written as it is, not as a uniform scale of the
  // same volume.
  const json stretched = json::array({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  const json read =
      k.ok("fromStep", json::array({k.ok("stepFromBreps", json::array({{brep}, {stretched}}))}));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(k.ok("mesh", json::array({read[0]}))["bbox"], json::parse("[[0,0,0],[20,10,10]]"));
  k.ok("release", json::array({read}));
  // The first text is valid and the second is not, so the request fails after being given a body
  // it could read.
  EXPECT_EQ(k.error("stepFromBreps", json::array({{brep, "kaputt"}})).empty(), false);
  // The first box took k1 and the two STEP imports k2 and k3, so the next handle is k4 only if
  // none of the stepFromBreps calls, the failed one included, used up a number. Adding a body to
  // this test shifts the expected handle.
  EXPECT_EQ(k.ok("box", kCube), "k4");  // no handle was used by stepFromBreps
}

TEST(ExchangeOps, StepCopyOfManyBodiesReadsBackAsTheSameBodiesInOrder) {
  KernelHarness k;
  // Cubes of 1 to 12 mm, each moved 20 mm further along x: one body per cube, in order.
  json texts = json::array(), matrices = json::array();
  // Size and place both depend on i, so a swapped pair is noticed: cube 3 has volume 27 and starts
  // at x = 60.
  for (int i = 1; i <= 12; ++i) {
    const json cube = k.ok("box", json::array({{0, 0, 0}, {i, i, i}}));
    texts.push_back(k.ok("toBrep", json::array({cube})));
    matrices.push_back(json::array({1, 0, 0, 20 * i, 0, 1, 0, 0, 0, 0, 1, 0}));
  }
  const json back =
      k.ok("fromStep", json::array({k.ok("stepFromBreps", json::array({texts, matrices}))}));
  ASSERT_EQ(back.size(), 12u);
  for (int i = 1; i <= 12; ++i) {
    const json id = back[i - 1];
    const json info = k.ok("info", json::array({id}));
    EXPECT_EQ(info["solids"], 1) << i;
    // The tolerance grows with the volume, so the small and the large cubes are held to the same
    // relative accuracy.
    EXPECT_NEAR(info["volume"].get<double>(), i * i * i, 1e-6 * i * i * i) << i;
    EXPECT_NEAR(k.ok("mesh", json::array({id}))["bbox"][0][0].get<double>(), 20 * i, 1e-9) << i;
  }
}

TEST(ExchangeOps, StepFilesWithoutBodiesOrNotStepAreRefused) {
  KernelHarness k;
  // A complete STEP text whose data section holds nothing but two points. It can be read and still
  // yields no body, which is a different error from text that is not STEP at all.
  const std::string points =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
      "FILE_NAME('p','',(''),(''),'','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\n"
      "DATA;\n#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=CARTESIAN_POINT('',(1.,0.,0.));\n"
      "ENDSEC;\nEND-ISO-10303-21;\n";
  EXPECT_EQ(k.error("fromStep", json::array({points})),
            "Die STEP-Datei enthält keine Körper oder Flächen.");
  EXPECT_EQ(k.error("fromStep", json::array({"solid cube\nendsolid\n"})),
            "Die STEP-Datei ist nicht lesbar.");
}

TEST(ExchangeOps, AStepFileFromOutsideImports) {
  const std::filesystem::path sample = "/usr/share/opencascade/data/step/screw.step";
  // The sample comes with an installation of Open CASCADE, so a machine without it skips the test
  // instead of failing.
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample STEP file installed";
  std::ifstream in(sample);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KernelHarness k;
  const json ids = k.ok("fromStep", json::array({text}));
  ASSERT_GE(ids.size(), 1u);
  EXPECT_GT(k.ok("info", json::array({ids[0]}))["faces"].get<int>(), 0);
}

TEST(ExchangeOps, SectionsAndOutlinesGiveContourSegments) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"));
  // A plane placement as three rows of four numbers, the last of each row being the shift: here z
  // = 5, half the cylinder's height.
  const json up5 = json::array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5});
  const json ring = k.ok("section", json::array({{cyl}, up5}));
  ASSERT_EQ(ring.size(), 2u);  // a full circle becomes two half arcs about the same centre
  for (const auto& arc : ring) {
    EXPECT_EQ(arc["type"], "arc");
    EXPECT_NEAR(arc["c"][0].get<double>(), 0, 1e-9);
    EXPECT_NEAR(arc["c"][1].get<double>(), 0, 1e-9);
  }
  const json up50 = json::array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 50});
  // A plane that misses the body gives an empty list, not an error.
  EXPECT_EQ(k.ok("section", json::array({{cyl}, up50})), json::array());

  const json box = k.ok("box", kCube);
  const json top =
      k.ok("faceOutline", json::array({box, 5, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 10}}));
  ASSERT_EQ(top.size(), 4u);
  for (const auto& s : top) EXPECT_EQ(s["type"], "line");
  // Faces count from 0, so 5 is the last face of a box and 6 the first index past it.
  EXPECT_EQ(k.error("faceOutline", json::array({box, 6, up5})),
            "Diese Fläche gibt es nicht (mehr).");
}

TEST(ExchangeOps, CamOffsetGivesOutlinesAtZeroAndNothingForACollapsedFace) {
  KernelHarness k;
  // The disc lies on an xz plane moved by 3, yet the points checked below are two-dimensional and
  // unaffected by that placement.
  const json disc = profile(circle(0, 0, 10), json{{"kind", "xz"}, {"offset", 3}});
  const json result = k.ok("camOffset", json::array({{disc}, {0, -2, -20, 1}, false}));
  // One entry per distance, in the order asked. The radius 10 becomes 10, 8, nothing and 11, and
  // the collapsed distance −20 keeps its place as an empty list so the later entry does not move
  // up.
  ASSERT_EQ(result.size(), 4u);
  ASSERT_EQ(result[0].size(), 1u);  // one wire of two half arcs, on the xy plane
  EXPECT_NEAR(result[0][0][0]["a"][0].get<double>(), 10, 1e-9);
  EXPECT_NEAR(result[1][0][0]["a"][0].get<double>(), 8, 1e-9);
  EXPECT_EQ(result[2], json::array());
  // Measured as a distance from the centre, so the outline may start at any angle.
  EXPECT_NEAR(
      std::hypot(result[3][0][0]["a"][0].get<double>(), result[3][0][0]["a"][1].get<double>()), 11,
      1e-9);
}

TEST(ExchangeOps, CamOffsetOfAFaceWithAnIslandBoundsTheAreaBetweenThem) {
  KernelHarness k;
  const json plate = profile(rectangle(0, 0, 80, 40));
  const json island = profile(circle(40, 20, 6));
  const json result = k.ok("camOffset", json::array({{plate, island}, {-3, -9, -25}, false}));
  ASSERT_EQ(result.size(), 3u);
  // At −3 the outline spans y from 3 to 37 and the island of radius 9 spans 11 to 29, so they do
  // not touch.
  EXPECT_EQ(result[0].size(), 2u);  // the shrunk outline and the grown island, apart
  // At −9 the grown island (r 15) cuts the shrunk outline (9…71 × 9…31) in two.
  ASSERT_EQ(result[1].size(), 2u);
  // Both ends of each segment must lie inside the shrunk rectangle and outside the grown circle,
  // whichever of the two the segment came from.
  for (const auto& wire : result[1]) {
    for (const auto& s : wire) {
      for (const char* end : {"a", "b"}) {
        const double x = s[end][0].get<double>(), y = s[end][1].get<double>();
        EXPECT_GE(x, 9 - 1e-6);
        EXPECT_LE(x, 71 + 1e-6);
        EXPECT_GE(y, 9 - 1e-6);
        EXPECT_LE(y, 31 + 1e-6);
        EXPECT_GE(std::hypot(x - 40, y - 20), 15 - 1e-6);
      }
    }
  }
  // Moving inwards by 25 from both long sides needs 50, more than the plate's 40, so nothing is
  // left.
  EXPECT_EQ(result[2], json::array());
}

TEST(ExchangeOps, NurbsFacesOfABoxAreBilinearPatchesWithFourLines) {
  KernelHarness k;
  const json faces = k.ok("nurbsFaces", json::array({{k.ok("box", kCube)}}));
  ASSERT_EQ(faces.size(), 6u);
  for (const auto& f : faces) {
    EXPECT_EQ(f["surface"]["degreeU"], 1);
    EXPECT_EQ(f["surface"]["nu"], 2);
    // The poles are one flat list of coordinates: 2 × 2 poles with three numbers each.
    EXPECT_EQ(f["surface"]["poles"].size(), 12u);
    ASSERT_EQ(f["loops"].size(), 1u);
    ASSERT_EQ(f["loops"][0].size(), 4u);
    for (const auto& c : f["loops"][0]) EXPECT_EQ(c["degree"], 1);
  }
  const json cyl =
      k.ok("nurbsFaces", json::array({{k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"))}}));
  ASSERT_EQ(cyl.size(), 3u);
  // The first face is the curved side, which cannot be described by a patch of degree 1 as the box
  // faces are.
  EXPECT_GE(cyl[0]["surface"]["degreeU"].get<int>(), 3);
}

TEST(ExchangeOps, ProjectedViewsHoldTheRequestedKeysOnly) {
  KernelHarness k;
  const json cyl = k.ok("cylinder", json::parse("[[0,0,0],[0,0,10],5]"));
  const json top = k.ok("projectViews", json::array({{cyl}, {"top"}}));
  ASSERT_EQ(top.size(), 1u);
  ASSERT_TRUE(top.contains("top"));
  // A circle is given as centre x, centre y and radius.
  EXPECT_EQ(top["top"]["circles"], json::parse("[[0,0,5]]"));
  // Without a list of view names all three views are returned.
  const json all = k.ok("projectViews", json::array({{cyl}}));
  EXPECT_EQ(all.size(), 3u);
  // From the front the cylinder is a 10 x 10 rectangle: x from −5 to 5, z from 0 to 10.
  double lo = 1e9, hi = -1e9;
  for (const auto& line : all["front"]["visible"]) {
    // Each line is a flat list of coordinate pairs, so starting at 1 and stepping by 2 picks the
    // second of each pair, the height. With no visible lines the starting values would remain and
    // the checks below would fail.
    for (std::size_t i = 1; i < line.size(); i += 2) {
      lo = std::min(lo, line[i].get<double>());
      hi = std::max(hi, line[i].get<double>());
    }
  }
  EXPECT_NEAR(lo, 0, 1e-6);
  EXPECT_NEAR(hi, 10, 1e-6);
  // Seen from the front the rims are edge-on and appear as lines.
  EXPECT_TRUE(all["front"]["circles"].empty());
}

}  // namespace
}  // namespace quarvel::kernel::testing
