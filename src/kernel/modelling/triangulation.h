#pragma once
// Triangulation of a shape's faces with Open CASCADE's incremental mesher.

#include <Standard_Transient.hxx>
#include <TopoDS_Shape.hxx>

namespace quarvel::kernel {

// Drops older triangulations (so a coarser request is honoured) and triangulates every face
// with the absolute linear and the angular deflection. The triangles are those of
// BRepMesh_IncrementalMesh with its standard parameters; `parallel` meshes faces on several
// threads with the same result. Returns the mesher's working data (its model of the faces and
// edges), which the caller may free whenever it suits it.
Handle(Standard_Transient) triangulate(const TopoDS_Shape& shape, double linearDeflection,
                                       double angularDeflection, bool parallel);

}  // namespace quarvel::kernel
