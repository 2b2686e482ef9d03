#pragma once
// STEP texts that Open CASCADE's reader cannot survive or cannot finish in reasonable time, and a
// sound file around which they are built.

#include <string>

namespace quarvel::kernel::testing {

inline std::string stepFile(const std::string& data) {
  return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
         "FILE_NAME('x','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
         data + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// One planar face bounded by the edge loop #6 of the oriented edges `edges` (which must define
// #5, the loop's only member): with a sound edge the file is a face, with a bad one the reader
// meets the bad edge while it transfers the face.
inline std::string faceWithEdges(const std::string& edges) {
  return stepFile(
      "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=DIRECTION('',(0.,0.,1.));\n"
      "#3=AXIS2_PLACEMENT_3D('',#1,#2,$);\n#4=PLANE('',#3);\n" +
      edges +
      "#6=EDGE_LOOP('',(#5));\n#7=FACE_OUTER_BOUND('',#6,.T.);\n"
      "#8=ADVANCED_FACE('',(#7),#4,.T.);\n#9=OPEN_SHELL('',(#8));\n"
      "#10=SHELL_BASED_SURFACE_MODEL('',(#9));\n"
      "#11=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#12)) "
      "GLOBAL_UNIT_ASSIGNED_CONTEXT((#13,#14,#15)) REPRESENTATION_CONTEXT('',''));\n"
      "#12=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#13,'','');\n"
      "#13=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n"
      "#14=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
      "#15=( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );\n"
      "#16=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#10,#3),#11);\n");
}

// An oriented edge that is its own edge: the reader recurses until the stack overflows.
inline std::string selfReferringEdge() {
  return faceWithEdges("#5=ORIENTED_EDGE('',*,*,#5,.T.);\n");
}

// The same through a chain of `links` oriented edges, each naming the next, ending in itself.
inline std::string edgeChain(int links, bool closed) {
  std::string edges = "#5=ORIENTED_EDGE('',*,*,#100,.T.);\n";
  for (int i = 0; i < links; ++i) {
    const int next = i + 1 < links ? 101 + i : (closed ? 5 : 17);
    edges += "#" + std::to_string(100 + i) + "=ORIENTED_EDGE('',*,*,#" + std::to_string(next) +
             ",.T.);\n";
  }
  if (!closed) edges += "#17=VERTEX_POINT('',#1);\n";
  return faceWithEdges(edges);
}

// A list nested `depth` deep inside an entity the reader does not know.
inline std::string nestedList(int depth) {
  return stepFile("#1=NESTED_THING(" + std::string(depth, '(') + std::string(depth, ')') + ");\n");
}

// One loop of `count` references to the same point: the reader's time grows with the square of
// the list (2,000,000 keep it busy for hours).
inline std::string longPolyLoop(int count) {
  std::string refs;
  refs.reserve(static_cast<std::size_t>(count) * 3);
  for (int i = 0; i < count; ++i) refs += i ? ",#1" : "#1";
  return stepFile("#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=POLY_LOOP('',(" + refs + "));\n");
}

}  // namespace quarvel::kernel::testing
