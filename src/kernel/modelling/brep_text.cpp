#include "brep_text.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <sstream>

#include "service/geometry_service.h"

namespace quarvel::kernel {

namespace {

// The text carries each shape's cache flags; algorithms set "checked" along the way, so the
// flags are brought to one state first.
std::string writeText(const TopoDS_Shape& shape) {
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

}  // namespace

std::string toBrepText(const TopoDS_Shape& shape) {
  // Equal shapes must give equal text, also a shape read back from the text: reading
  // normalises directions, which moves their last digits once. The text of the shape as read
  // back is stable under further round trips.
  return writeText(fromBrepText(writeText(shape)));
}

TopoDS_Shape fromBrepText(const std::string& text) {
  TopoDS_Shape shape;
  std::istringstream in(text);
  // The reader does not look at the stream's state: on a malformed number or a cut-off text it
  // kept reading a failed stream forever. A failing read ends the reading at once instead.
  in.exceptions(std::ios::failbit | std::ios::badbit);
  try {
    BRep_Builder builder;
    BRepTools::Read(shape, in, builder);
  } catch (const std::ios_base::failure&) {
    throw GeometryError("Körperdaten sind beschädigt.");
  }
  if (shape.IsNull()) throw GeometryError("Körperdaten sind beschädigt.");
  return shape;
}

}  // namespace quarvel::kernel
