// STEP exchange: toStep, fromStep, and stepFromBreps for the project save.

#include "modelling/brep_text.h"
#include "modelling/shape_blocks.h"
#include "modelling/step_text.h"
#include "service/operation_table.h"

namespace quarvel::kernel {

void addStepOps(OperationTable& table) {
  table["toStep"] = [](OpContext& c, const Args& a) {
    std::vector<TopoDS_Shape> shapes;
    for (const auto& id : a.texts(0)) shapes.push_back(c.service.shape(id));
    return json(toStepText(shapes));
  };
  table["fromStep"] = [](OpContext& c, const Args& a) {
    json ids = json::array();
    for (const auto& shape : fromStepText(a.text(0))) ids.push_back(c.service.store(shape));
    return ids;
  };
  // The shapes read here never enter the shape table, so the table is unchanged afterwards
  // whether writing succeeds or not.
  table["stepFromBreps"] = [](OpContext&, const Args& a) {
    const auto texts = a.texts(0);
    const json matrices = a.has(1) ? a.raw(1) : json::array();
    if (!matrices.is_array()) a.fail(1);
    std::vector<TopoDS_Shape> shapes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      TopoDS_Shape shape = fromBrepText(texts[i]);
      if (i < matrices.size() && !matrices[i].is_null()) {
        const Args matrix("stepFromBreps", json::array({matrices[i]}));
        shape = transformed(shape, matrix.transform(0));
      }
      shapes.push_back(shape);
    }
    return json(toStepText(shapes));
  };
}

}  // namespace quarvel::kernel
