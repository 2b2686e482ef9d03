/*
 * Counts edge crossings of a ray towards +x; an odd count means inside.
 */
#include "polygon.h"

#include <cstddef>

namespace quarvel::geometry {

bool pointInPolygon(const Vec2& p, const std::vector<Vec2>& polygon) {
  bool in = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2& a = polygon[i];
    const Vec2& b = polygon[j];
    // Horizontal edges fail the first test, so the division never meets zero.
    if ((a[1] > p[1]) != (b[1] > p[1]) &&
        p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]) {
      in = !in;
    }
  }
  return in;
}

}  // namespace quarvel::geometry
