// 2D tool paths: contours (outside, inside, on the line) with ramps and tabs,
// pockets with islands, drilling by pecks or helix, and engraving.
import type { ContourPath, ContourSegment } from '../geometry/contour';
import { chainSegments, pathEnd, pathLength, pathStart, reversePath, rotatePathStart, segmentPointAt } from '../geometry/contour';
import type { Circle2D, Curve2D } from '../geometry/curve';
import { isCurveClosed } from '../geometry/curve';
import { formatLength } from '../geometry/length';
import { countText } from '../base/german-count';
import { xyPlane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { vecDist } from '../geometry/vec';
import type { CamOperation, MachineSettings } from './cam-job';
import { is3dKind } from './cam-job';
import type { CamOffsetFn, OffsetOutcome } from './cam-offset';
import { isOffsetFailure } from './cam-offset';
import { curveToContour, nestingDepths, orderContours, orientContour, pathSlice } from './contours';
import { machinableRegion } from './machinable-region';
import { cleanupPieces } from './pocket-cleanup';
import type { ToolpathResult } from './toolpath';
import { depthLevels, ToolpathBuilder } from './toolpath';
import type { Tool } from './tools';
import { cutWidthAt } from './tools';

export interface ToolpathInput {
  op: CamOperation;
  tool: Tool | null | undefined;
  /** The operation's curves on the top-view plane, in drawing coordinates. */
  curves: Curve2D[];
  machine: MachineSettings;
  offset: CamOffsetFn;
}

export const missingCurvesMessage = 'Die Kurven dieser Bearbeitung gibt es nicht mehr – neu zuweisen.';
export const missingToolMessage = 'Werkzeug fehlt';
/** A ring of the kernel that would take the cutter closer to a wall or island than its radius. */
const strayOffsetText = 'Der Versatz des Geometriekerns verlässt den Bereich, den der Fräser erreichen darf';
export const badStepoverMessage = 'Die seitliche Zustellung muss größer als 0 sein.';
export const badAllowanceMessage = 'Das negative Aufmaß ist größer als der Fräserradius – die Bahn läge auf der anderen Seite der Kurve.';

/** Pocket rings: at most this many, requested in batches. */
const maxPocketRings = 400;
const pocketBatch = 25;

/** Z where cutting starts; 0 − x keeps a zero start at +0, never −0. */
function topZ(op: CamOperation): number {
  return 0 - op.startDepth;
}


function rampSlope(op: CamOperation): number {
  return Math.tan((Math.min(45, Math.max(1, op.rampAngle)) * Math.PI) / 180);
}

function kernelFailureText(outcome: OffsetOutcome): string {
  return isOffsetFailure(outcome) && outcome.message ? ` (${outcome.message})` : '';
}

/**
 * The tool path of one 2D operation. Rejects with "Werkzeug fehlt" without a
 * tool, with the missing-curves text without curves, and with the offset
 * service's error when a whole request fails.
 */
export async function computeToolpath(input: ToolpathInput): Promise<ToolpathResult> {
  const { op, tool, curves, machine } = input;
  if (!tool) throw new Error(missingToolMessage);
  const result: ToolpathResult = { opId: op.id, toolId: tool.id, rpm: op.rpm, moves: [], warnings: [] };
  if (is3dKind(op.kind)) {
    result.warnings.push('3D-Bearbeitungen werden getrennt berechnet.');
    return result;
  }
  if (curves.length === 0) throw new Error(missingCurvesMessage);
  const b = new ToolpathBuilder(machine.safeZ, op.feed, op.plungeFeed);
  switch (op.kind) {
    case 'contour':
      await contour(b, input, result.warnings);
      break;
    case 'pocket':
      await pocket(b, input, result.warnings);
      break;
    case 'drill':
      drill(b, op, tool, curves, result.warnings);
      break;
    case 'engrave':
      engrave(b, op, tool, curves, result.warnings);
      break;
  }
  b.retract();
  result.moves = b.moves;
  return result;
}

async function contour(b: ToolpathBuilder, { op, tool, curves, offset }: ToolpathInput, warnings: string[]): Promise<void> {
  const t = tool as Tool;
  const levels = depthLevels(op.startDepth, op.depth, op.stepdown);
  if (levels.length === 0) {
    warnings.push('Tiefe ist 0 – nichts zu fräsen.');
    return;
  }
  const tabZ = op.tabs.enabled ? -(op.depth - op.tabs.height) : null;
  let paths: ContourPath[];
  if (op.side === 'on') {
    paths = curves.map(curveToContour);
  } else {
    const closed = curves.filter((c) => isCurveClosed(c));
    const open = curves.length - closed.length;
    if (open > 0) warnings.push(`${countText(open, 'offene Kurve', 'offene Kurven')} übersprungen – außen/innen braucht geschlossene Kurven.`);
    if (op.side === 'outside') {
      // A hole selected with its part would be cut oversize by the outside offset.
      const inner = nestingDepths(closed.map(curveToContour)).filter((d) => d > 0).length;
      if (inner > 0) warnings.push(`${countText(inner, 'Kurve liegt', 'Kurven liegen')} innerhalb einer anderen – als Loch innen fräsen?`);
    }
    // A negative allowance beyond the tool radius would put the path on the other side of
    // the curve: an outside contour would cut into the part.
    if (!(t.diameter / 2 + op.allowance > 0)) throw new Error(badAllowanceMessage);
    const distance = (op.side === 'outside' ? 1 : -1) * (t.diameter / 2 + op.allowance);
    const outcomes = await Promise.all(closed.map((curve) => offset([{ curve, plane: xyPlane }], [distance], true)));
    paths = [];
    outcomes.forEach((outcome, k): void => {
      const first = outcome[0];
      if (first === undefined || isOffsetFailure(first)) {
        // A failure of the kernel is not a contour that is too small. A program
        // without this contour would leave a part uncut (or not cut free), so
        // the whole operation fails and no G-code is written.
        throw new Error(`Kontur ${k + 1}: Der Versatz ist im Geometriekern fehlgeschlagen${first ? kernelFailureText(first) : ''} – ohne diese Kontur wird kein G-Code geschrieben.`);
      }
      if (first.length === 0) {
        warnings.push(`Kontur ${k + 1}: zu klein für diesen Fräser (innen kein Platz).`);
        return;
      }
      const chained = chainSegments(first.flat());
      if (!machinableRegion([closed[k]], Math.abs(distance), op.side === 'outside').holds(chained)) {
        throw new Error(`Kontur ${k + 1}: ${strayOffsetText} – ohne diese Kontur wird kein G-Code geschrieben.`);
      }
      paths.push(...chained);
    });
  }
  const ordered = orderContours(paths.map((p) => orientContour(p, op.side === 'outside', op.climb)));
  for (const path of ordered) {
    if (path.closed) cutClosedContour(b, path, levels, op, t, op.side === 'on' ? null : tabZ);
    else cutOpenContour(b, path, levels, op);
  }
  // The tab top at or above where cutting starts: the bridges would be the whole material.
  if (op.tabs.enabled && op.side !== 'on' && tabZ !== null && tabZ >= topZ(op) - 1e-9) {
    warnings.push('Steghöhe ist größer als die Tiefe – Stege wirkungslos.');
  }
}

/** Tab intervals [start, end] along a closed path of length L. */
export function tabIntervals(L: number, op: CamOperation, tool: Tool, tabZ: number | null): [number, number][] {
  const { tabs } = op;
  if (tabZ === null || !tabs.enabled || tabs.count < 1) return [];
  const w = (tabs.width + tool.diameter) / 2;
  if (L < tabs.count * 2 * w * 1.5) return [];
  const out: [number, number][] = [];
  for (let i = 0; i < tabs.count; i++) {
    const centre = ((i + 0.5) / tabs.count) * L;
    out.push([centre - w, centre + w]);
  }
  return out;
}

/** The end of the tab interval (on the unrolled path) that holds the distance s, or null. */
function tabSpanAt(tabs: readonly [number, number][], L: number, s: number): number | null {
  for (const [t0, t1] of tabs) {
    for (const shift of [-L, 0, L]) {
      if (s > t0 + shift + 1e-9 && s < t1 + shift - 1e-9) return t1 + shift;
    }
  }
  return null;
}

/** The start of the first tab interval at or after the distance s (on the unrolled path). */
function nextTabStart(tabs: readonly [number, number][], L: number, s: number): number {
  let best = Infinity;
  for (const [t0] of tabs) {
    for (const shift of [-L, 0, L, 2 * L]) {
      if (t0 + shift >= s - 1e-9) best = Math.min(best, t0 + shift);
    }
  }
  return Math.max(s, best);
}

/** One closed path cut level by level, with ramps and tabs. */
export function cutClosedContour(
  b: ToolpathBuilder,
  path: ContourPath,
  levels: number[],
  op: CamOperation,
  tool: Tool,
  tabZ: number | null,
): void {
  const L = pathLength(path);
  const tabs = tabIntervals(L, op, tool, tabZ);
  b.travelTo(pathStart(path), topZ(op));
  let curZ = topZ(op);
  let s = 0;
  for (const Z of levels) {
    const belowTabs = tabs.length > 0 && tabZ !== null && Z < tabZ;
    if (op.plunge === 'ramp' && L > tool.diameter) {
      let d = (curZ - Z) / rampSlope(op);
      if (curZ > Z) {
        const pos = b.position;
        if (pos && pos[2] > curZ) b.plungeTo(curZ);
        if (belowTabs) {
          // The ramp must not go below the tabs' top inside a tab, wherever the tabs lie
          // ahead. A level that starts inside a tab first moves to the tab's end at the depth
          // already cut; the ramp then ends before the next tab, steeper when it must.
          const inside = tabSpanAt(tabs, L, s);
          if (inside !== null) {
            b.cut(pathSlice(path, s, inside), curZ, curZ);
            s = inside;
          }
          d = Math.min(d, nextTabStart(tabs, L, s) - s);
        }
        b.cut(pathSlice(path, s, s + d), curZ, Z, op.plungeFeed);
        if (d <= 1e-9) b.plungeTo(Z);
        s = (s + d) % L;
      }
    } else {
      b.plungeTo(Z);
    }
    curZ = Z;
    if (!belowTabs || tabZ === null) {
      b.cut(pathSlice(path, s, s + L), Z, Z);
      continue;
    }
    const crossings: [number, number][] = [];
    for (const [t0, t1] of tabs) {
      for (const shift of [0, L]) {
        const lo = Math.max(s, t0 + shift);
        const hi = Math.min(s + L, t1 + shift);
        if (hi > lo) crossings.push([lo, hi]);
      }
    }
    crossings.sort((x, y) => x[0] - y[0]);
    let at = s;
    for (const [lo, hi] of crossings) {
      b.cut(pathSlice(path, at, lo), Z, Z);
      b.plungeTo(tabZ);
      b.cut(pathSlice(path, lo, hi), tabZ, tabZ);
      b.plungeTo(Z);
      at = hi;
    }
    b.cut(pathSlice(path, at, s + L), Z, Z);
  }
  b.retract();
}

/** An open path cut back and forth, one level per direction. */
export function cutOpenContour(b: ToolpathBuilder, path: ContourPath, levels: number[], op: CamOperation): void {
  if (path.segs.length === 0) return;
  b.travelTo(pathStart(path), topZ(op));
  let p = path;
  for (const Z of levels) {
    b.plungeTo(Z);
    b.cut(p.segs, Z, Z);
    p = reversePath(p);
  }
  b.retract();
}

async function pocket(b: ToolpathBuilder, { op, tool, curves, offset }: ToolpathInput, warnings: string[]): Promise<void> {
  const t = tool as Tool;
  const closed = curves.filter((c) => isCurveClosed(c));
  if (closed.length < curves.length) warnings.push('Offene Kurven werden bei Taschen ignoriert.');
  if (closed.length === 0) return;
  // A side step of 0 repeats the first ring, a negative one grows the rings
  // outward through the wall: refuse both whatever produced the value.
  if (!(Number.isFinite(op.stepover) && op.stepover > 0)) throw new Error(badStepoverMessage);
  const e = Math.min(op.stepover, 0.95 * t.diameter);
  const profiles = closed.map((curve) => ({ curve, plane: xyPlane }));
  const clearance = t.diameter / 2 + op.allowance;
  // With a negative allowance beyond the tool radius the rings would grow outward.
  if (!(clearance > 0)) throw new Error(badAllowanceMessage);
  const region = machinableRegion(closed, clearance);
  const R = t.diameter / 2;
  // Rings further apart than the tool radius leave material between them; a ring R inside
  // each one (the clean-up level) has the pieces that take it away.
  const wide = e > R + 1e-9;
  const rings: ContourPath[][] = [];
  const cleanupLevels: ContourPath[][] = [];
  let done = false;
  const fail = (outcome: OffsetOutcome | undefined): void => {
    // Without a first ring there is nothing to cut; with some, the pocket
    // stays smaller than drawn, which is safe but must be said.
    if (rings.length === 0) {
      throw new Error(`Tasche: Der Versatz ist im Geometriekern fehlgeschlagen${outcome ? kernelFailureText(outcome) : ''} – keine Bahn berechnet.`);
    }
    warnings.push(`Tasche: Der Versatz ist im Geometriekern fehlgeschlagen${outcome ? kernelFailureText(outcome) : ''} – nach ${rings.length} Bahn(en) abgebrochen, Material bleibt stehen.`);
    done = true;
  };
  const stray = (): void => {
    if (rings.length === 0) throw new Error(`Tasche: ${strayOffsetText} – keine Bahn berechnet.`);
    warnings.push(`Tasche: ${strayOffsetText} – nach ${rings.length} Bahn(en) abgebrochen, Material bleibt stehen.`);
    done = true;
  };
  for (let k0 = 0; k0 < maxPocketRings && !done; k0 += pocketBatch) {
    const distances: number[] = [];
    for (let k = k0; k < Math.min(k0 + pocketBatch, maxPocketRings); k++) {
      distances.push(-(clearance + k * e));
      if (wide) distances.push(-(clearance + k * e + R));
    }
    const outcomes = await offset(profiles, distances, false);
    const per = wide ? 2 : 1;
    for (let i = 0; i < distances.length && !done; i += per) {
      const outcome = outcomes[i];
      if (outcome === undefined || isOffsetFailure(outcome)) {
        fail(outcome);
        break;
      }
      if (outcome.length === 0) {
        done = true;
        break;
      }
      const ring = chainSegments(outcome.flat());
      if (!region.holds(ring)) {
        stray();
        break;
      }
      rings.push(ring);
      if (!wide) continue;
      const extra = outcomes[i + 1];
      if (extra === undefined || isOffsetFailure(extra)) {
        fail(extra);
        break;
      }
      const level = chainSegments(extra.flat());
      if (!region.holds(level)) {
        stray();
        break;
      }
      cleanupLevels.push(level);
    }
  }
  if (!done && rings.length >= maxPocketRings) {
    warnings.push(`Tasche: nach ${maxPocketRings} Bahnen abgebrochen, Material bleibt stehen – seitliche Zustellung größer wählen.`);
  }
  if (rings.length === 0) {
    warnings.push('Tasche ist zu klein für diesen Fräser.');
    return;
  }
  // From the middle outward: the clean-up inside a ring, then the ring.
  const order: ContourPath[] = [];
  for (let r = rings.length - 1; r >= 0; r--) {
    const level = cleanupLevels[r];
    if (level && level.length > 0) {
      for (const piece of cleanupPieces(level, rings[r + 1] ?? [], R, e - R)) order.push(op.climb ? piece : reversePath(piece));
    }
    const depths = nestingDepths(rings[r]);
    rings[r].forEach((p, i) => order.push(orientContour(p, depths[i] % 2 === 1, op.climb)));
  }
  const levels = depthLevels(op.startDepth, op.depth, op.stepdown);
  const link = 1.5 * e + 1e-6;
  let prevLevel = topZ(op);
  for (const Z of levels) {
    let last: Vec2 | null = null;
    for (const original of order) {
      if (original.segs.length === 0) continue;
      const path: ContourPath = last && original.closed ? rotatePathStart(original, last) : original;
      const start = pathStart(path);
      const linkSeg: ContourSegment | null = last ? { type: 'line', a: last, b: start } : null;
      // A link at depth must stay where the cutter may go (a pocket need not be convex).
      if (last === null || linkSeg === null || vecDist(start, last) > link || !region.holds([{ segs: [linkSeg], closed: false }])) {
        b.travelTo(start, prevLevel);
        const L = pathLength(path);
        if (op.plunge === 'ramp' && L > t.diameter) {
          const d = (prevLevel - Z) / rampSlope(op);
          b.plungeTo(prevLevel);
          if (path.closed) {
            b.cut(pathSlice(path, 0, d), prevLevel, Z, op.plungeFeed);
            b.cut(pathSlice(path, d, d + L), Z, Z);
            last = pointAlong(path, d);
          } else {
            last = rampOpenPath(b, path, prevLevel, Z, rampSlope(op), op.plungeFeed);
          }
        } else {
          b.plungeTo(Z);
          b.cut(path.segs, Z, Z);
          last = pathEnd(path);
        }
      } else {
        b.cut([linkSeg], Z, Z);
        b.cut(path.segs, Z, Z);
        last = pathEnd(path);
      }
    }
    b.retract();
    prevLevel = Z;
  }
}

/**
 * An open path entered by a ramp: back and forth along it, descending at most the slope,
 * until the depth is reached, then the whole path once at the depth. Returns where it ends.
 */
function rampOpenPath(b: ToolpathBuilder, path: ContourPath, fromZ: number, toZ: number, slope: number, plungeFeed: number): Vec2 {
  const L = pathLength(path);
  let p = path;
  let z = fromZ;
  for (let pass = 0; z > toZ + 1e-9 && pass < 1000; pass++) {
    const next = Math.max(toZ, z - L * slope);
    b.cut(p.segs, z, next, plungeFeed);
    z = next;
    p = reversePath(p);
  }
  b.cut(p.segs, toZ, toZ);
  return pathEnd(p);
}

/** The point at a distance along a path (wrapping round a closed one). */
function pointAlong(path: ContourPath, d: number): Vec2 {
  const slice = pathSlice(path, 0, d);
  if (slice.length === 0) return pathStart(path);
  const last = slice[slice.length - 1];
  return segmentPointAt(last, 1);
}

function drill(b: ToolpathBuilder, op: CamOperation, tool: Tool, curves: Curve2D[], warnings: string[]): void {
  const circles = curves.filter((c): c is Circle2D => c.type === 'circle');
  if (circles.length < curves.length) warnings.push('Bohren nimmt nur Kreise – andere Kurven übersprungen.');
  const remaining = circles.slice();
  let current: Vec2 = [0, 0];
  const levels = depthLevels(op.startDepth, op.depth, op.stepdown);
  while (remaining.length > 0) {
    let best = 0;
    let bestDist = Infinity;
    remaining.forEach((c, i) => {
      const d = vecDist(c.center, current);
      if (d < bestDist) {
        best = i;
        bestDist = d;
      }
    });
    const [circle] = remaining.splice(best, 1);
    current = circle.center;
    const centre = circle.center;
    const u = circle.radius - tool.diameter / 2 - op.allowance;
    if (u < -0.1) {
      warnings.push(`Bohrung Ø ${formatLength(2 * circle.radius, 'mm', 2)} ist kleiner als der Fräser – übersprungen.`);
      continue;
    }
    if (u <= 0.1) {
      b.travelTo(centre, topZ(op));
      levels.forEach((Z, i) => {
        b.plungeTo(Z);
        b.push({ t: 'rapid', to: [centre[0], centre[1], topZ(op) + 1] });
        if (i < levels.length - 1) b.push({ t: 'rapid', to: [centre[0], centre[1], Z + 0.5] });
      });
      b.retract();
      continue;
    }
    const cw = !op.climb;
    const radii = helixRadii(u, tool.diameter / 2, drillSideStep(op, tool));
    radii.forEach((rho, k) => {
      const A: Vec2 = [centre[0] + rho, centre[1]];
      if (k === 0) {
        b.travelTo(A, topZ(op));
        b.plungeTo(topZ(op));
      } else {
        // Up the ring just cut, across at the start level onto the next ring inward.
        b.plungeTo(topZ(op));
        b.cut([{ type: 'line', a: [centre[0] + radii[k - 1], centre[1]], b: A }], topZ(op), topZ(op));
      }
      helixRing(b, centre, rho, op, cw);
    });
    b.push({ t: 'feed', to: [centre[0], centre[1], -op.depth], f: op.feed });
    b.retract();
  }
}

/** Side step between the helical rings of a wide hole: the operation's, at most 0.95 × the cutter. */
function drillSideStep(op: CamOperation, tool: Tool): number {
  const e = Number.isFinite(op.stepover) && op.stepover > 0 ? op.stepover : 0.4 * tool.diameter;
  return Math.min(e, 0.95 * tool.diameter);
}

/**
 * Radii of the helical rings that clear a hole whose outer ring has radius u: u itself, and
 * while a core would stay (u beyond the tool radius) rings inward at most one side step
 * apart down to half the tool radius, whose cutter covers the centre.
 */
export function helixRadii(u: number, toolRadius: number, sideStep: number): number[] {
  if (u <= toolRadius) return [u];
  const inner = toolRadius / 2;
  const n = Math.ceil((u - inner) / sideStep - 1e-9);
  const out: number[] = [];
  for (let k = 0; k <= n; k++) out.push(u - ((u - inner) * k) / n);
  return out;
}

/** A helix down one ring from the start level to the depth, then a full turn at the depth. */
function helixRing(b: ToolpathBuilder, centre: Vec2, rho: number, op: CamOperation, cw: boolean): void {
  const A: Vec2 = [centre[0] + rho, centre[1]];
  const B: Vec2 = [centre[0] - rho, centre[1]];
  const pitch = Math.min(op.stepdown, 3 * 2 * Math.PI * rho * Math.tan((Math.max(1, op.rampAngle) * Math.PI) / 180));
  let Z = topZ(op);
  while (Z > -op.depth + 1e-9 && pitch > 0) {
    const next = Math.max(-op.depth, Z - pitch);
    b.push({ t: 'arc', to: [B[0], B[1], (Z + next) / 2], f: op.plungeFeed, c: centre, cw });
    b.push({ t: 'arc', to: [A[0], A[1], next], f: op.plungeFeed, c: centre, cw });
    Z = next;
  }
  b.push({ t: 'arc', to: [B[0], B[1], -op.depth], f: op.feed, c: centre, cw });
  b.push({ t: 'arc', to: [A[0], A[1], -op.depth], f: op.feed, c: centre, cw });
}

function engrave(b: ToolpathBuilder, op: CamOperation, tool: Tool, curves: Curve2D[], warnings: string[]): void {
  if (tool.type === 'engraver' || tool.type === 'chamfer') {
    warnings.push(`Gravurbreite an der Oberfläche ca. ${formatLength(cutWidthAt(tool, op.depth), 'mm', 2)}.`);
  }
  const levels = depthLevels(op.startDepth, op.depth, op.stepdown);
  const vertical: CamOperation = { ...op, plunge: 'vertical' };
  for (const path of orderContours(curves.map(curveToContour))) {
    if (path.closed) cutClosedContour(b, path, levels, vertical, tool, null);
    else cutOpenContour(b, path, levels, op);
  }
}
