#pragma once
// BREP text of shapes: one fixed format version, no triangulation, so that equal shapes give
// equal text (the page's shape cache keys on it).

#include <TopoDS_Shape.hxx>
#include <string>

namespace quarvel::kernel {

std::string toBrepText(const TopoDS_Shape& shape);
// "Körperdaten sind beschädigt." when the text gives no shape.
TopoDS_Shape fromBrepText(const std::string& text);

}  // namespace quarvel::kernel
