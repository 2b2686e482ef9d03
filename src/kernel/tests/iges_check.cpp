// An independent IGES reader for the tests: Open CASCADE's own reader, nothing of the kernel.
// Reads the file given and judges every face it finds: Open CASCADE's shape analyzer, and every
// curve of the face's boundary in the face's parameter space sampled to lie inside its
// surface's parameter range (give or take the writer's fitting tolerance); and the volume the
// faces enclose as they are oriented. Prints, for each face at fault, a line "face <i> <what>",
// then "faces <n> invalid <n> outside <n>" and "volume <v>"; exits 1 when the file cannot be read.

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <algorithm>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  IGESControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) return 1;
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  int faces = 0, invalid = 0, outside = 0;
  for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next(), ++faces) {
    const TopoDS_Face face = TopoDS::Face(f.Current());
    if (!BRepCheck_Analyzer(face, true).IsValid()) {
      ++invalid;
      std::printf("face %d invalid\n", faces);
    }
    double u0, u1, v0, v1;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    surface->Bounds(u0, u1, v0, v1);
    // The writer fits curves and surfaces to 0.001 mm: a boundary may stray that far, measured
    // in space along the surface's parameter directions.
    const auto strays = [&](const gp_Pnt2d& p) {
      const double u = std::clamp(p.X(), u0, u1), v = std::clamp(p.Y(), v0, v1);
      gp_Pnt at;
      gp_Vec du, dv;
      surface->D1(u, v, at, du, dv);
      return std::abs(p.X() - u) * du.Magnitude() + std::abs(p.Y() - v) * dv.Magnitude() > 0.001;
    };
    bool out = false;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More() && !out; e.Next()) {
      double first, last;
      const Handle(Geom2d_Curve) pcurve =
          BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, first, last);
      if (pcurve.IsNull()) {
        out = true;
        std::printf("face %d edge without curve on the surface\n", faces);
        break;
      }
      for (int i = 0; i <= 32; ++i) {
        const gp_Pnt2d p = pcurve->Value(first + (last - first) * i / 32);
        if (strays(p)) {
          out = true;
          std::printf("face %d curve at (%g, %g) outside u %g..%g v %g..%g\n", faces, p.X(), p.Y(),
                      u0, u1, v0, v1);
          break;
        }
      }
    }
    if (out) ++outside;
  }
  // The volume the faces enclose as they are oriented: a face whose normal points into the body
  // counts its part with the wrong sign.
  GProp_GProps props;
  BRepGProp::VolumeProperties(shape, props);
  std::printf("faces %d invalid %d outside %d\nvolume %.6f\n", faces, invalid, outside,
              props.Mass());
  return 0;
}
