#pragma once
// Profiles (a curve on a sketch plane) as kernel edges, wires and planar faces with holes.

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <vector>

#include "service/arguments.h"

namespace quarvel::kernel {

// The plane frame at the mapped centre, normal as main direction, x = U·cos + V·sin.
gp_Ax2 ax2(const geometry::Plane& plane, const geometry::Vec2& center, double angle = 0);
geometry::Vec3 mapPoint(const geometry::PlaneFrame& basis, const geometry::Vec2& p);

std::vector<TopoDS_Edge> segmentEdges(const geometry::Curve2D& segment,
                                      const geometry::Plane& plane);
TopoDS_Edge nurbsEdge(const geometry::Nurbs2D& curve, const geometry::Plane& plane);
// "Die Kurve lässt sich nicht als zusammenhängender Draht darstellen." when not connected.
TopoDS_Wire wire(const Profile& profile);
bool isClosedProfile(const Profile& profile);

std::vector<std::vector<Profile>> groupProfilesByPlane(const std::vector<Profile>& profiles);

struct Nesting {
  std::size_t outer;
  std::vector<std::size_t> holes;
};
std::vector<Nesting> nestOutlines(const std::vector<Profile>& profiles);
// Planar faces with holes of one plane group.
std::vector<TopoDS_Face> planarFaces(const std::vector<Profile>& profiles);

// Faces of the closed profiles (grouped by plane, in group order), then one wire per open
// profile (in input order): the base shapes of extrusions and revolutions.
std::vector<TopoDS_Shape> baseShapes(const std::vector<Profile>& profiles);

}  // namespace quarvel::kernel
