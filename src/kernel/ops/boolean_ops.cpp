// Booleans and splits: union, difference and intersection; splitting by bodies or a plane.

#include <BRepBuilderAPI_MakeFace.hxx>
#include <algorithm>
#include <gp_Pln.hxx>

#include "modelling/shape_blocks.h"
#include "modelling/solid_check.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

std::vector<TopoDS_Shape> shapesOf(OpContext& c, const std::vector<std::string>& ids) {
  std::vector<TopoDS_Shape> out;
  for (const auto& id : ids) out.push_back(c.service.shape(id));
  return out;
}

// Splits every target; pieces stored for earlier targets are released again when a later
// target fails, so a failed request leaves nothing behind.
json splitAll(OpContext& c, const std::vector<TopoDS_Shape>& targets,
              const std::vector<TopoDS_Shape>& tools) {
  std::vector<std::string> stored;
  json lists = json::array();
  try {
    for (const auto& target : targets) {
      const auto ids = splitBy(c.service, target, tools);
      stored.insert(stored.end(), ids.begin(), ids.end());
      lists.push_back(ids);
    }
  } catch (...) {
    c.service.release(stored);
    throw;
  }
  return lists;
}

json boolean(OpContext& c, const Args& a) {
  const std::string kindText = a.text(0);
  BoolKind kind;
  if (kindText == "union") {
    kind = BoolKind::Union;
  } else if (kindText == "difference") {
    kind = BoolKind::Difference;
  } else if (kindText == "intersection") {
    kind = BoolKind::Intersection;
  } else {
    a.fail(0);
  }
  const auto targets = shapesOf(c, a.texts(1));
  const auto tools = shapesOf(c, a.has(2) ? a.texts(2) : std::vector<std::string>{});
  if (targets.empty()) throw GeometryError("Die boolesche Operation ist fehlgeschlagen.");
  TopoDS_Shape working;
  if (kind == BoolKind::Union && tools.empty() && targets.size() > 1) {
    working = targets.front();
    for (std::size_t i = 1; i < targets.size(); ++i) working = bop(kind, working, targets[i]);
  } else {
    working = compound(targets);
    if (kind == BoolKind::Intersection) {
      for (const auto& tool : tools) working = bop(kind, working, tool);
    } else if (!tools.empty()) {
      // Fusing or cutting the tools one after another gives the same body as one step with all
      // of them, and one step is far faster for many tools (a plate with a hundred holes).
      working = bopMany(kind, working, tools);
    }
  }
  const TopoDS_Shape result = unify(working);
  // Solids combined give solids; an empty result (nothing left, no overlap) is the caller's to
  // report. Inputs that are surfaces give surfaces and are not judged as solids.
  const auto closed = [](const TopoDS_Shape& s) { return isClosedSolid(s); };
  if (std::all_of(targets.begin(), targets.end(), closed) &&
      std::all_of(tools.begin(), tools.end(), closed) && !faceList(result).empty()) {
    std::vector<TopoDS_Shape> inputs = targets;
    inputs.insert(inputs.end(), tools.begin(), tools.end());
    requireValidSolid(result, "Die boolesche Operation ist fehlgeschlagen.", FoldCheck::Skip,
                      inputs);
  }
  return c.service.store(result);
}

json booleanSplit(OpContext& c, const Args& a) {
  return splitAll(c, shapesOf(c, a.texts(0)), shapesOf(c, a.texts(1)));
}

json splitPlane(OpContext& c, const Args& a) {
  const auto targets = shapesOf(c, a.texts(0));
  const geometry::Vec3 point = a.vec3(1);
  const geometry::Vec3 normal = a.vec3(2);
  const Extent e = extent(targets);
  const double s = (e.size + geometry::vec3Length(geometry::vec3Sub(e.mid, point))) * 2 + 10;
  const gp_Pln plane(toPnt(point), toDir(normal));
  const TopoDS_Shape tool = BRepBuilderAPI_MakeFace(plane, -s, s, -s, s).Face();
  return splitAll(c, targets, {tool});
}

}  // namespace

void addBooleanOps(OperationTable& table) {
  table["boolean"] = boolean;
  table["booleanSplit"] = booleanSplit;
  table["splitPlane"] = splitPlane;
}

}  // namespace quarvel::kernel
