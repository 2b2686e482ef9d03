#pragma once
// STEP text in memory: writing shapes, reading shapes back.

#include <TopoDS_Shape.hxx>
#include <string>
#include <vector>

namespace quarvel::kernel {

std::string toStepText(const std::vector<TopoDS_Shape>& shapes);
// The shapes that hold faces, in the reader's order. "Die STEP-Datei ist nicht lesbar." when
// the text is not STEP, "Die STEP-Datei enthält keine Körper oder Flächen." when none holds a
// face (points and curves alone make no body).
std::vector<TopoDS_Shape> fromStepText(const std::string& text);

}  // namespace quarvel::kernel
