#include "step_text.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_CheckIterator.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TopExp_Explorer.hxx>
#include <XSControl_WorkSession.hxx>
#include <cstdio>
#include <sstream>

#include "service/geometry_service.h"
#include "step_scan.h"

namespace quarvel::kernel {

std::string toStepText(const std::vector<TopoDS_Shape>& shapes) {
  STEPControl_Writer writer;
  for (const auto& shape : shapes) {
    // Without the work session's graph of the whole model, which the writer would otherwise
    // rebuild after every shape: writing needs only the model, and n shapes then cost n
    // transfers instead of n graphs of a growing model.
    if (writer.Transfer(shape, STEPControl_AsIs, false) != IFSelect_RetDone) {
      throw GeometryError("Die Geometrie-Operation ist fehlgeschlagen.");
    }
  }
  const Handle(StepData_StepModel) model = writer.Model();
  const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(model->Protocol());
  StepData_StepWriter stepWriter(model);
  stepWriter.SendModel(protocol);
  std::ostringstream out;
  if (!stepWriter.Print(out)) throw GeometryError("Die Geometrie-Operation ist fehlgeschlagen.");
  return out.str();
}

std::vector<TopoDS_Shape> fromStepText(const std::string& text) {
  // Refused before the reader sees it: what would overflow the reader's stack or keep the
  // kernel busy for minutes, while every other request waits behind it.
  const StepScan scan = scanStepText(text);
  if (!scan.refusal.empty()) {
    std::fprintf(stderr, "quarvel-kernel: STEP refused (%s)\n", scan.refusal.c_str());
    throw GeometryError("Die STEP-Datei ist nicht lesbar.");
  }
  STEPControl_Reader reader;
  std::istringstream in(text);
  if (reader.ReadStream("import.step", in) != IFSelect_RetDone) {
    throw GeometryError("Die STEP-Datei ist nicht lesbar.");
  }
  // An entity the reader could not fill (a reference of the wrong kind, a missing value) keeps
  // empty fields that the transfer follows without a check, into a null access.
  if (!reader.WS()->ModelCheckList(false).IsEmpty(true)) {
    std::fprintf(stderr, "quarvel-kernel: STEP refused (entities the reader could not read)\n");
    throw GeometryError("Die STEP-Datei ist nicht lesbar.");
  }
  reader.TransferRoots();
  std::vector<TopoDS_Shape> shapes;
  for (int i = 1; i <= reader.NbShapes(); ++i) {
    const TopoDS_Shape shape = reader.Shape(i);
    if (shape.IsNull()) continue;
    if (TopExp_Explorer(shape, TopAbs_FACE).More()) shapes.push_back(shape);
  }
  if (shapes.empty()) throw GeometryError("Die STEP-Datei enthält keine Körper oder Flächen.");
  return shapes;
}

}  // namespace quarvel::kernel
