#include "tiled_cut.h"

#include <BOPTools_AlgoTools3D.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <IntTools_Context.hxx>
#include <OSD_Parallel.hxx>
#include <OSD_Signal.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "contours.h"
#include "shape_blocks.h"

namespace quarvel::kernel {
namespace {

// Points closer than this are one point: far below any tool path's precision, far above the
// differences between two Booleans computing the same intersection.
constexpr double kSame = 1e-6;
// Tiles are not split further than this, whatever the tools.
constexpr int kMaxDepth = 24;

struct Box2 {
  double x0, y0, x1, y1;
  double lo(int axis) const { return axis == 0 ? x0 : y0; }
  double hi(int axis) const { return axis == 0 ? x1 : y1; }
};

Box2 boxOf(const TopoDS_Shape& shape) {
  Bnd_Box b;
  BRepBndLib::Add(shape, b);
  if (b.IsVoid()) return {0, 0, -1, -1};
  double x0, y0, z0, x1, y1, z1;
  b.Get(x0, y0, z0, x1, y1, z1);
  return {x0, y0, x1, y1};
}

// The arguments split along the tools, in parallel and leaving the inputs as they are.
TopoDS_Shape splitBy(const TopTools_ListOfShape& arguments, const TopTools_ListOfShape& tools) {
  BRepAlgoAPI_Splitter splitter;
  splitter.SetArguments(arguments);
  splitter.SetTools(tools);
  splitter.SetRunParallel(true);
  splitter.SetNonDestructive(true);
  splitter.SetToFillHistory(false);
  splitter.Build();
  if (!splitter.IsDone() || splitter.HasErrors())
    throw GeometryError("Die boolesche Operation ist fehlgeschlagen.");
  return splitter.Shape();
}

bool meets(const Box2& a, const Box2& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// A border between two tiles: the line x = at (axis 0) or y = at (axis 1), from lo to hi.
struct CutLine {
  int axis;
  double at, lo, hi;
};

// A tile: its box and the tools whose boxes meet it.
struct Tile {
  Box2 box;
  std::vector<std::size_t> tools;
};

struct End {
  double x, y;
};

End endOf(const TopoDS_Edge& edge, bool last) {
  BRepAdaptor_Curve c(edge);
  const bool reversed = edge.Orientation() == TopAbs_REVERSED;
  const gp_Pnt p = c.Value(last != reversed ? c.LastParameter() : c.FirstParameter());
  return {p.X(), p.Y()};
}

bool same(const End& a, const End& b) { return std::hypot(a.x - b.x, a.y - b.y) < kSame; }

// Splits the region's box into tiles that each meet few tools.
struct Tiler {
  std::size_t perTile;
  std::vector<Box2> toolBoxes;
  std::vector<double> avoid[2];  // coordinates a border must keep away from, per axis
  std::vector<CutLine> cuts;
  std::vector<Tile> tiles;

  Tiler(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools, std::size_t n)
      : perTile(n) {
    for (const auto& tool : tools) toolBoxes.push_back(boxOf(tool));
    // A border through a vertex or along the side of a circle would make intersections that
    // touch rather than cross; and where a border crosses an edge, the two parts are joined
    // again, which must not happen at a vertex of the input.
    auto note = [&](const TopoDS_Shape& s) {
      for (TopExp_Explorer e(s, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (BRep_Tool::Degenerated(edge)) continue;
        BRepAdaptor_Curve c(edge);
        for (double t : {c.FirstParameter(), c.LastParameter()}) {
          const gp_Pnt p = c.Value(t);
          avoid[0].push_back(p.X());
          avoid[1].push_back(p.Y());
        }
        if (c.GetType() == GeomAbs_Circle) {
          const gp_Circ circle = c.Circle();
          for (int axis : {0, 1}) {
            const double m = axis == 0 ? circle.Location().X() : circle.Location().Y();
            avoid[axis].push_back(m - circle.Radius());
            avoid[axis].push_back(m + circle.Radius());
          }
        }
      }
    };
    note(region);
    for (const auto& tool : tools) note(tool);
    for (auto& a : avoid) std::sort(a.begin(), a.end());
  }

  // Where to put the border across [lo, hi]: near the middle, clear of every noted coordinate.
  double borderAt(int axis, double lo, double hi) const {
    const double clear = 1e-4 + 1e-7 * (hi - lo);
    const auto& a = avoid[axis];
    // Not the exact middle: patterns drawn on a grid put their symmetric points there.
    for (double f : {0.4871, 0.5317, 0.4529, 0.5683, 0.4187, 0.6023, 0.3841}) {
      const double at = lo + f * (hi - lo);
      const auto it = std::lower_bound(a.begin(), a.end(), at - clear);
      if (it == a.end() || *it > at + clear) return at;
    }
    return std::numeric_limits<double>::quiet_NaN();
  }

  // A k-d tree over the tools' boxes: the cell is halved until each tile meets at most
  // perTile tools; a split that leaves every tool on both sides is not made.
  void plan(const Box2& cell, std::vector<std::size_t> touching, int depth) {
    const int axis = cell.x1 - cell.x0 >= cell.y1 - cell.y0 ? 0 : 1;
    const double at = touching.size() > perTile && depth < kMaxDepth
                          ? borderAt(axis, cell.lo(axis), cell.hi(axis))
                          : std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(at)) {
      tiles.push_back({cell, std::move(touching)});
      return;
    }
    Box2 halves[2] = {cell, cell};
    if (axis == 0) {
      halves[0].x1 = halves[1].x0 = at;
    } else {
      halves[0].y1 = halves[1].y0 = at;
    }
    std::vector<std::size_t> sides[2];
    for (int side = 0; side < 2; ++side) {
      for (std::size_t i : touching) {
        if (meets(toolBoxes[i], halves[side])) sides[side].push_back(i);
      }
    }
    if (sides[0].size() == touching.size() && sides[1].size() == touching.size()) {
      tiles.push_back({cell, std::move(touching)});
      return;
    }
    const int other = 1 - axis;
    cuts.push_back({axis, at, cell.lo(other), cell.hi(other)});
    for (int side = 0; side < 2; ++side) plan(halves[side], std::move(sides[side]), depth + 1);
  }

  // The region split along the borders: every piece lies in one tile.
  TopoDS_Shape split(const TopoDS_Shape& region) const {
    if (cuts.empty()) return region;
    TopTools_ListOfShape arguments, lines;
    arguments.Append(region);
    for (const auto& cut : cuts) {
      const gp_Pnt a = cut.axis == 0 ? gp_Pnt(cut.at, cut.lo, 0) : gp_Pnt(cut.lo, cut.at, 0);
      const gp_Pnt b = cut.axis == 0 ? gp_Pnt(cut.at, cut.hi, 0) : gp_Pnt(cut.hi, cut.at, 0);
      lines.Append(BRepBuilderAPI_MakeEdge(a, b).Edge());
    }
    return splitBy(arguments, lines);
  }

  // The tile a piece of the split region lies in (the one holding the middle of its box).
  std::size_t tileOf(const TopoDS_Shape& piece) const {
    const Box2 b = boxOf(piece);
    const double x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
    for (std::size_t t = 0; t < tiles.size(); ++t) {
      const Box2& c = tiles[t].box;
      if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) return t;
    }
    return tiles.size();
  }

  // Whether the edge lies along a border (a side of a tile, not of the result).
  bool onBorder(const TopoDS_Edge& edge) const {
    BRepAdaptor_Curve c(edge);
    if (c.GetType() != GeomAbs_Line) return false;
    const gp_Pnt a = c.Value(c.FirstParameter()), b = c.Value(c.LastParameter());
    for (const auto& cut : cuts) {
      const double ua = cut.axis == 0 ? a.X() : a.Y(), ub = cut.axis == 0 ? b.X() : b.Y();
      const double va = cut.axis == 0 ? a.Y() : a.X(), vb = cut.axis == 0 ? b.Y() : b.X();
      if (std::abs(ua - cut.at) < kSame && std::abs(ub - cut.at) < kSame &&
          std::min(va, vb) > cut.lo - kSame && std::max(va, vb) < cut.hi + kSame)
        return true;
    }
    return false;
  }
};

// +1 when the face lies left of the edge as it runs along its curve's parameter (seen from +z),
// else -1: two faces with the same sign at one curve lie on the same side of it.
int sideOf(const TopoDS_Edge& edge, const TopoDS_Face& face) {
  const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
  int s = edge.Orientation() == TopAbs_FORWARD ? 1 : -1;
  if (face.Orientation() == TopAbs_REVERSED) s = -s;
  if (!plane.IsNull() && plane->Axis().Direction().Z() < 0) s = -s;
  return s;
}

// The two edges, one after the other in a wire, as one edge when they are parts of one curve
// that a border split.
std::optional<TopoDS_Edge> joined(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  if (a.Orientation() != b.Orientation()) return std::nullopt;
  TopLoc_Location la, lb;
  double fa, ta, fb, tb;
  const Handle(Geom_Curve) ca = BRep_Tool::Curve(a, la, fa, ta);
  const Handle(Geom_Curve) cb = BRep_Tool::Curve(b, lb, fb, tb);
  if (ca.IsNull() || ca != cb || !la.IsEqual(lb)) return std::nullopt;
  const bool forward = a.Orientation() == TopAbs_FORWARD;
  if (std::abs(forward ? ta - fb : tb - fa) > 1e-9) return std::nullopt;
  BRepBuilderAPI_MakeEdge make(ca, forward ? fa : fb, forward ? tb : ta);
  if (!make.IsDone()) return std::nullopt;
  TopoDS_Edge e = make.Edge();
  e.Location(la);
  e.Orientation(a.Orientation());
  return e;
}

// Whether the wire's edges at a shared point continue in the same direction: two parts of one
// curve that could not be joined would leave a vertex the result does not have.
bool smoothAt(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  auto tangent = [](const TopoDS_Edge& e, bool last) {
    BRepAdaptor_Curve c(e);
    const bool reversed = e.Orientation() == TopAbs_REVERSED;
    gp_Pnt p;
    gp_Vec v;
    c.D1(last != reversed ? c.LastParameter() : c.FirstParameter(), p, v);
    if (reversed) v.Reverse();
    return v;
  };
  const gp_Vec u = tangent(a, true), v = tangent(b, false);
  if (u.Magnitude() < 1e-12 || v.Magnitude() < 1e-12) return false;
  return u.Normalized().Dot(v.Normalized()) > 1 - 1e-9;
}

// A stretch of a tile's wire between two borders.
struct Run {
  std::vector<TopoDS_Edge> edges;
  End from, to;
};

json wireJson(const std::vector<TopoDS_Edge>& edges) {
  json segments = json::array();
  for (const auto& e : edges) {
    for (auto& s : edgeSegs(e)) segments.push_back(std::move(s));
  }
  return segments;
}

// The wires of the tiles' pieces joined across the borders; nullopt where they do not join
// into closed wires.
std::optional<json> joinTiles(const Tiler& tiler, const std::vector<TopoDS_Face>& pieces) {
  json wires = json::array();
  std::vector<Run> runs;
  for (const auto& face : pieces) {
    std::vector<std::vector<TopoDS_Edge>> faceWires;
    std::vector<std::vector<bool>> borders;
    bool touchesBorder = false;
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
      std::vector<TopoDS_Edge> edges;
      std::vector<bool> border;
      for (BRepTools_WireExplorer e(TopoDS::Wire(w.Current()), face); e.More(); e.Next()) {
        const TopoDS_Edge& edge = e.Current();
        if (BRep_Tool::Degenerated(edge)) continue;
        edges.push_back(edge);
        border.push_back(tiler.onBorder(edge));
        touchesBorder = touchesBorder || border.back();
      }
      // The joining below walks each wire edge after edge.
      for (std::size_t i = 0; i < edges.size(); ++i) {
        if (!same(endOf(edges[i], true), endOf(edges[(i + 1) % edges.size()], false)))
          return std::nullopt;
      }
      faceWires.push_back(std::move(edges));
      borders.push_back(std::move(border));
    }
    // A sliver inside one tile is dropped as the Boolean of the whole region drops it.
    if (!touchesBorder && std::abs(areaOf(face)) < 1e-9) continue;
    for (std::size_t w = 0; w < faceWires.size(); ++w) {
      const auto& edges = faceWires[w];
      const auto& border = borders[w];
      const auto first = std::find(border.begin(), border.end(), true);
      if (first == border.end()) {
        if (!edges.empty()) wires.push_back(wireJson(edges));
        continue;
      }
      // From just after a border round the wire: each stretch between borders is a run.
      const std::size_t n = edges.size();
      const std::size_t k = static_cast<std::size_t>(first - border.begin());
      Run run;
      for (std::size_t j = 1; j <= n; ++j) {
        const std::size_t i = (k + j) % n;
        if (!border[i]) {
          run.edges.push_back(edges[i]);
          continue;
        }
        if (!run.edges.empty()) {
          run.from = endOf(run.edges.front(), false);
          run.to = endOf(run.edges.back(), true);
          runs.push_back(std::move(run));
        }
        run = Run{};
      }
    }
  }

  // A run goes on where another (from the tile across the border) begins.
  auto key = [](const End& p) {
    return std::pair{std::llround(p.x / kSame), std::llround(p.y / kSame)};
  };
  std::map<std::pair<long long, long long>, std::vector<std::size_t>> starts;
  for (std::size_t r = 0; r < runs.size(); ++r) starts[key(runs[r].from)].push_back(r);
  auto next = [&](const End& p) -> std::optional<std::size_t> {
    const auto [kx, ky] = key(p);
    std::optional<std::size_t> found;
    for (long long dx = -1; dx <= 1; ++dx) {
      for (long long dy = -1; dy <= 1; ++dy) {
        const auto it = starts.find({kx + dx, ky + dy});
        if (it == starts.end()) continue;
        for (std::size_t r : it->second) {
          if (!same(runs[r].from, p)) continue;
          if (found && *found != r) return std::nullopt;  // two ways on: not a plain border
          found = r;
        }
      }
    }
    return found;
  };
  // Appends more to edges, joining the two edges that meet at the border.
  auto append = [](std::vector<TopoDS_Edge>& edges, const std::vector<TopoDS_Edge>& more) {
    std::size_t from = 0;
    if (auto j = joined(edges.back(), more.front())) {
      edges.back() = *j;
      from = 1;
    } else if (smoothAt(edges.back(), more.front())) {
      return false;
    }
    edges.insert(edges.end(), more.begin() + static_cast<std::ptrdiff_t>(from), more.end());
    return true;
  };
  std::vector<bool> used(runs.size(), false);
  for (std::size_t r0 = 0; r0 < runs.size(); ++r0) {
    if (used[r0]) continue;
    used[r0] = true;
    std::vector<TopoDS_Edge> edges = runs[r0].edges;
    End at = runs[r0].to;
    for (;;) {
      const auto r = next(at);
      if (!r) return std::nullopt;
      if (*r == r0) break;
      if (used[*r] || !append(edges, runs[*r].edges)) return std::nullopt;
      used[*r] = true;
      at = runs[*r].to;
    }
    // Closing the loop: the last edge and the first may be two parts of one curve.
    if (edges.size() > 1) {
      if (auto j = joined(edges.back(), edges.front())) {
        edges.front() = *j;
        edges.pop_back();
      } else if (smoothAt(edges.back(), edges.front())) {
        return std::nullopt;
      }
    }
    wires.push_back(wireJson(edges));
  }
  return wires;
}

}  // namespace

TopoDS_Shape cutBySplitting(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools) {
  Bnd_Box area;
  BRepBndLib::Add(region, area);
  std::vector<TopoDS_Face> faces;
  std::vector<Bnd_Box> boxes;
  // Which tool face each curve bounds, and on which side of it that face lies.
  std::unordered_map<const Geom_Curve*, int> sides;
  TopTools_ListOfShape edges;
  for (const auto& tool : tools) {
    Bnd_Box box;
    BRepBndLib::Add(tool, box);
    if (box.IsOut(area)) continue;
    for (TopExp_Explorer f(tool, TopAbs_FACE); f.More(); f.Next()) {
      const TopoDS_Face& face = TopoDS::Face(f.Current());
      for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        double a, b;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(edge, a, b);
        if (c.IsNull()) continue;
        sides[c.get()] = sideOf(edge, face);
        edges.Append(edge);
      }
      faces.push_back(face);
      boxes.push_back(box);
    }
  }
  if (faces.empty()) return region;
  // The region split along every tool's boundary: each piece lies wholly inside a tool or
  // outside all of them. Unlike a Boolean with the tool faces, the tools are not split and
  // classified against each other, and no face with the islands of the whole region is built
  // before it is cut.
  TopTools_ListOfShape arguments;
  arguments.Append(region);
  const TopoDS_Shape split = splitBy(arguments, edges);
  std::vector<TopoDS_Shape> kept;
  const Handle(IntTools_Context) context = new IntTools_Context;
  for (const auto& piece : faceList(split)) {
    // A piece bounded by part of a tool's boundary on the tool's side lies in the tool.
    bool inside = false;
    for (TopExp_Explorer e(piece, TopAbs_EDGE); e.More() && !inside; e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      double a, b;
      const Handle(Geom_Curve) c = BRep_Tool::Curve(edge, a, b);
      if (c.IsNull()) continue;
      const auto it = sides.find(c.get());
      inside = it != sides.end() && it->second == sideOf(edge, piece);
    }
    // Otherwise a point inside the piece tells (it may lie in a tool that it does not touch).
    if (!inside) {
      gp_Pnt p;
      gp_Pnt2d uv;
      if (BOPTools_AlgoTools3D::PointInFace(piece, p, uv, context) != 0)
        throw GeometryError("Die boolesche Operation ist fehlgeschlagen.");
      for (std::size_t k = 0; k < faces.size() && !inside; ++k) {
        if (boxes[k].IsOut(p)) continue;
        BRepClass_FaceClassifier classify(faces[k], p, Precision::Confusion());
        inside = classify.State() == TopAbs_IN;
      }
    }
    if (!inside) kept.push_back(piece);
  }
  return compound(kept);
}

TopoDS_Shape cutInGroups(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools) {
  Bnd_Box area;
  BRepBndLib::Add(region, area);
  std::vector<std::vector<TopoDS_Shape>> groups;
  std::vector<std::vector<Bnd_Box>> boxes;
  for (const auto& shape : tools) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsOut(area)) continue;
    std::size_t g = 0;
    for (; g < groups.size(); ++g) {
      const auto& taken = boxes[g];
      if (std::none_of(taken.begin(), taken.end(), [&](const Bnd_Box& b) { return !b.IsOut(box); }))
        break;
    }
    if (g == groups.size()) {
      groups.emplace_back();
      boxes.emplace_back();
    }
    groups[g].push_back(shape);
    boxes[g].push_back(box);
  }
  TopoDS_Shape rest = region;
  for (const auto& group : groups) {
    rest = bopMany(BoolKind::Difference, rest, group);
    if (faceList(rest).empty()) break;
  }
  return rest;
}

std::optional<json> cutInTiles(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools,
                               std::size_t toolsPerTile) {
  Tiler tiler(region, tools, std::max<std::size_t>(toolsPerTile, 1));
  // The outer tiles reach past the region, so that borders end outside it.
  Box2 all = boxOf(region);
  const double m = 1 + 1e-3 * ((all.x1 - all.x0) + (all.y1 - all.y0));
  all = {all.x0 - m, all.y0 - m, all.x1 + m, all.y1 + m};
  std::vector<std::size_t> touching;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (meets(tiler.toolBoxes[i], all)) touching.push_back(i);
  }
  tiler.plan(all, touching, 0);
  // The Booleans ask for the tools' edges as curves on the region's plane again and again,
  // and for a plane the kernel projects them afresh each time: they are stored once.
  {
    BRep_Builder builder;
    for (const auto& face : faceList(region)) {
      TopLoc_Location loc;
      const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, loc);
      const Box2 b = boxOf(face);
      for (std::size_t i : touching) {
        if (!meets(tiler.toolBoxes[i], b)) continue;
        for (TopExp_Explorer e(tools[i], TopAbs_EDGE); e.More(); e.Next()) {
          const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
          double f, l;
          const Handle(Geom2d_Curve) c2d = BRep_Tool::CurveOnSurface(edge, face, f, l);
          if (c2d.IsNull()) continue;
          builder.UpdateEdge(edge, c2d, surface, loc, BRep_Tool::Tolerance(edge));
          builder.Range(edge, surface, loc, f, l);
        }
      }
    }
  }
  std::vector<std::vector<TopoDS_Shape>> parts(tiler.tiles.size());
  for (const auto& piece : faceList(tiler.split(region))) {
    const std::size_t t = tiler.tileOf(piece);
    if (t == tiler.tiles.size()) return std::nullopt;
    parts[t].push_back(piece);
  }
  // The tiles are independent of each other: they are cut on all threads.
  std::vector<std::vector<TopoDS_Face>> cut(tiler.tiles.size());
  std::atomic<bool> failed{false};
  std::exception_ptr signal;
  std::mutex signalLock;
  OSD_Parallel::For(0, static_cast<int>(tiler.tiles.size()), [&](int t) {
    if (parts[t].empty() || failed) return;
    try {
      std::vector<TopoDS_Shape> mine;
      for (std::size_t i : tiler.tiles[t].tools) mine.push_back(tools[i]);
      cut[t] = faceList(cutBySplitting(compound(parts[t]), mine));
    } catch (const OSD_Signal&) {
      // A signal is no geometric failure: it reaches the request's handler as it is.
      const std::lock_guard<std::mutex> hold(signalLock);
      signal = std::current_exception();
      failed = true;
    } catch (const Standard_Failure&) {
      failed = true;
    } catch (const GeometryError&) {
      failed = true;
    }
  });
  if (signal) std::rethrow_exception(signal);
  if (failed) return std::nullopt;
  std::vector<TopoDS_Face> pieces;
  for (auto& faces : cut) pieces.insert(pieces.end(), faces.begin(), faces.end());
  return joinTiles(tiler, pieces);
}

}  // namespace quarvel::kernel
