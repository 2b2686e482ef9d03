#pragma once
// 2D contours of kernel edges (the z of every point dropped): lines, arcs, and polylines for
// every other curve, as the ContourSegment records the page's geometry core chains.

#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>

#include "service/geometry_service.h"

namespace quarvel::kernel {

// Segments of one edge in its own direction: {"type":"line","a","b"} or
// {"type":"arc","a","b","c","cw"}; a full circle becomes two half arcs.
json edgeSegs(const TopoDS_Edge& edge);
// One list of segments per wire of the shape, in exploration order; empty wires dropped.
json shapeWires(const TopoDS_Shape& shape);

}  // namespace quarvel::kernel
