#pragma once
// What an operation that was asked for a solid may store: closed solids that enclose a volume,
// nothing beside them, and nothing the kernel's own checks find fault with. An operation that
// cannot build that refuses with its own text instead of storing a broken body.

#include <TopoDS_Shape.hxx>
#include <vector>

namespace quarvel::kernel {

// How far a result is checked beyond its topology (closed shells, an outward volume) and the
// kernel's analyzer of shapes. A sweep or pipe whose profile is wider than its path's bend folds
// the body through itself, which only the self-intersection check sees; it costs several times
// the rest (tens of milliseconds on a swept B-spline body), so it runs only where folding is
// possible and nothing cheaper notices it.
enum class FoldCheck { Skip, Run };

// Whether every solid of the shape has only closed shells. A shape without solids is not closed.
bool isClosedSolid(const TopoDS_Shape& shape);

// Throws GeometryError(refusal) unless the shape is one or more closed, valid solids, each with
// a positive volume, with no face outside a solid. A result the analyzer finds fault with still
// passes when one of the inputs it was made from fails the analyzer as well: a body imported or
// stored with such a fault would otherwise refuse every further operation.
void requireValidSolid(const TopoDS_Shape& shape, const char* refusal, FoldCheck fold,
                       const std::vector<TopoDS_Shape>& inputs = {});

}  // namespace quarvel::kernel
