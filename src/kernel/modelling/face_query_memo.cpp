/*
 * Puts a per-thread lookup table in front of two Open CASCADE functions. A memo's constructor
 * makes its table the active one and its destructor puts the previous table back; the replacement
 * functions at the end consult whichever table is active on the calling thread. On a miss they
 * forward to the library's definition, found through the dynamic linker, and store the answer.
 * Nested memos must therefore end in reverse order, on the thread that created them.
 */
#include "modelling/face_query_memo.h"

#include <dlfcn.h>

#include <BRepTools.hxx>
#include <ChFi3d.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>

namespace quarvel::kernel {
namespace {

// The same shape: the same TShape in the same location and orientation.
std::size_t shapeHash(const TopoDS_Shape& s) {
  // Built from the same three parts that IsEqual compares, so equal shapes always hash alike, as
  // the maps require.
  std::size_t h = std::hash<const void*>()(s.TShape().get());
  h = h * 31 + static_cast<std::size_t>(s.Location().HashCode(INT_MAX));
  return h * 31 + static_cast<std::size_t>(s.Orientation());
}

// The faces are compared in the order given, so a question with face1 and face2 exchanged is a
// separate entry.
struct TangencyQuestion {
  TopoDS_Edge edge;
  TopoDS_Face face1, face2;
  GeomAbs_Shape order;
  bool operator==(const TangencyQuestion& o) const {
    return order == o.order && edge.IsEqual(o.edge) && face1.IsEqual(o.face1) &&
           face2.IsEqual(o.face2);
  }
};

struct TangencyHash {
  std::size_t operator()(const TangencyQuestion& q) const {
    return ((shapeHash(q.edge) * 31 + shapeHash(q.face1)) * 31 + shapeHash(q.face2)) * 31 +
           static_cast<std::size_t>(q.order);
  }
};

struct FaceHash {
  std::size_t operator()(const TopoDS_Face& f) const { return shapeHash(f); }
};

struct FaceEqual {
  bool operator()(const TopoDS_Face& a, const TopoDS_Face& b) const { return a.IsEqual(b); }
};

// The library's own definition of a function this file defines again.
template <typename Fn>
Fn libraryFunction(const char* symbol) {
  // RTLD_NEXT searches only behind the object that makes this call. An ordinary lookup could find
  // the replacement itself, which would then call itself without end.
  void* f = dlsym(RTLD_NEXT, symbol);
  if (f == nullptr) {
    std::fprintf(stderr, "quarvel-kernel: %s fehlt in Open CASCADE\n", symbol);
    std::abort();
  }
  return reinterpret_cast<Fn>(f);
}

}  // namespace

struct FaceQueryMemo::Table {
  std::unordered_map<TangencyQuestion, Standard_Boolean, TangencyHash> tangency;
  std::unordered_map<TopoDS_Face, std::array<double, 4>, FaceHash, FaceEqual> bounds;
  Counts tangencyCounts, boundsCounts;
};

namespace {

// Points to a table owned by a living memo; null means that calls go straight to the library.
thread_local FaceQueryMemo::Table* active = nullptr;

}  // namespace

// outer_ takes the old value of active before the body overwrites it.
FaceQueryMemo::FaceQueryMemo() : table_(std::make_unique<Table>()), outer_(active) {
  active = table_.get();
}

// This runs before table_ is destroyed, so active does not point to a freed table.
FaceQueryMemo::~FaceQueryMemo() { active = outer_; }

FaceQueryMemo::Counts FaceQueryMemo::tangency() const { return table_->tangencyCounts; }

FaceQueryMemo::Counts FaceQueryMemo::bounds() const { return table_->boundsCounts; }

}  // namespace quarvel::kernel

using quarvel::kernel::active;

// The question is looked up before the library is asked and stored after it answered: an
// exception (or a signal's jump) out of the library leaves nothing in the table, and no object
// of this frame alive.
Standard_Boolean ChFi3d::IsTangentFaces(const TopoDS_Edge& edge, const TopoDS_Face& face1,
                                        const TopoDS_Face& face2, const GeomAbs_Shape order) {
  using Fn = Standard_Boolean (*)(const TopoDS_Edge&, const TopoDS_Face&, const TopoDS_Face&,
                                  GeomAbs_Shape);
  // Looked up once, at the first call. The string is the mangled name of this exact signature and
  // must change together with it.
  static const Fn library = quarvel::kernel::libraryFunction<Fn>(
      "_ZN6ChFi3d14IsTangentFacesERK11TopoDS_EdgeRK11TopoDS_FaceS5_13GeomAbs_Shape");
  auto* table = active;
  if (table == nullptr) return library(edge, face1, face2, order);
  {
    const auto known = table->tangency.find({edge, face1, face2, order});
    if (known != table->tangency.end()) {
      ++table->tangencyCounts.remembered;
      return known->second;
    }
  }
  const Standard_Boolean answer = library(edge, face1, face2, order);
  ++table->tangencyCounts.computed;
  // The library may ask for face bounds while it works on this question; those answers go into the
  // other map and do not disturb this one.
  table->tangency.emplace(quarvel::kernel::TangencyQuestion{edge, face1, face2, order}, answer);
  return answer;
}

void BRepTools::UVBounds(const TopoDS_Face& face, Standard_Real& uMin, Standard_Real& uMax,
                         Standard_Real& vMin, Standard_Real& vMax) {
  using Fn =
      void (*)(const TopoDS_Face&, Standard_Real&, Standard_Real&, Standard_Real&, Standard_Real&);
  static const Fn library =
      quarvel::kernel::libraryFunction<Fn>("_ZN9BRepTools8UVBoundsERK11TopoDS_FaceRdS3_S3_S3_");
  auto* table = active;
  if (table == nullptr) return library(face, uMin, uMax, vMin, vMax);
  const auto known = table->bounds.find(face);
  if (known != table->bounds.end()) {
    ++table->boundsCounts.remembered;
    // The order uMin, uMax, vMin, vMax must match the array stored at the end of this function.
    uMin = known->second[0];
    uMax = known->second[1];
    vMin = known->second[2];
    vMax = known->second[3];
    return;
  }
  library(face, uMin, uMax, vMin, vMax);
  ++table->boundsCounts.computed;
  table->bounds.emplace(face, std::array<double, 4>{uMin, uMax, vMin, vMax});
}
