// Hidden-line views (front, top, left) for the technical drawing.

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <algorithm>
#include <cmath>

#include "modelling/shape_blocks.h"
#include "service/operation_table.h"

namespace quarvel::kernel {
namespace {

constexpr double kPi = 3.141592653589793;

// toViewer points from the model towards the viewer and x is the drawing's horizontal axis. The
// vertical axis is not stored but derived as toViewer × x: for front, (0,-1,0) × (1,0,0) =
// (0,0,1), so model Z points up on the sheet.
struct View {
  const char* key;
  gp_Dir toViewer;
  gp_Dir x;
};
const View kViews[] = {
    {"front", gp_Dir(0, -1, 0), gp_Dir(1, 0, 0)},
    {"top", gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)},
    {"left", gp_Dir(-1, 0, 0), gp_Dir(0, -1, 0)},
};

// Appends each edge as one flat list [x0, y0, x1, y1, ...]. Z is dropped because the hidden-line
// result already lies in the view plane. Passing null for circles turns circle detection off.
void collect(const TopoDS_Shape& edges, json& polylines, json* circles) {
  // The hidden-line extractor returns a null shape when a category has no edges.
  if (edges.IsNull()) return;
  for (const auto& edge : edgeList(edges)) {
    if (BRep_Tool::Degenerated(edge)) continue;
    BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter();
    const double last = curve.LastParameter();
    // Angular deflection 0.1 rad and chordal deflection 0.01, with at least two points; the
    // sampler's points count from 1.
    GCPnts_TangentialDeflection sampler(curve, first, last, 0.1, 0.01, 2, 1e-9, 1e-7);
    if (sampler.NbPoints() < 2) continue;
    json flat = json::array();
    for (int i = 1; i <= sampler.NbPoints(); ++i) {
      const gp_Pnt p = sampler.Value(i);
      flat.push_back(p.X());
      flat.push_back(p.Y());
    }
    polylines.push_back(std::move(flat));
    // A circle's parameter is its angle, so only a span of 2π is a full circle; a half circle
    // spans π and stays just a polyline. A full circle is reported in both lists.
    if (circles && curve.GetType() == GeomAbs_Circle &&
        std::abs(std::abs(last - first) - 2 * kPi) < 1e-6) {
      const gp_Circ circle = curve.Circle();
      circles->push_back({circle.Location().X(), circle.Location().Y(), circle.Radius()});
    }
  }
}

// The box of the projected shape in the view's coordinates [x0, y0, x1, y1]: the corners of the
// exact 3D box projected. For views along the axes this is the exact box of the projection.
json viewBox(const Bnd_Box& box, const View& view) {
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const gp_Dir y = view.toViewer.Crossed(view.x);
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const double x : {x0, x1}) {
    for (const double yy : {y0, y1}) {
      for (const double z : {z0, z1}) {
        const gp_XYZ p(x, yy, z);
        // An axis may run against the model's, so minima and maxima are taken again after
        // projecting: in the left view, y from 0 to 20 becomes -20 to 0.
        const double c[2] = {p.Dot(view.x.XYZ()), p.Dot(y.XYZ())};
        for (int i = 0; i < 2; ++i) {
          lo[i] = std::min(lo[i], c[i]);
          hi[i] = std::max(hi[i], c[i]);
        }
      }
    }
  }
  return json::array({lo[0], lo[1], hi[0], hi[1]});
}

}  // namespace

void addProjectionOps(OperationTable& table) {
  table["projectViews"] = [](OpContext& c, const Args& a) {
    std::vector<TopoDS_Shape> shapes;
    for (const auto& id : a.texts(0)) shapes.push_back(c.service.shape(id));
    const auto keys = a.has(1) ? a.texts(1) : std::vector<std::string>{"front", "top", "left"};
    const TopoDS_Shape all = compound(shapes);
    // The exact box, for the overall sizes: the sampled edges rarely reach a curve's extreme
    // point, so their bounds fall short on round parts.
    Bnd_Box exact;
    addExactBox(all, exact);
    json result = json::object();
    for (const auto& key : keys) {
      const View* view = nullptr;
      for (const auto& v : kViews) {
        if (key == v.key) view = &v;
      }
      // One unknown key fails the whole request; fail throws, so view is set below.
      if (view == nullptr) a.fail(1);
      Handle(HLRBRep_Algo) algo = new HLRBRep_Algo();
      // Zero isoparametric lines: only real edges and outlines are drawn.
      algo->Add(all, 0);
      algo->Projector(HLRAlgo_Projector(gp_Ax2(gp_Pnt(0, 0, 0), view->toViewer, view->x)));
      // Update prepares the projected data that Hide needs to work out visibility, so this order
      // matters.
      algo->Update();
      algo->Hide();
      HLRBRep_HLRToShape shapesOf(algo);
      json visible = json::array();
      json hidden = json::array();
      json circles = json::array();
      // Sharp edges and silhouette outlines come in separate compounds and are merged per
      // visibility. Circles are taken from visible sharp edges only.
      collect(shapesOf.VCompound(), visible, &circles);
      collect(shapesOf.OutLineVCompound(), visible, nullptr);
      collect(shapesOf.HCompound(), hidden, nullptr);
      collect(shapesOf.OutLineHCompound(), hidden, nullptr);
      json out{{"visible", visible}, {"hidden", hidden}, {"circles", circles}};
      if (!exact.IsVoid()) out["box"] = viewBox(exact, *view);
      result[key] = std::move(out);
    }
    return result;
  };
}

}  // namespace quarvel::kernel
