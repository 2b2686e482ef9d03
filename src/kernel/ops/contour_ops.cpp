// 2D contours for editing commands and CAM: face outlines, sections, planar offsets.

#include <BRepAlgoAPI_Section.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <OSD_Signal.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pln.hxx>

#include "modelling/contours.h"
#include "modelling/profile_shapes.h"
#include "modelling/shape_blocks.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

json faceOutline(OpContext& c, const Args& a) {
  const TopoDS_Face face = faceAt(c.service.shape(a.text(0)), static_cast<int>(a.number(1)));
  const TopoDS_Shape moved = transformed(face, trsfOf(a.transform(2)).Inverted());
  json segments = json::array();
  for (auto& wire : shapeWires(moved)) {
    for (auto& s : wire) segments.push_back(std::move(s));
  }
  return segments;
}

json section(OpContext& c, const Args& a) {
  const gp_Trsf inverse = trsfOf(a.transform(1)).Inverted();
  json segments = json::array();
  for (const auto& id : a.texts(0)) {
    const TopoDS_Shape moved = transformed(c.service.shape(id), inverse);
    BRepAlgoAPI_Section cut(moved, gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), false);
    cut.Approximation(true);
    cut.Build();
    if (!cut.IsDone()) throw GeometryError("Schnittkurven ließen sich nicht berechnen.");
    for (const auto& edge : edgeList(cut.Shape())) {
      for (auto& s : edgeSegs(edge)) segments.push_back(std::move(s));
    }
  }
  return segments;
}

json camOffset(OpContext&, const Args& a) {
  auto profiles = a.profiles(0);
  const auto offsets = a.numbers(1);
  const bool separate = a.boolean(2, false);
  for (auto& p : profiles) p.plane = geometry::Plane{};  // the xy plane at 0, whatever it was
  std::vector<TopoDS_Face> faces;
  if (separate) {
    for (const auto& p : profiles) {
      for (const auto& f : planarFaces({p})) faces.push_back(f);
    }
  } else {
    faces = planarFaces(profiles);
  }
  json result = json::array();
  for (double offset : offsets) {
    json wires = json::array();
    for (const auto& face : faces) {
      json faceWires = json::array();
      if (std::abs(offset) < 1e-9) {
        faceWires = shapeWires(face);
      } else {
        try {
          BRepOffsetAPI_MakeOffset make(face, GeomAbs_Arc, false);
          make.Perform(offset, 0);
          if (make.IsDone()) faceWires = shapeWires(make.Shape());
        } catch (const OSD_Signal&) {
          throw;  // a signal is no geometric failure: the process must end after replying
        } catch (const Standard_Failure&) {
          // An offset that the kernel cannot build contributes nothing for this face.
        }
      }
      for (auto& w : faceWires) wires.push_back(std::move(w));
    }
    result.push_back(std::move(wires));
  }
  return result;
}

}  // namespace

void addContourOps(OperationTable& table) {
  table["faceOutline"] = faceOutline;
  table["section"] = section;
  table["camOffset"] = camOffset;
}

}  // namespace quarvel::kernel
