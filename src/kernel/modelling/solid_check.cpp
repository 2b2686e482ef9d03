#include "modelling/solid_check.h"

#include <BRepAlgoAPI_Check.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>

#include "service/geometry_service.h"

namespace quarvel::kernel {

bool isClosedSolid(const TopoDS_Shape& shape) {
  if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_SOLID).More()) return false;
  for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
    if (!TopExp_Explorer(s.Current(), TopAbs_SHELL).More()) return false;
    for (TopExp_Explorer e(s.Current(), TopAbs_SHELL); e.More(); e.Next()) {
      if (BRepCheck_Shell(TopoDS::Shell(e.Current())).Closed() != BRepCheck_NoError) return false;
    }
  }
  return true;
}

namespace {

// The volume with its sign: an inside-out solid (an offset that went through the body) has a
// negative one. A relative error of 1 % is enough to tell a volume from none, and costs a
// fraction of a millisecond where the measuring precision costs tens.
double signedVolume(const TopoDS_Shape& solid) {
  GProp_GProps props;
  BRepGProp::VolumeProperties(solid, props, 1e-2);
  return props.Mass();
}

bool analyzerFinds(const TopoDS_Shape& shape) { return !BRepCheck_Analyzer(shape, true).IsValid(); }

}  // namespace

void requireValidSolid(const TopoDS_Shape& shape, const char* refusal, FoldCheck fold,
                       const std::vector<TopoDS_Shape>& inputs) {
  if (!isClosedSolid(shape)) throw GeometryError(refusal);
  if (TopExp_Explorer(shape, TopAbs_FACE, TopAbs_SOLID).More()) throw GeometryError(refusal);
  // A loose box (control points of curved faces) is enough for the scale of "no volume".
  Bnd_Box bounds;
  BRepBndLib::Add(shape, bounds, false);
  const double size = std::sqrt(bounds.SquareExtent());
  // Sections in one plane give a "solid" of faces lying on each other, without volume.
  const double least = std::max(1e-6, 1e-9 * size * size * size);
  for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
    if (!(signedVolume(s.Current()) > least)) throw GeometryError(refusal);
  }
  if (analyzerFinds(shape) && std::none_of(inputs.begin(), inputs.end(), analyzerFinds)) {
    throw GeometryError(refusal);
  }
  if (fold == FoldCheck::Run && !BRepAlgoAPI_Check(shape, false, true).IsValid()) {
    throw GeometryError(refusal);
  }
}

}  // namespace quarvel::kernel
