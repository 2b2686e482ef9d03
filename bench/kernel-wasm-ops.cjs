// The benchmark's operations written against Open CASCADE compiled to WebAssembly
// (opencascade.js 1.1.1), shaped like the native kernel's operations of the same name.
'use strict';

// Overloaded constructors and methods carry a number suffix in these bindings; the first
// overload that accepts the arguments is used.
function make(oc, name, ...args) {
  const tried = [];
  for (const n of [name, ...Array.from({ length: 40 }, (_, i) => `${name}_${i + 1}`)]) {
    if (typeof oc[n] !== 'function') continue;
    try {
      return new oc[n](...args);
    } catch (e) {
      tried.push(n);
    }
  }
  throw new Error(`no overload of ${name} takes these arguments (${tried.join(', ')})`);
}

function invoke(target, name, ...args) {
  for (const n of [name, ...Array.from({ length: 12 }, (_, i) => `${name}_${i + 1}`)]) {
    if (typeof target[n] !== 'function') continue;
    try {
      return target[n](...args);
    } catch (e) {
      /* next overload */
    }
  }
  throw new Error(`no overload of ${name} takes these arguments`);
}

function ops(oc) {
  const pnt = (x, y, z) => make(oc, 'gp_Pnt', x, y, z);
  const dir = (x, y, z) => make(oc, 'gp_Dir', x, y, z);
  const vec = (x, y, z) => make(oc, 'gp_Vec', x, y, z);
  const ax2 = (p, n) => make(oc, 'gp_Ax2', p, n);
  const circleEdge = (cx, cy, z, r) =>
    make(oc, 'BRepBuilderAPI_MakeEdge', make(oc, 'gp_Circ', ax2(pnt(cx, cy, z), dir(0, 0, 1)), r)).Edge();
  const wireOf = (...edges) => {
    const w = make(oc, 'BRepBuilderAPI_MakeWire');
    for (const e of edges) invoke(w, 'Add', e);
    return w.Wire();
  };
  const circleWire = (cx, cy, z, r) => wireOf(circleEdge(cx, cy, z, r));
  const rectWire = (x0, y0, x1, y1) => {
    const p = make(oc, 'BRepBuilderAPI_MakePolygon', pnt(x0, y0, 0), pnt(x1, y0, 0), pnt(x1, y1, 0), pnt(x0, y1, 0), true);
    return p.Wire();
  };
  const box = (x0, y0, z0, x1, y1, z1) => make(oc, 'BRepPrimAPI_MakeBox', pnt(x0, y0, z0), pnt(x1, y1, z1)).Shape();
  const cylinder = (x, y, z, r, h) => make(oc, 'BRepPrimAPI_MakeCylinder', ax2(pnt(x, y, z), dir(0, 0, 1)), r, h).Shape();
  const boolOp = (name, a, b) => {
    const op = make(oc, name, a, b);
    op.Build();
    return op.Shape();
  };
  // The de-duplicated edge list, as the native kernel counts edges.
  const edges = (shape) => {
    const out = [];
    const ex = make(oc, 'TopExp_Explorer', shape, oc.TopAbs_ShapeEnum.TopAbs_EDGE, oc.TopAbs_ShapeEnum.TopAbs_SHAPE);
    for (; ex.More(); ex.Next()) {
      const e = ex.Current();
      if (!out.some((o) => o.IsSame(e))) out.push(e);
    }
    return out.map((e) => invoke(oc.TopoDS, 'Edge', e));
  };
  const topFace = (shape) => {
    const ex = make(oc, 'TopExp_Explorer', shape, oc.TopAbs_ShapeEnum.TopAbs_FACE, oc.TopAbs_ShapeEnum.TopAbs_SHAPE);
    let face = null;
    let i = 0;
    for (; ex.More(); ex.Next(), i++) if (i === 5) face = ex.Current();
    return face;
  };
  return {
    box: () => box(0, 0, 0, 10, 10, 10),
    cylinder: () => cylinder(0, 0, 0, 5, 20),
    extrudeHoles: () => {
      const f = make(oc, 'BRepBuilderAPI_MakeFace', rectWire(0, 0, 60, 40), true);
      invoke(f, 'Add', invoke(oc.TopoDS, 'Wire', circleWire(15, 20, 0, 5).Reversed()));
      invoke(f, 'Add', invoke(oc.TopoDS, 'Wire', circleWire(45, 20, 0, 5).Reversed()));
      return make(oc, 'BRepPrimAPI_MakePrism', f.Face(), vec(0, 0, 10), false, true).Shape();
    },
    revolve: () => {
      const f = make(oc, 'BRepBuilderAPI_MakeFace', rectWire(5, 0, 10, 10), true).Face();
      return make(oc, 'BRepPrimAPI_MakeRevol', f, make(oc, 'gp_Ax1', pnt(0, 0, 0), dir(0, 1, 0)), 2 * Math.PI, false).Shape();
    },
    loft: () => {
      const t = make(oc, 'BRepOffsetAPI_ThruSections', true, false, 1e-6);
      t.CheckCompatibility(true);
      t.AddWire(circleWire(0, 0, 0, 5));
      t.AddWire(circleWire(0, 0, 10, 5));
      t.Build();
      return t.Shape();
    },
    sweep: () => {
      const path = wireOf(make(oc, 'BRepBuilderAPI_MakeEdge', pnt(0, 0, 0), pnt(0, 0, 20)).Edge());
      const s = make(oc, 'BRepOffsetAPI_MakePipeShell', path);
      invoke(s, 'SetMode', false);
      const profile = wireOf(make(oc, 'BRepBuilderAPI_MakeEdge', make(oc, 'gp_Circ', ax2(pnt(0, 0, 0), dir(0, 0, 1)), 1)).Edge());
      invoke(s, 'Add', profile, false, false);
      s.Build();
      s.MakeSolid();
      return s.Shape();
    },
    union: () => boolOp('BRepAlgoAPI_Fuse', box(0, 0, 0, 20, 20, 10), cylinder(10, 10, -1, 3, 12)),
    difference: () => boolOp('BRepAlgoAPI_Cut', box(0, 0, 0, 20, 20, 10), cylinder(10, 10, -1, 3, 12)),
    // One cut with all hundred tools, as the native kernel does it.
    plate100: () => {
      const args = make(oc, 'TopTools_ListOfShape');
      invoke(args, 'Append', box(0, 0, 0, 200, 200, 10));
      const tools = make(oc, 'TopTools_ListOfShape');
      for (let i = 0; i < 10; i++) {
        for (let j = 0; j < 10; j++) invoke(tools, 'Append', cylinder(10 + 20 * i, 10 + 20 * j, -1, 3, 12));
      }
      const cut = make(oc, 'BRepAlgoAPI_Cut');
      cut.SetArguments(args);
      cut.SetTools(tools);
      cut.Build();
      return cut.Shape();
    },
    fillet12: () => {
      const b = box(0, 0, 0, 20, 20, 10);
      const f = make(oc, 'BRepFilletAPI_MakeFillet', b, oc.ChFi3d_FilletShape.ChFi3d_Rational);
      for (const e of edges(b)) invoke(f, 'Add', 2, e);
      f.Build();
      return f.Shape();
    },
    chamfer12: () => {
      const b = box(0, 0, 0, 20, 20, 10);
      const c = make(oc, 'BRepFilletAPI_MakeChamfer', b);
      for (const e of edges(b)) invoke(c, 'Add', 1, e);
      c.Build();
      return c.Shape();
    },
    shell: () => {
      const b = box(0, 0, 0, 20, 20, 10);
      const faces = make(oc, 'TopTools_ListOfShape');
      invoke(faces, 'Append', topFace(b));
      const t = make(oc, 'BRepOffsetAPI_MakeThickSolid');
      t.MakeThickSolidByJoin(b, faces, -1, 0.001, oc.BRepOffset_Mode.BRepOffset_Skin, false, false,
        oc.GeomAbs_JoinType.GeomAbs_Intersection, false);
      t.Build();
      return t.Shape();
    },
    volume: (shape) => {
      const props = make(oc, 'GProp_GProps');
      invoke(oc.BRepGProp, 'VolumeProperties', shape, props, false, false, false);
      return Math.abs(props.Mass());
    },
  };
}

module.exports = { ops };
