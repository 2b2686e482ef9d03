#include "brep_text.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <sstream>

#include "service/geometry_service.h"

namespace quarvel::kernel {

std::string toBrepText(const TopoDS_Shape& shape) {
  // The text carries each shape's cache flags; algorithms set "checked" along the way, so
  // the flags are brought to one state first: equal shapes must give equal text, also after
  // a round trip through the reader.
  TopTools_IndexedMapOfShape all;
  TopExp::MapShapes(shape, all);
  for (int i = 1; i <= all.Extent(); ++i) {
    TopoDS_Shape sub = all(i);
    sub.Checked(false);
    sub.Modified(true);
  }
  std::ostringstream out;
  BRepTools::Write(shape, out, false, false, TopTools_FormatVersion_VERSION_1);
  return out.str();
}

TopoDS_Shape fromBrepText(const std::string& text) {
  TopoDS_Shape shape;
  std::istringstream in(text);
  BRep_Builder builder;
  BRepTools::Read(shape, in, builder);
  if (shape.IsNull()) throw GeometryError("Körperdaten sind beschädigt.");
  return shape;
}

}  // namespace quarvel::kernel
