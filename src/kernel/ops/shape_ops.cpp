// Shape basics: releasing handles, moving and scaling copies, measuring, splitting into solids.

#include <BRepBuilderAPI_Transform.hxx>
#include <Bnd_Box.hxx>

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
  // The exact box of all the shapes, [[minX, minY, minZ], [maxX, maxY, maxZ]] (geometry, not the
  // display mesh), or null when there is nothing: what the page shows and measures bodies by.
  table["exactBox"] = [](OpContext& c, const Args& a) -> json {
    Bnd_Box box;
    for (const auto& id : a.texts(0)) addExactBox(c.service.shape(id), box);
    if (box.IsVoid()) return json();
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return json::array({json::array({x0, y0, z0}), json::array({x1, y1, z1})});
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
