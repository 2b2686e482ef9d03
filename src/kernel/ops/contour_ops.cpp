// 2D contours for editing commands and CAM: face outlines, sections, planar offsets.

#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <OSD_Signal.hxx>
#include <ShapeFix_Face.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pln.hxx>
#include <limits>
#include <optional>

#include "geometry/curve.h"
#include "geometry/polygon.h"
#include "modelling/contours.h"
#include "modelling/profile_shapes.h"
#include "modelling/shape_blocks.h"
#include "modelling/tiled_cut.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

json faceOutline(OpContext& c, const Args& a) {
  const TopoDS_Face face = faceAt(c.service.shape(a.text(0)), static_cast<int>(a.number(1)));
  const TopoDS_Shape moved = transformed(face, trsfOf(a.transform(2)).Inverted());
  json segments = json::array();
  for (auto& wire : shapeWires(moved)) {
    for (auto& s : wire) segments.push_back(std::move(s));
  }
  return segments;
}

json section(OpContext& c, const Args& a) {
  const gp_Trsf inverse = trsfOf(a.transform(1)).Inverted();
  json segments = json::array();
  for (const auto& id : a.texts(0)) {
    const TopoDS_Shape moved = transformed(c.service.shape(id), inverse);
    BRepAlgoAPI_Section cut(moved, gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), false);
    cut.Approximation(true);
    cut.Build();
    if (!cut.IsDone()) throw GeometryError("Schnittkurven ließen sich nicht berechnen.");
    for (const auto& edge : edgeList(cut.Shape())) {
      for (auto& s : edgeSegs(edge)) segments.push_back(std::move(s));
    }
  }
  return segments;
}

// ---- camOffset ------------------------------------------------------------------------------

// A face to offset, with what the offset needs besides the face itself: for a face with holes
// its outline and islands as faces of their own, and the polygons of all its boundaries.
struct OffsetFace {
  TopoDS_Face face;
  TopoDS_Face outline;
  std::vector<TopoDS_Face> islands;
  std::vector<Profile> islandProfiles;                       // the islands as drawn, same order
  std::vector<std::vector<geometry::Vec2>> boundaries;       // outline first, then the islands
  double deepest = std::numeric_limits<double>::infinity();  // no point lies deeper (islands)
};

// The outcome of offsetting one face by one distance: wires, or the kernel's failure.
struct FaceOffset {
  bool failed = false;
  std::string message;
  json wires = json::array();  // the wires of the offset region as segment lists
};

std::vector<geometry::Vec2> outlinePolygon(const Profile& p) {
  return geometry::tessellateCurve(p.curve, 0.05).pts;
}

double inradiusAbove(const std::vector<std::vector<geometry::Vec2>>& bounds);

// The whole face is built only when an offset needs it (none inward, or no islands): with a
// thousand islands, building and checking it costs more than the rings that follow.
OffsetFace offsetFace(const std::vector<Profile>& profiles, const Nesting& nest, bool whole) {
  std::vector<Profile> members{profiles[nest.outer]};
  for (std::size_t h : nest.holes) members.push_back(profiles[h]);
  OffsetFace f;
  if (whole || nest.holes.empty()) f.face = planarFaces(members).front();
  f.boundaries.push_back(outlinePolygon(profiles[nest.outer]));
  if (!nest.holes.empty()) {
    f.outline = planarFaces({profiles[nest.outer]}).front();
    for (std::size_t h : nest.holes) {
      f.islands.push_back(planarFaces({profiles[h]}).front());
      f.islandProfiles.push_back(profiles[h]);
      f.boundaries.push_back(outlinePolygon(profiles[h]));
    }
    f.deepest = inradiusAbove(f.boundaries);
  }
  return f;
}

double segmentDistance(const geometry::Vec2& p, const geometry::Vec2& a, const geometry::Vec2& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

// Distance from p to the nearest boundary when p lies in the face (inside its outline and
// outside its islands), else −1.
double depthInFace(const geometry::Vec2& p,
                   const std::vector<std::vector<geometry::Vec2>>& bounds) {
  bool in = false;
  for (const auto& b : bounds) {
    if (geometry::pointInPolygon(p, b)) in = !in;
  }
  if (!in) return -1;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& b : bounds) {
    for (std::size_t i = 0, j = b.size() - 1; i < b.size(); j = i++) {
      best = std::min(best, segmentDistance(p, b[j], b[i]));
    }
  }
  return best;
}

// A lower estimate of the face's inradius (the largest distance from the boundary that a
// point of the face reaches): a grid search refined around its best points. Any point found
// is a real point of the face, so the estimate never exceeds the true value.
double inradiusBelow(const std::vector<std::vector<geometry::Vec2>>& bounds) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& p : bounds.front()) {
    x0 = std::min(x0, p[0]);
    y0 = std::min(y0, p[1]);
    x1 = std::max(x1, p[0]);
    y1 = std::max(y1, p[1]);
  }
  constexpr int kGrid = 40;
  const double hx = (x1 - x0) / kGrid, hy = (y1 - y0) / kGrid;
  std::vector<std::pair<double, geometry::Vec2>> samples;
  for (int i = 0; i <= kGrid; ++i) {
    for (int j = 0; j <= kGrid; ++j) {
      const geometry::Vec2 p{x0 + i * hx, y0 + j * hy};
      const double d = depthInFace(p, bounds);
      if (d > 0) samples.push_back({d, p});
    }
  }
  std::sort(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.first > b.first; });
  double best = samples.empty() ? 0 : samples.front().first;
  for (std::size_t k = 0; k < std::min<std::size_t>(8, samples.size()); ++k) {
    auto [d, p] = samples[k];
    // Pattern search: move while a neighbour lies deeper, halving the step otherwise.
    for (double step = std::max(hx, hy); step > 1e-4;) {
      bool moved = false;
      for (auto [dx, dy] :
           {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}) {
        const geometry::Vec2 q{p[0] + dx * step, p[1] + dy * step};
        const double e = depthInFace(q, bounds);
        if (e > d) {
          d = e;
          p = q;
          moved = true;
        }
      }
      if (!moved) step /= 2;
    }
    best = std::max(best, d);
  }
  return best;
}

// An upper bound of the face's inradius, cheap for faces with many islands: every point of
// the face lies within half a grid diagonal of a grid node, and the depth of a node is at
// most its distance to any boundary vertex (the nearest one in a bucket grid is taken).
double inradiusAbove(const std::vector<std::vector<geometry::Vec2>>& bounds) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  std::size_t count = 0;
  for (const auto& b : bounds) {
    for (const auto& p : b) {
      x0 = std::min(x0, p[0]);
      y0 = std::min(y0, p[1]);
      x1 = std::max(x1, p[0]);
      y1 = std::max(y1, p[1]);
    }
    count += b.size();
  }
  if (count == 0) return 0;
  const int buckets = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(count))), 1, 512);
  const double bw = std::max((x1 - x0) / buckets, 1e-9), bh = std::max((y1 - y0) / buckets, 1e-9);
  std::vector<std::vector<geometry::Vec2>> cells(static_cast<std::size_t>(buckets) * buckets);
  auto cellOf = [&](double v, double o, double w) {
    return std::clamp(static_cast<int>((v - o) / w), 0, buckets - 1);
  };
  for (const auto& b : bounds) {
    for (const auto& p : b)
      cells[cellOf(p[1], y0, bh) * buckets + cellOf(p[0], x0, bw)].push_back(p);
  }
  // About two nodes per bucket side: fine enough that the bound stays near the true
  // inradius between many islands, at a cost that grows with the boundary only.
  const int kGrid = std::clamp(2 * buckets, 64, 1024);
  const double hx = (x1 - x0) / kGrid, hy = (y1 - y0) / kGrid;
  double worst = 0;
  for (int i = 0; i <= kGrid; ++i) {
    for (int j = 0; j <= kGrid; ++j) {
      const geometry::Vec2 q{x0 + i * hx, y0 + j * hy};
      const int ci = cellOf(q[0], x0, bw), cj = cellOf(q[1], y0, bh);
      double best = std::numeric_limits<double>::infinity();
      // Ring by ring outward; one ring past the first vertex found is enough for a bound.
      for (int k = 0, past = -1; k < buckets && (past < 0 || k <= past + 1); ++k) {
        for (int dj = -k; dj <= k; ++dj) {
          for (int di = -k; di <= k; ++di) {
            if (std::max(std::abs(di), std::abs(dj)) != k) continue;
            const int a = ci + di, b = cj + dj;
            if (a < 0 || b < 0 || a >= buckets || b >= buckets) continue;
            for (const auto& p : cells[b * buckets + a]) {
              best = std::min(best, std::hypot(p[0] - q[0], p[1] - q[1]));
            }
          }
        }
        if (past < 0 && std::isfinite(best)) past = k;
      }
      if (std::isfinite(best)) worst = std::max(worst, best);
    }
  }
  return worst + std::hypot(hx, hy) / 2;
}

// The faces bounded by the wires of an offset result (one face per closed wire).
std::vector<TopoDS_Face> wireFaces(const TopoDS_Shape& shape) {
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer e(shape, TopAbs_WIRE); e.More(); e.Next()) {
    BRepBuilderAPI_MakeFace make(TopoDS::Wire(e.Current()), true);
    if (!make.IsDone()) continue;
    ShapeFix_Face fix(make.Face());
    fix.Perform();
    if (std::abs(areaOf(fix.Face())) > 1e-9) faces.push_back(fix.Face());
  }
  return faces;
}

// One planar offset of a face. An offset that the kernel cannot build is a failure unless the
// face simply vanishes at that distance (inward, no deeper than its inradius).
struct Planar {
  bool failed = false;
  std::string message;
  TopoDS_Shape shape;  // null when nothing is left
};

Planar planarOffset(const TopoDS_Face& face, double offset,
                    const std::vector<std::vector<geometry::Vec2>>& bounds) {
  Planar out;
  try {
    BRepOffsetAPI_MakeOffset make(face, GeomAbs_Arc, false);
    make.Perform(offset, 0);
    if (make.IsDone()) {
      out.shape = make.Shape();
      return out;
    }
    out.message = "BRepOffsetAPI_MakeOffset";
  } catch (const OSD_Signal&) {
    throw;  // a signal is no geometric failure: the process must end after replying
  } catch (const Standard_Failure& e) {
    out.message = e.GetMessageString() ? e.GetMessageString() : "Standard_Failure";
  }
  // The kernel also refuses an inward offset that would leave nothing; that is no failure.
  // Where a point of the face lies deeper than the distance, material would stay uncut.
  out.failed = offset > 0 || inradiusBelow(bounds) > -offset + 0.01;
  return out;
}

// The region between the outline shrunk by |d| and the islands grown by |d|, for d < 0. The
// kernel's offset of the whole face merges an island's ring with the outline's once they
// meet and then bounds their union instead; built from the parts, each ring bounds exactly
// the area still to cut and splits into several wires where that area splits.
FaceOffset insetWithIslands(const OffsetFace& f, double d) {
  FaceOffset out;
  const Planar shrunk = planarOffset(f.outline, d, {f.boundaries.front()});
  if (shrunk.failed) return {true, shrunk.message, json::array()};
  std::vector<TopoDS_Shape> region;
  if (!shrunk.shape.IsNull()) {
    for (const auto& face : wireFaces(shrunk.shape)) region.push_back(face);
  }
  if (region.empty()) return out;
  std::vector<TopoDS_Shape> grown;
  for (std::size_t i = 0; i < f.islands.size(); ++i) {
    // A round island grows into a circle: built directly, without a general offset.
    if (const auto* c = std::get_if<geometry::Circle2D>(&f.islandProfiles[i].curve.kind)) {
      Profile bigger = f.islandProfiles[i];
      bigger.curve.kind = geometry::Circle2D{c->center, c->radius - d};
      grown.push_back(planarFaces({bigger}).front());
      continue;
    }
    const Planar g = planarOffset(f.islands[i], -d, {f.boundaries[i + 1]});
    if (g.failed || g.shape.IsNull()) return {true, g.message, json::array()};
    // A grown island is connected: its largest wire bounds it, any others are holes in it.
    std::vector<TopoDS_Face> parts = wireFaces(g.shape);
    if (parts.empty()) continue;
    std::sort(parts.begin(), parts.end(), [](const TopoDS_Face& a, const TopoDS_Face& b) {
      return std::abs(areaOf(a)) > std::abs(areaOf(b));
    });
    TopoDS_Shape island = parts.front();
    if (parts.size() > 1) {
      island = bopMany(BoolKind::Difference, island,
                       std::vector<TopoDS_Shape>(parts.begin() + 1, parts.end()));
    }
    grown.push_back(island);
  }
  const TopoDS_Shape rest = compound(region);
  // One Boolean of the whole region with many islands costs more per island the more there
  // are (every island's edges are classified against a face holding all the others); cut
  // tile by tile, each ring costs what its own geometry does.
  if (auto wires = cutInTiles(rest, grown)) {
    out.wires = std::move(*wires);
    return out;
  }
  for (const auto& face : faceList(cutInGroups(rest, grown))) {
    if (std::abs(areaOf(face)) < 1e-9) continue;
    for (auto& w : shapeWires(face)) out.wires.push_back(std::move(w));
  }
  return out;
}

FaceOffset emptyOffset() { return {}; }

FaceOffset offsetOf(const OffsetFace& f, double d) {
  if (std::abs(d) < 1e-9) return {false, {}, shapeWires(f.face)};
  if (d < 0 && !f.islands.empty()) {
    // Deeper than any point of the face nothing is left: no Boolean of overlapping islands.
    if (-d > f.deepest) return emptyOffset();
    try {
      return insetWithIslands(f, d);
    } catch (const OSD_Signal&) {
      throw;
    } catch (const Standard_Failure& e) {
      return {true, e.GetMessageString() ? e.GetMessageString() : "Standard_Failure",
              json::array()};
    } catch (const GeometryError& e) {
      return {true, e.what(), json::array()};
    }
  }
  const Planar p = planarOffset(f.face, d, f.boundaries);
  if (p.failed) return {true, p.message, json::array()};
  return {false, {}, p.shape.IsNull() ? json::array() : shapeWires(p.shape)};
}

// Per distance the wires of every face, or {"failed": true, "message"} when the kernel could
// not offset one of the faces: a missing ring must never look like a face that vanished.
json camOffset(OpContext&, const Args& a) {
  auto profiles = a.profiles(0);
  const auto offsets = a.numbers(1);
  const bool separate = a.boolean(2, false);
  for (auto& p : profiles) p.plane = geometry::Plane{};  // the xy plane at 0, whatever it was
  // Faces with islands are offset inward from their parts; the whole face serves a distance of
  // zero or an outward one.
  const bool whole =
      std::any_of(offsets.begin(), offsets.end(), [](double d) { return d > -1e-9; });
  std::vector<OffsetFace> faces;
  if (separate) {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      for (const auto& nest : nestOutlines({profiles[i]}))
        faces.push_back(offsetFace({profiles[i]}, nest, whole));
    }
  } else {
    for (const auto& nest : nestOutlines(profiles))
      faces.push_back(offsetFace(profiles, nest, whole));
  }
  json result = json::array();
  // The region inside an inward offset shrinks as the distance grows: once a distance leaves
  // nothing, every deeper one leaves nothing too and is not computed.
  double emptyFrom = -std::numeric_limits<double>::infinity();
  for (double offset : offsets) {
    json wires = json::array();
    if (offset < 0 && offset <= emptyFrom) {
      result.push_back(std::move(wires));
      continue;
    }
    std::optional<std::string> failure;
    for (const auto& face : faces) {
      FaceOffset o = offsetOf(face, offset);
      if (o.failed) {
        failure = o.message;
        break;
      }
      for (auto& w : o.wires) wires.push_back(std::move(w));
    }
    if (failure) {
      result.push_back(json{{"failed", true}, {"message", *failure}});
    } else {
      if (offset < 0 && wires.empty()) emptyFrom = std::max(emptyFrom, offset);
      result.push_back(std::move(wires));
    }
  }
  return result;
}

}  // namespace

void addContourOps(OperationTable& table) {
  table["faceOutline"] = faceOutline;
  table["section"] = section;
  table["camOffset"] = camOffset;
}

}  // namespace quarvel::kernel
