// Display data and BREP exchange: mesh, load, output(s), toBrep, fromBrep.

#include <TopExp_Explorer.hxx>
#include <TopoDS_TShape.hxx>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_map>

#include "modelling/brep_text.h"
#include "modelling/shape_mesh.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

// The reply's arrays are copies: the mesh itself and the mesher's data are freed after the
// reply.
json meshReply(OpContext& c, ShapeMesh mesh) {
  json reply = meshJson(mesh, c.binary);
  c.afterReply.drop(std::make_shared<ShapeMesh>(std::move(mesh)));
  return reply;
}

json meshWithDefaults(OpContext& c, const TopoDS_Shape& shape) {
  return meshReply(c, meshShape(shape, defaultDeflection(shape), 0.35));
}

json output(OpContext& c, const std::string& id) {
  const TopoDS_Shape& shape = c.service.shape(id);
  return json{{"id", id}, {"brep", toBrepText(shape)}, {"mesh", meshWithDefaults(c, shape)}};
}

// Whether no face, edge or vertex is shared between the shapes (nor within the list twice).
// Meshing writes triangulations and polygons into these, so only shapes without common parts
// can be meshed at the same time.
bool independent(const std::vector<TopoDS_Shape>& shapes) {
  std::unordered_map<const void*, std::size_t> owner;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
      for (TopExp_Explorer e(shapes[i], kind); e.More(); e.Next()) {
        const auto [it, added] = owner.emplace(e.Current().TShape().get(), i);
        if (!added && it->second != i) return false;
      }
    }
  }
  return true;
}

// The outputs of several bodies: each body's BREP text and mesh as `output` gives them, the
// bodies of a list without common parts on threads of their own. Replies and failures are
// those of the one-by-one order (the first failing body in list order is reported).
json outputs(OpContext& c, const std::vector<std::string>& ids) {
  std::vector<TopoDS_Shape> shapes;
  for (const auto& id : ids) shapes.push_back(c.service.shape(id));
  if (shapes.size() < 2 || !independent(shapes)) {
    json list = json::array();
    for (const auto& id : ids) list.push_back(output(c, id));
    return list;
  }
  const std::size_t n = shapes.size();
  std::vector<std::string> breps(n);
  std::vector<ShapeMesh> meshes(n);
  std::vector<std::exception_ptr> failures(n);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < n; i = next++) {
      try {
        breps[i] = toBrepText(shapes[i]);
        meshes[i] = meshShape(shapes[i], defaultDeflection(shapes[i]), 0.35);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  json list = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    list.push_back(json{
        {"id", ids[i]}, {"brep", std::move(breps[i])}, {"mesh", meshJson(meshes[i], c.binary)}});
  }
  c.afterReply.drop(std::move(meshes));
  return list;
}

}  // namespace

void addMeshOps(OperationTable& table) {
  table["mesh"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    const double linear = a.has(1) ? a.number(1) : defaultDeflection(shape);
    const double angular = a.number(2, 0.35);
    if (!(linear > 0) || !(angular > 0)) a.fail(linear > 0 ? 2 : 1);
    return meshReply(c, meshShape(shape, linear, angular));
  };
  table["load"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape shape = fromBrepText(a.text(0));
    json mesh = meshWithDefaults(c, shape);  // before storing: a failure leaves nothing behind
    return json{{"id", c.service.store(shape)}, {"mesh", std::move(mesh)}};
  };
  table["output"] = [](OpContext& c, const Args& a) { return output(c, a.text(0)); };
  table["outputs"] = [](OpContext& c, const Args& a) { return outputs(c, a.texts(0)); };
  table["toBrep"] = [](OpContext& c, const Args& a) {
    return json(toBrepText(c.service.shape(a.text(0))));
  };
  table["fromBrep"] = [](OpContext& c, const Args& a) {
    return json(c.service.store(fromBrepText(a.text(0))));
  };
}

}  // namespace quarvel::kernel
