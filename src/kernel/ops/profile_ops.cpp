// Solids and surfaces from profiles: extrusion (straight and tapered), revolution, loft,
// sweep, pipe, planar and filled surfaces.

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepOffsetAPI_MakeFilling.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <OSD_Signal.hxx>
#include <ShapeBuild_Edge.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "modelling/profile_shapes.h"
#include "modelling/shape_blocks.h"
#include "modelling/solid_check.h"
#include "service/operation_table.h"

namespace quarvel::kernel {

using namespace geometry;

namespace {

constexpr double kPi = 3.141592653589793;

Vec3 unitNormal(const Plane& plane) {
  const Vec3 n = planeBasis(plane).n;
  return vec3Scale(n, 1 / vec3Length(n));
}

// Runs a step of kernel work; a failure the kernel raises becomes the operation's own refusal,
// because the kernel's English messages say nothing the user can act on. Faults stay faults.
template <class Step>
auto refuseKernelFailures(const char* refusal, Step step) {
  try {
    return step();
  } catch (const OSD_Signal&) {
    throw;
  } catch (const Standard_Failure&) {
    throw GeometryError(refusal);
  }
}

bool allClosed(const std::vector<Profile>& profiles) {
  for (const auto& p : profiles) {
    if (!isClosedProfile(p)) return false;
  }
  return true;
}

std::vector<Profile> closedOnly(const std::vector<Profile>& profiles) {
  std::vector<Profile> out;
  for (const auto& p : profiles) {
    if (isClosedProfile(p)) out.push_back(p);
  }
  return out;
}

json extrude(OpContext& c, const Args& a) {
  const auto profiles = a.profiles(0);
  const double distance = a.number(1);
  const bool symmetric = a.boolean(2, false);
  if (profiles.empty()) throw GeometryError("Keine Kurven gewählt.");
  const Vec3 n = unitNormal(profiles.front().plane);
  std::vector<TopoDS_Shape> prisms;
  for (const auto& base : baseShapes(profiles)) {
    TopoDS_Shape start = base;
    gp_Vec along = toVec(vec3Scale(n, distance));
    if (symmetric) {
      gp_Trsf back;
      back.SetTranslation(toVec(vec3Scale(n, -distance)));
      start = BRepBuilderAPI_Transform(base, back, false).Shape();
      along = toVec(vec3Scale(n, 2 * distance));
    }
    prisms.push_back(BRepPrimAPI_MakePrism(start, along, false, true).Shape());
  }
  return c.service.store(compound(prisms));
}

json extrudeTaper(OpContext& c, const Args& a) {
  const auto profiles = closedOnly(a.profiles(0));
  const double height = a.number(1);
  const double angle = a.number(2) * kPi / 180;
  if (profiles.empty()) throw GeometryError("Bitte geschlossene Kurven wählen.");
  std::vector<TopoDS_Shape> drafted;
  for (const auto& group : groupProfilesByPlane(profiles)) {
    const PlaneFrame frame = planeBasis(group.front().plane);
    const Vec3 n = vec3Scale(frame.n, 1 / vec3Length(frame.n));
    const double sign = height > 0 ? 1 : (height < 0 ? -1 : 0);
    const gp_Dir d = toDir(vec3Scale(n, sign));
    const gp_Pln neutral(toPnt(frame.o), d);
    for (const auto& face : planarFaces(group)) {
      const TopoDS_Shape prism =
          BRepPrimAPI_MakePrism(face, toVec(vec3Scale(n, height)), true, true).Shape();
      BRepOffsetAPI_DraftAngle draft(prism);
      for (TopExp_Explorer e(prism, TopAbs_FACE); e.More(); e.Next()) {
        const TopoDS_Face f = TopoDS::Face(e.Current());
        BRepAdaptor_Surface surface(f);
        if (surface.GetType() == GeomAbs_Plane) {
          const gp_Dir fn = surface.Plane().Axis().Direction();
          if (std::abs(fn.X() * n[0] + fn.Y() * n[1] + fn.Z() * n[2]) > 0.999) continue;
        }
        draft.Add(f, d, angle, neutral, true);
        if (!draft.AddDone()) {
          throw GeometryError("Schräge nicht möglich – bitte Geraden und Bögen verwenden.");
        }
      }
      draft.Build();
      if (!draft.IsDone() || !BRepCheck_Analyzer(draft.Shape(), true).IsValid()) {
        throw GeometryError("Schräge nicht möglich – Winkel oder Höhe zu groß?");
      }
      drafted.push_back(draft.Shape());
    }
  }
  return c.service.store(compound(drafted));
}

json revolve(OpContext& c, const Args& a) {
  const auto profiles = a.profiles(0);
  const Vec3 from = a.vec3(1);
  const Vec3 to = a.vec3(2);
  const double angleDeg = a.number(3);
  const Vec3 axis = vec3Sub(to, from);
  if (vec3Length(axis) < 1e-9) throw GeometryError("Die Drehachse hat keine Länge.");
  // Without profiles the result would be an empty body reported as a success.
  if (profiles.empty()) throw GeometryError("Keine Kurven gewählt.");
  const gp_Ax1 ax(toPnt(from), toDir(axis));
  // The kernel gives up on a profile that crosses the axis, and a face that the axis pierces
  // sweeps through itself.
  const char* refusal = "Rotieren nicht möglich – schneidet die Kurve die Drehachse?";
  std::vector<TopoDS_Shape> shapes;
  for (const auto& base : baseShapes(profiles)) {
    const TopoDS_Shape turned = refuseKernelFailures(refusal, [&] {
      if (std::abs(std::abs(angleDeg) - 360) < 1e-9) return BRepPrimAPI_MakeRevol(base, ax).Shape();
      return BRepPrimAPI_MakeRevol(base, ax, angleDeg * kPi / 180).Shape();
    });
    if (base.ShapeType() == TopAbs_FACE) requireValidSolid(turned, refusal, FoldCheck::Skip);
    shapes.push_back(turned);
  }
  return c.service.store(compound(shapes));
}

// The same ring as an open wire: its last edge ends in a vertex of its own at the point where
// the ring started. The loft algorithm takes sections only when all are closed or all are
// open, so a closed curve lofted together with open ones becomes an open section.
TopoDS_Wire openedWire(const TopoDS_Wire& ring) {
  std::vector<TopoDS_Edge> edges;
  for (BRepTools_WireExplorer e(ring); e.More(); e.Next()) edges.push_back(e.Current());
  if (edges.empty()) return ring;
  const TopoDS_Edge last = edges.back();
  const TopoDS_Edge forward = TopoDS::Edge(last.Oriented(TopAbs_FORWARD));
  TopoDS_Vertex start, end;
  TopExp::Vertices(forward, start, end);
  // The wire leaves the last edge at its end, or at its start when it runs through it backwards.
  const bool reversed = last.Orientation() == TopAbs_REVERSED;
  const TopoDS_Vertex fresh = BRepBuilderAPI_MakeVertex(BRep_Tool::Pnt(reversed ? start : end));
  TopoDS_Edge replaced = reversed ? ShapeBuild_Edge().CopyReplaceVertices(forward, fresh, {})
                                  : ShapeBuild_Edge().CopyReplaceVertices(forward, {}, fresh);
  replaced.Orientation(last.Orientation());
  edges.back() = replaced;
  BRep_Builder builder;
  TopoDS_Wire open;
  builder.MakeWire(open);
  for (const auto& e : edges) builder.Add(open, e);
  open.Closed(false);
  return open;
}

json loft(OpContext& c, const Args& a) {
  const auto profiles = a.profiles(0);
  const bool solid = a.boolean(1, false);
  const bool ruled = a.boolean(2, false);
  if (profiles.size() < 2) throw GeometryError("Für einen Loft braucht es mindestens zwei Kurven.");
  const char* refusal = "Loft nicht möglich (passen die Kurven zueinander?).";
  const TopoDS_Shape lofted = refuseKernelFailures(refusal, [&] {
    // Closed as the loft algorithm sees it: the wire returns to its first vertex.
    std::vector<TopoDS_Wire> wires;
    for (const auto& p : profiles) wires.push_back(wire(p));
    const auto isRing = [](const TopoDS_Wire& w) { return BRep_Tool::IsClosed(w); };
    const bool allRings = std::all_of(wires.begin(), wires.end(), isRing);
    const bool mixed = !allRings && std::any_of(wires.begin(), wires.end(), isRing);
    BRepOffsetAPI_ThruSections sections(solid && allRings, ruled, 1e-6);
    sections.CheckCompatibility(true);
    for (const auto& w : wires) sections.AddWire(mixed && isRing(w) ? openedWire(w) : w);
    sections.Build();
    if (!sections.IsDone()) throw GeometryError(refusal);
    // Sections in one plane are lofted without complaint into a "solid" of faces lying on
    // each other, without volume, or into a single twisted face.
    if (solid && allRings) requireValidSolid(sections.Shape(), refusal, FoldCheck::Skip);
    return sections.Shape();
  });
  return c.service.store(lofted);
}

json sweep(OpContext& c, const Args& a) {
  const auto profiles = a.profiles(0);
  const Profile path = a.profile(1);
  const bool solid = a.boolean(2, false);
  if (profiles.empty()) throw GeometryError("Keine Kurven gewählt.");
  BRepOffsetAPI_MakePipeShell shell(wire(path));
  shell.SetMode(false);  // corrected Frenet
  for (const auto& p : profiles) shell.Add(wire(p), false, false);
  const char* refusal = "Sweep nicht möglich (Profil zu groß für die Krümmung der Leitkurve?).";
  refuseKernelFailures(refusal, [&] { shell.Build(); });
  if (!shell.IsDone()) throw GeometryError(refusal);
  if (solid && allClosed(profiles)) {
    refuseKernelFailures(refusal, [&] { shell.MakeSolid(); });
    // A profile wider than the path's bend folds the body through itself; nothing but the
    // self-intersection check notices.
    requireValidSolid(shell.Shape(), refusal, FoldCheck::Run);
  }
  return c.service.store(shell.Shape());
}

TopoDS_Shape pipeOf(const TopoDS_Wire& path, const gp_Pnt& center, const gp_Dir& direction,
                    double radius) {
  BRepOffsetAPI_MakePipeShell shell(path);
  shell.SetMode(false);
  shell.SetTransitionMode(BRepBuilderAPI_RightCorner);
  const gp_Circ circle(gp_Ax2(center, direction), radius);
  shell.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire(), false, false);
  const char* refusal = "Rohr nicht möglich – Radius zu groß für die Biegung der Kurve?";
  refuseKernelFailures(refusal, [&] { shell.Build(); });
  if (!shell.IsDone()) throw GeometryError(refusal);
  refuseKernelFailures(refusal, [&] { shell.MakeSolid(); });
  requireValidSolid(shell.Shape(), refusal, FoldCheck::Run);
  return shell.Shape();
}

json pipe(OpContext& c, const Args& a) {
  const Profile path = a.profile(0);
  const double outer = a.number(1);
  const double inner = a.number(2, 0);
  if (outer < 1e-6 || !(inner < outer)) {
    throw GeometryError("Der Innenradius muss kleiner als der Außenradius sein.");
  }
  const Tessellation t = tessellateCurve(path.curve, 0.001);
  const PlaneFrame b = planeBasis(path.plane);
  const Vec3 p0 = [&] {
    const Vec2& p = t.pts[0];
    return Vec3{b.o[0] + p[0] * b.u[0] + p[1] * b.v[0], b.o[1] + p[0] * b.u[1] + p[1] * b.v[1],
                b.o[2] + p[0] * b.u[2] + p[1] * b.v[2]};
  }();
  const Vec2& q = t.pts[1];
  const Vec3 p1{b.o[0] + q[0] * b.u[0] + q[1] * b.v[0], b.o[1] + q[0] * b.u[1] + q[1] * b.v[1],
                b.o[2] + q[0] * b.u[2] + q[1] * b.v[2]};
  const TopoDS_Wire pathWire = wire(path);
  const gp_Dir direction = toDir(vec3Sub(p1, p0));
  TopoDS_Shape result = pipeOf(pathWire, toPnt(p0), direction, outer);
  if (inner > 1e-6) {
    result = bop(BoolKind::Difference, result, pipeOf(pathWire, toPnt(p0), direction, inner));
  }
  return c.service.store(result);
}

json planarSurface(OpContext& c, const Args& a) {
  std::vector<TopoDS_Shape> faces;
  for (const auto& group : groupProfilesByPlane(closedOnly(a.profiles(0)))) {
    for (const auto& f : planarFaces(group)) faces.push_back(f);
  }
  if (faces.empty()) throw GeometryError("Bitte geschlossene, ebene Kurven wählen.");
  return c.service.store(compound(faces));
}

// Whether the edges form one simple closed ring: every end meets exactly one other end (within
// the distance the cap loops use), and all edges hang together. The filling algorithm itself
// reports success for an open chain too and then gives a face that cannot be shown.
bool formsOneRing(const std::vector<TopoDS_Edge>& edges) {
  constexpr double kMeet = 0.01;
  const std::size_t n = edges.size();
  std::vector<gp_Pnt> ends;
  for (const auto& e : edges) {
    ends.push_back(BRep_Tool::Pnt(TopExp::FirstVertex(e)));
    ends.push_back(BRep_Tool::Pnt(TopExp::LastVertex(e)));
  }
  std::vector<std::size_t> group(n);
  for (std::size_t i = 0; i < n; ++i) group[i] = i;
  auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (std::size_t i = 0; i < 2 * n; ++i) {
    std::size_t meets = 0;
    for (std::size_t j = 0; j < 2 * n; ++j) {
      if (j == i || ends[i].Distance(ends[j]) > kMeet) continue;
      ++meets;
      group[root(i / 2)] = root(j / 2);
    }
    if (meets != 1) return false;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (root(i) != root(0)) return false;
  }
  return true;
}

json filling(OpContext& c, const Args& a) {
  const auto boundary = a.profiles(0);
  const auto constraints = a.profiles(1);
  const char* notClosed = "Fläche nicht möglich – bilden die Randkurven einen geschlossenen Rand?";
  BRepOffsetAPI_MakeFilling fill(3, 15, 2, false, 1e-5, 1e-4, 0.01, 0.1, 8, 9);
  std::vector<TopoDS_Edge> bounding;
  for (const auto& p : boundary) {
    for (const auto& s : curveSegments(p.curve)) {
      for (const auto& e : segmentEdges(s, p.plane)) {
        fill.Add(e, GeomAbs_C0, true);
        bounding.push_back(e);
      }
    }
  }
  for (const auto& p : constraints) {
    for (const auto& s : curveSegments(p.curve)) {
      for (const auto& e : segmentEdges(s, p.plane)) fill.Add(e, GeomAbs_C0, false);
    }
  }
  if (bounding.empty()) {
    throw GeometryError("Für eine Fläche braucht es einen geschlossenen Rand aus Kurven.");
  }
  if (!formsOneRing(bounding)) throw GeometryError(notClosed);
  refuseKernelFailures(notClosed, [&] { fill.Build(); });
  if (!fill.IsDone()) throw GeometryError(notClosed);
  // A ring that encloses nothing (a line there and back) gives a face without area.
  const double size = extent({fill.Shape()}).size;
  if (faceList(fill.Shape()).empty() || areaOf(fill.Shape()) < 1e-6 * size * size) {
    throw GeometryError(notClosed);
  }
  return c.service.store(fill.Shape());
}

}  // namespace

void addProfileOps(OperationTable& table) {
  table["extrude"] = extrude;
  table["extrudeTaper"] = extrudeTaper;
  table["revolve"] = revolve;
  table["loft"] = loft;
  table["sweep"] = sweep;
  table["pipe"] = pipe;
  table["planarSurface"] = planarSurface;
  table["filling"] = filling;
}

}  // namespace quarvel::kernel
