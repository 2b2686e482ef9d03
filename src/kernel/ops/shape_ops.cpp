// Shape basics: releasing handles, moving and scaling copies, measuring, splitting into solids.

#include <BRepBuilderAPI_Transform.hxx>

#include "modelling/shape_blocks.h"
#include "service/operation_table.h"

namespace quarvel::kernel {

void addShapeOps(OperationTable& table) {
  table["release"] = [](OpContext& c, const Args& a) {
    c.afterReply.drop(c.service.release(a.has(0) ? a.texts(0) : std::vector<std::string>{}));
    return nothing();
  };
  table["transform"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    return json(c.service.store(transformed(shape, a.transform(1))));
  };
  table["scale"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    gp_Trsf t;
    t.SetScale(toPnt(a.vec3(1)), a.number(2));
    return json(c.service.store(transformed(shape, t)));
  };
  table["info"] = [](OpContext& c, const Args& a) {
    const TopoDS_Shape& shape = c.service.shape(a.text(0));
    return json{{"volume", volumeOf(shape)},
                {"area", areaOf(shape)},
                {"solids", subShapes(shape, TopAbs_SOLID).size()},
                {"faces", subShapes(shape, TopAbs_FACE).size()},
                {"edges", edgeList(shape).size()}};
  };
  table["splitSolids"] = [](OpContext& c, const Args& a) {
    const auto solids = subShapes(c.service.shape(a.text(0)), TopAbs_SOLID);
    json ids = json::array();
    if (solids.size() < 2) return ids;
    for (const auto& s : solids) ids.push_back(c.service.store(s));
    return ids;
  };
}

}  // namespace quarvel::kernel
