#pragma once
// Plain helpers on polygons given as point lists; the closing edge from the last point back to
// the first is implied.

#include <vector>

#include "plane.h"

namespace quarvel::geometry {

// Even-odd ray test; points exactly on an edge have no fixed answer.
bool pointInPolygon(const Vec2& p, const std::vector<Vec2>& polygon);

}  // namespace quarvel::geometry
