#pragma once
// A planar region minus many tool faces, as the wires of what is left, at a cost that follows
// the geometry near each piece of the result rather than the whole.

#include <TopoDS_Shape.hxx>
#include <optional>
#include <vector>

#include "service/geometry_service.h"

namespace quarvel::kernel {

// The wires (segment lists as shapeWires gives them) of region minus the union of the tools,
// all faces in the xy plane. The region is cut into tiles, each tile loses the tools that meet
// it, and the wires are joined again across the tile borders, so no Boolean meets more than a
// few tools. nullopt when the pieces do not join into closed wires: the caller then takes the
// general Boolean.
std::optional<json> cutInTiles(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools,
                               std::size_t toolsPerTile = 128);

// The region minus the tools as faces: the region split along the tools' boundaries, keeping
// the pieces outside every tool. Unlike a Boolean with the tool faces, the tools are not split
// and classified against each other.
TopoDS_Shape cutBySplitting(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools);

// The same region minus tools by Booleans of the whole region, taking the tools in groups whose
// boxes do not overlap (a Boolean with overlapping tools also intersects the tools with each
// other); what cutInTiles gives when it cannot join its pieces.
TopoDS_Shape cutInGroups(const TopoDS_Shape& region, const std::vector<TopoDS_Shape>& tools);

}  // namespace quarvel::kernel
