// A shape's BREP text exactly as the library writes it, cache flags and all: tests that
// compare two ways of building a shape compare these texts.

#pragma once

#include <BRepTools.hxx>
#include <TopoDS_Shape.hxx>
#include <sstream>
#include <string>

namespace quarvel::kernel::testing {

inline std::string brep(const TopoDS_Shape& shape) {
  std::ostringstream out;
  BRepTools::Write(shape, out);
  return out.str();
}

}  // namespace quarvel::kernel::testing
