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
  // The native kernel merges faces and edges that lie on one surface after every Boolean;
  // the Booleans here take the same step with the same options.
  const unified = (shape) => {
    const u = make(oc, 'ShapeUpgrade_UnifySameDomain', shape, true, true, false);
    u.Build();
    return u.Shape();
  };
  const boolOp = (name, a, b) => {
    const op = make(oc, name, a, b);
    op.Build();
    return unified(op.Shape());
  };
  // The de-duplicated edge list, as the native kernel counts edges.
  const edges = (shape) => {
    const out = [];
    const byHash = new Map();
    const ex = make(oc, 'TopExp_Explorer', shape, oc.TopAbs_ShapeEnum.TopAbs_EDGE, oc.TopAbs_ShapeEnum.TopAbs_SHAPE);
    for (; ex.More(); ex.Next()) {
      const e = ex.Current();
      const hash = e.HashCode(1073741824);
      const same = byHash.get(hash) ?? [];
      if (same.some((o) => o.IsSame(e))) continue;
      same.push(e);
      byHash.set(hash, same);
      out.push(e);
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
      return unified(cut.Shape());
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
    intersection: () => boolOp('BRepAlgoAPI_Common', box(0, 0, 0, 20, 20, 10), cylinder(10, 10, -1, 3, 12)),
    filletedBox: (x, y, z, r) => {
      const b = box(0, 0, 0, x, y, z);
      const f = make(oc, 'BRepFilletAPI_MakeFillet', b, oc.ChFi3d_FilletShape.ChFi3d_Rational);
      for (const e of edges(b)) invoke(f, 'Add', r, e);
      f.Build();
      return f.Shape();
    },
    // What the page needs to show a body, as the native kernel's `mesh` gives it: triangles per
    // face with their vertices moved by the face's location, area-weighted vertex normals, and
    // the polyline of every edge.
    mesh: (shape, linear, angular) => {
      invoke(oc.BRepTools, 'Clean', shape);
      make(oc, 'BRepMesh_IncrementalMesh', shape, linear, false, angular, false);
      const positions = [];
      const indices = [];
      const ex = make(oc, 'TopExp_Explorer', shape, oc.TopAbs_ShapeEnum.TopAbs_FACE, oc.TopAbs_ShapeEnum.TopAbs_SHAPE);
      for (; ex.More(); ex.Next()) {
        const face = invoke(oc.TopoDS, 'Face', ex.Current());
        const location = make(oc, 'TopLoc_Location');
        const handle = oc.BRep_Tool.Triangulation(face, location);
        if (handle.IsNull()) continue;
        const tri = handle.get();
        const trsf = location.Transformation();
        const first = positions.length / 3;
        for (let i = 1; i <= tri.NbNodes(); i++) {
          const p = tri.Node(i).Transformed(trsf);
          positions.push(p.X(), p.Y(), p.Z());
        }
        const reversed = face.Orientation_1() === oc.TopAbs_Orientation.TopAbs_REVERSED;
        for (let i = 1; i <= tri.NbTriangles(); i++) {
          const t = tri.Triangle(i);
          const a = t.Value(1) - 1;
          const b = t.Value(2) - 1;
          const c = t.Value(3) - 1;
          if (reversed) indices.push(first + b, first + a, first + c);
          else indices.push(first + a, first + b, first + c);
        }
      }
      const normals = new Float32Array(positions.length);
      for (let i = 0; i < indices.length; i += 3) {
        const [a, b, c] = [indices[i] * 3, indices[i + 1] * 3, indices[i + 2] * 3];
        const u = [positions[b] - positions[a], positions[b + 1] - positions[a + 1], positions[b + 2] - positions[a + 2]];
        const v = [positions[c] - positions[a], positions[c + 1] - positions[a + 1], positions[c + 2] - positions[a + 2]];
        const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
        for (const corner of [a, b, c]) for (let k = 0; k < 3; k++) normals[corner + k] += n[k];
      }
      for (let i = 0; i < normals.length; i += 3) {
        const l = Math.hypot(normals[i], normals[i + 1], normals[i + 2]);
        if (l > 0) for (let k = 0; k < 3; k++) normals[i + k] /= l;
      }
      const polylines = edges(shape).map((edge) => {
        const curve = make(oc, 'BRepAdaptor_Curve', edge);
        const sampler = make(oc, 'GCPnts_TangentialDeflection', curve, curve.FirstParameter(), curve.LastParameter(), angular, linear, 2, 1e-9, 1e-7);
        const out = [];
        for (let i = 1; i <= sampler.NbPoints(); i++) {
          const p = sampler.Value(i);
          out.push(p.X(), p.Y(), p.Z());
        }
        return new Float32Array(out);
      });
      return { positions: new Float32Array(positions), normals, indices: new Uint32Array(indices), edges: polylines };
    },
    faces: (shape) => {
      let n = 0;
      const ex = make(oc, 'TopExp_Explorer', shape, oc.TopAbs_ShapeEnum.TopAbs_FACE, oc.TopAbs_ShapeEnum.TopAbs_SHAPE);
      for (; ex.More(); ex.Next()) n++;
      return n;
    },
    volume: (shape) => {
      const props = make(oc, 'GProp_GProps');
      invoke(oc.BRepGProp, 'VolumeProperties', shape, props, false, false, false);
      return Math.abs(props.Mass());
    },
  };
}

module.exports = { ops };
