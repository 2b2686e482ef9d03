// Answers to Open CASCADE's repeated questions about unchanged faces, kept while edges are
// added to a fillet or chamfer.
//
// Adding an edge makes Open CASCADE follow the chain of edges tangent to it and inspect both
// ends of the chain. For this it asks, again and again for the same few faces, whether two
// faces meet tangentially along an edge (ChFi3d::IsTangentFaces) and what a face's parameter
// bounds are (BRepTools::UVBounds, behind every bounded surface adaptor of a face): a box
// with its twelve edges asks 348 tangency questions about 48 distinct edge–face pairs and
// several hundred bounds questions about its six faces. Both answers follow from the edge and
// the faces alone, and adding edges only reads the body, so an answer once computed stays the
// answer for the rest of the adding.
//
// While a `FaceQueryMemo` lives, the two functions answer on its thread from its table:
// the same question (the same edge and faces, with location and orientation) gets the answer
// the library computed the first time. The table holds the shapes it was asked about, so no
// other shape can take their place in memory while it lives. Building the fillet changes the
// body's vertices, may add curves to its edges and may raise the degree of a face's spline
// surface in place (at corners), so the memo must end before `Build`.
// Without a memo, and on other threads, both functions are the library's own. A signal's jump
// out of the adding skips the memo's end and leaves its table behind; the kernel ends the
// process after answering such a request, so no later request meets that table.
//
// The two definitions in face_query_memo.cpp take the library's place in the process (the
// library calls them through its symbol table; the executable exports them), so this file
// belongs in executables only.

#pragma once

#include <memory>

namespace quarvel::kernel {

class FaceQueryMemo {
 public:
  FaceQueryMemo();
  ~FaceQueryMemo();
  FaceQueryMemo(const FaceQueryMemo&) = delete;
  FaceQueryMemo& operator=(const FaceQueryMemo&) = delete;

  // How many questions of each kind the library answered itself while this memo was active,
  // and how many the memo's table answered.
  struct Counts {
    long computed = 0;
    long remembered = 0;
  };
  Counts tangency() const;
  Counts bounds() const;

  struct Table;

 private:
  std::unique_ptr<Table> table_;
  Table* outer_;
};

}  // namespace quarvel::kernel
