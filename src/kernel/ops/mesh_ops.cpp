// Display data and BREP exchange: mesh, load, output(s), toBrep, fromBrep.

#include "modelling/brep_text.h"
#include "modelling/shape_mesh.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

json meshWithDefaults(OpContext& c, const TopoDS_Shape& shape) {
  return meshJson(meshShape(shape, defaultDeflection(shape), 0.35), c.binary);
}

json output(OpContext& c, const std::string& id) {
  const TopoDS_Shape& shape = c.service.shape(id);
  return json{{"id", id}, {"brep", toBrepText(shape)}, {"mesh", meshWithDefaults(c, shape)}};
}

}  // namespace

void addMeshOps(OperationTable& table) {
  table["mesh"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    const double linear = a.has(1) ? a.number(1) : defaultDeflection(shape);
    const double angular = a.number(2, 0.35);
    if (!(linear > 0) || !(angular > 0)) a.fail(linear > 0 ? 2 : 1);
    return meshJson(meshShape(shape, linear, angular), c.binary);
  };
  table["load"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape shape = fromBrepText(a.text(0));
    json mesh = meshWithDefaults(c, shape);  // before storing: a failure leaves nothing behind
    return json{{"id", c.service.store(shape)}, {"mesh", std::move(mesh)}};
  };
  table["output"] = [](OpContext& c, const Args& a) { return output(c, a.text(0)); };
  table["outputs"] = [](OpContext& c, const Args& a) {
    json list = json::array();
    for (const auto& id : a.texts(0)) list.push_back(output(c, id));
    return list;
  };
  table["toBrep"] = [](OpContext& c, const Args& a) {
    return json(toBrepText(c.service.shape(a.text(0))));
  };
  table["fromBrep"] = [](OpContext& c, const Args& a) {
    return json(c.service.store(fromBrepText(a.text(0))));
  };
}

}  // namespace quarvel::kernel
