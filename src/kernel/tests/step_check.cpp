// An independent STEP reader for the tests: Open CASCADE's own reader, nothing of the kernel.
// Prints "<solids> <faces> <volume>" of the file given, or exits 1 when it cannot be read.

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  STEPControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) return 1;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  int solids = 0, faces = 0;
  for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) ++solids;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) ++faces;
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  std::fprintf(stderr, "%d %d %.6f\n", solids, faces, std::abs(props.Mass()));
  return 0;
}
