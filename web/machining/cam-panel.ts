// The side panel "Fräsen": the machining operations of the project's CAM job
// with their editor, the stock and machine settings, tool paths recomputed in
// the background with a cache and shown in the preview layer, the
// material-removal simulation and the G-code output.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { formatFieldNumber } from '../base/field-number';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { newId } from '../document/ids';
import { formatLength, type LengthUnit } from '../geometry/length';
import type { ShapeCache } from '../kernel/shape-cache';
import type { CamJob, CamOperation, ContourSide, OperationKind } from './cam-job';
import { insertOperation, is3dKind, newOperation, operationProblems, sideLabels } from './cam-job';
import type { CamLayer } from './cam-layer';
import type { CamOffsetFn } from './cam-offset';
import { editDialog as openEditor } from './cam-panel-editor';
import { durationsAddingUp, formatDuration } from './cam-panel-format';
import { gcodeSavedText, leftOutQuestion, planGcodeFiles, writeGcodeFiles } from './cam-panel-gcode';
import { curvesOf, isMachinableBody, isMachinableEntity, meshesOf, targetSerials, targetWarnings } from './cam-panel-input';
import type { FrameScheduler, SimulationPlayer } from './cam-panel-player';
import { startSimulationPlayer } from './cam-panel-player';
import { openStockDialog } from './cam-panel-stock';
import type { KernelCall } from './kernel-offset';
import { computeToolpath3D, missingBodiesMessage } from './milling-3d';
import { simulationCell, StockSimulation } from './simulation';
import { loadToolLibrary, onToolLibraryChange } from './tool-library';
import { openToolLibrary } from './tool-library-dialog';
import type { ToolpathResult } from './toolpath';
import { estimateMachiningTime } from './toolpath';
import { computeToolpath, missingCurvesMessage, missingToolMessage } from './toolpath-2d';
import type { Tool } from './tools';
import { materialLabels, suggestStepdown } from './tools';
import { countText } from '../base/german-count';

export { formatDuration } from './cam-panel-format';

/** What the CAM panel reads and writes of the open project (taken structurally, so that machining
 * does not depend on the project file): its job, its name and unit, the G-code last written. */
export interface CamProject {
  readonly data: { readonly name: string; readonly units: { readonly display: LengthUnit } };
  readonly cam: CamJob;
  gcode: ReadonlyMap<string, string>;
}

export interface CamPanelOptions {
  /** The open project; its `cam` is the job. */
  readonly doc: CamProject;
  readonly cad: DrawingDocument;
  /** Shapes of solids, for meshing 3D targets; null where the kernel is missing. */
  readonly bodyCache: ShapeCache | null;
  readonly layer: CamLayer;
  readonly unit: LengthUnit;
  /** Sets the project's dirty mark and refreshes the title. */
  markDirty(): void;
  requestRender(): void;
  /** Host of the simulation player's bar (the views' root). */
  readonly overlayHost: HTMLElement;
  /** Offsets of 2D tool paths (the kernel's camOffset). */
  readonly offset: CamOffsetFn;
  /** The kernel client's call, for meshing solids. */
  readonly kernel: KernelCall;
  /** Animation frames of the simulation player (the browser's by default). */
  readonly frames?: FrameScheduler;
}

export interface CamResult {
  readonly key: string;
  readonly path: ToolpathResult | null;
  /** Estimate; 0 without a path. */
  readonly minutes: number;
  readonly error?: string;
}

const preferredTypes: Readonly<Partial<Record<OperationKind, readonly string[]>>> = {
  engrave: ['engraver', 'chamfer'],
  finish3d: ['ballnose'],
};
const noOperationsNote = 'Noch keine. Links im Reiter „Fräsen“ eine Strategie wählen (z. B. Kontur außen) und Kurven anklicken.';

function copyOf<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

export class CamPanel {
  readonly panel: HTMLElement;
  readonly results = new Map<string, CamResult>();
  running: Promise<void> | null = null;
  again = false;
  showPaths = false;
  editing: string | null = null;
  sim: SimulationPlayer | null = null;
  private readonly unsubscribe: () => void;
  private disposed = false;

  constructor(private readonly opts: CamPanelOptions) {
    this.panel = makeElement('div', { class: 'cam-pane cam-panel' });
    this.unsubscribe = onToolLibraryChange(() => this.render());
    this.render();
  }

  get cam(): CamJob {
    return this.opts.doc.cam;
  }

  /** The job's copy of the tool, else the library's, else nothing. */
  tool(id: string): Tool | undefined {
    return this.cam.tools.find((t) => t.id === id) ?? loadToolLibrary().find((t) => t.id === id);
  }

  /** The library's current version of the tool (the job's copy when the library lacks it). */
  private freshTool(id: string): Tool | undefined {
    return loadToolLibrary().find((t) => t.id === id) ?? this.cam.tools.find((t) => t.id === id);
  }

  /** Puts a deep copy of the tool into the job, replacing the one with the same id. */
  keepTool(tool: Tool): void {
    this.cam.tools = [...this.cam.tools.filter((t) => t.id !== tool.id), copyOf(tool)];
  }

  /** After every edit: drop unused tool copies, mark the project, redraw and recompute. */
  changed(): void {
    const used = new Set(this.cam.operations.map((o) => o.toolId));
    this.cam.tools = this.cam.tools.filter((t) => used.has(t.id));
    this.opts.markDirty();
    this.render();
    void this.recompute();
  }

  private pickTool(kind: OperationKind): Tool | undefined {
    const library = loadToolLibrary();
    const ops = this.cam.operations;
    for (let i = ops.length - 1; i >= 0; i--) {
      if (ops[i].kind !== kind) continue;
      const used = library.find((t) => t.id === ops[i].toolId);
      if (used) return used;
    }
    const preferred = preferredTypes[kind] ?? ['endmill'];
    return library.find((t) => preferred.includes(t.type)) ?? library[0];
  }

  private askForTool(): Promise<Tool | null> {
    toast('Zuerst ein Werkzeug anlegen – die Werkzeugbibliothek öffnet sich.');
    return new Promise((resolve) =>
      openToolLibrary({ material: this.cam.stock.material, onPick: (t) => resolve(t), onCancel: () => resolve(null) }),
    );
  }

  /** A new operation of the kind on the targets; resolves true when the editor accepted it. */
  async addOperation(kind: OperationKind, ids: readonly string[], side?: ContourSide): Promise<boolean> {
    const tool = this.pickTool(kind) ?? (await this.askForTool());
    if (!tool) return false;
    const { stock } = this.cam;
    const op = newOperation(kind, tool, stock, newId(), this.cam.operations.length, suggestStepdown(tool, stock.material));
    op.targets = [...ids];
    if (side) op.side = side;
    if (kind === 'engrave') op.side = 'on';
    if (is3dKind(kind)) op.depth = stock.thickness;
    if (kind === 'finish3d') op.stepover = Math.max(0.1, Math.round(tool.diameter * 0.15 * 100) / 100);
    const accepted = await this.editDialog(op, true);
    if (!accepted || this.disposed) return false;
    this.cam.operations = insertOperation(this.cam.operations, op, stock.thickness);
    this.keepTool(this.freshTool(op.toolId) ?? tool);
    this.editing = op.id;
    this.changed();
    return true;
  }

  editDialog(op: CamOperation, isNew: boolean): Promise<boolean> {
    return openEditor(op, isNew, { job: this.cam, tool: (id) => this.tool(id) });
  }

  openStock(): void {
    openStockDialog(this.cam, () => this.changed());
  }

  openTools(): void {
    openToolLibrary({ material: this.cam.stock.material });
  }

  /** The operation's target objects that still exist. */
  targetsOf(op: CamOperation): (Entity | Body)[] {
    const { cad } = this.opts;
    const found = op.targets.map((id) => (is3dKind(op.kind) ? cad.body(id) : cad.entity(id)));
    return found.filter((x): x is Entity | Body => x !== undefined);
  }

  /** Changes whenever the operation, its tool, the stock, the machine or a target object changes. */
  keyOf(op: CamOperation): string {
    return JSON.stringify([op, this.tool(op.toolId) ?? null, this.cam.stock, this.cam.machine, targetSerials(op, this.opts.cad)]);
  }

  /** The cached result while its key holds, else a new computation (errors become the result's text). */
  async compute(op: CamOperation): Promise<CamResult> {
    const key = this.keyOf(op);
    const cached = this.results.get(op.id);
    if (cached && cached.key === key) return cached;
    const { cad, bodyCache, kernel, offset } = this.opts;
    const { stock, machine } = this.cam;
    let result: CamResult;
    try {
      const tool = this.tool(op.toolId);
      if (!tool) throw new Error(missingToolMessage);
      let path: ToolpathResult;
      if (is3dKind(op.kind)) {
        const meshes = await meshesOf(op, cad, bodyCache, kernel);
        if (meshes.length === 0) throw new Error(missingBodiesMessage);
        path = computeToolpath3D({ op, tool, meshes, stock, machine });
      } else {
        const input = curvesOf(op, cad);
        if (input.curves.length === 0) throw new Error(missingCurvesMessage);
        path = await computeToolpath({ op, tool, curves: input.curves, machine, offset });
        path = { ...path, warnings: [...path.warnings, ...targetWarnings(input)] };
      }
      result = { key, path, minutes: estimateMachiningTime(path.moves, machine.rapidFeed).minutes };
    } catch (error) {
      result = { key, path: null, minutes: 0, error: errorText(error) };
    }
    this.results.set(op.id, result);
    return result;
  }

  /** One recomputation at a time; requests meanwhile coalesce into one further pass. */
  recompute(): Promise<void> {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    const run = (async () => {
      await Promise.resolve();
      this.render();
      do {
        this.again = false;
        for (const op of this.cam.operations.filter((o) => o.enabled)) {
          if (this.disposed) return;
          await this.compute(op);
        }
      } while (this.again);
      const ids = new Set(this.cam.operations.map((o) => o.id));
      for (const id of [...this.results.keys()]) if (!ids.has(id)) this.results.delete(id);
    })();
    this.running = run.finally(() => {
      this.running = null;
      if (this.disposed) return;
      this.showAll();
      this.render();
    });
    return this.running;
  }

  /** Hands the layer the enabled operations' paths while paths are shown. */
  showAll(): void {
    const paths = this.showPaths
      ? this.cam.operations
          .filter((o) => o.enabled)
          .map((o) => ({ op: o, path: this.results.get(o.id)?.path }))
          .filter((x): x is { op: CamOperation; path: ToolpathResult } => !!x.path)
          .map(({ op, path }) => ({ moves: path.moves, color: op.color, strong: op.id === this.editing }))
      : [];
    this.opts.layer.setPaths(paths, this.cam.stock.thickness);
    this.opts.requestRender();
  }

  setVisible(visible: boolean): void {
    this.showPaths = visible;
    if (visible) void this.recompute();
    else this.showAll();
  }

  /** The time text of every operation and of the enabled ones' sum; the enabled rows add up to the sum. */
  private durations(): { rows: string[]; total: string } {
    const ops = this.cam.operations;
    const minutesOf = (o: CamOperation) => this.results.get(o.id)?.minutes ?? 0;
    const counted = durationsAddingUp(ops.map((o) => (o.enabled ? minutesOf(o) : 0)));
    const rows = ops.map((o, i) => (o.enabled ? counted.rows[i] : minutesOf(o) > 0 ? formatDuration(minutesOf(o)) : ''));
    return { rows, total: counted.total };
  }

  render(): void {
    const { unit } = this.opts;
    const { stock, operations } = this.cam;
    const button = (label: string, onClick: () => void, cls = 'btn btn-secondary btn-sm', disabled = false) =>
      makeElement('button', { type: 'button', class: cls, disabled, onClick: () => onClick() }, label);
    const fact = (label: string, value: string) => makeElement('div', { class: 'cam-fact' }, makeElement('span', { class: 'muted' }, label), ' ', value);
    const stockBlock = makeElement(
      'div',
      { class: 'cam-stock' },
      fact('Material', `${materialLabels[stock.material]}, ${formatLength(stock.thickness, unit)}`),
      fact('Nullpunkt', `vorne links, Z0 ${stock.zZero === 'bottom' ? 'unten' : 'oben'}`),
      button('Werkstück …', () => this.openStock()),
      button('Werkzeuge …', () => this.openTools()),
    );
    const times = this.durations();
    const rows = operations.map((op, index) => this.operationRow(op, index, times.rows[index]));
    const running = this.running !== null;
    this.panel.replaceChildren(
      stockBlock,
      makeElement('h3', { class: 'form-title' }, 'Bearbeitungen'),
      ...(rows.length > 0 ? rows : [makeElement('p', { class: 'muted cam-empty' }, noOperationsNote)]),
      // The total and the actions stay at the foot of the panel however many operations scroll above.
      makeElement(
        'div',
        { class: 'cam-foot' },
        makeElement('div', { class: 'cam-total' }, 'Fräszeit gesamt ', makeElement('b', {}, running ? 'rechnet …' : times.total)),
        makeElement(
          'div',
          { class: 'cam-actions' },
          button('Simulation', () => void this.simulate(), 'btn btn-secondary', operations.length === 0),
          button('G-Code', () => void this.exportGcode(), 'btn btn-primary', operations.length === 0),
        ),
      ),
    );
  }

  private operationRow(op: CamOperation, index: number, time: string): HTMLElement {
    const { unit } = this.opts;
    const tool = this.tool(op.toolId);
    const result = this.results.get(op.id);
    let small = '';
    if (op.kind === 'contour') small += `${sideLabels[op.side]} · `;
    if (!is3dKind(op.kind)) small += `${formatLength(op.depth, unit)} tief · `;
    small += tool ? `T${tool.number} Ø ${formatFieldNumber(tool.diameter, 2)}` : 'Werkzeug fehlt';
    if (time) small += ` · ${time}`;
    const problems = operationProblems(op, tool);
    const note = result?.error ?? (problems.length > 0 ? problems.join(' · ') : (result?.path?.warnings ?? []).join(' · '));
    const toggle = makeElement('input', { type: 'checkbox', title: 'An/aus', checked: op.enabled });
    toggle.checked = op.enabled;
    toggle.addEventListener('change', () => {
      op.enabled = toggle.checked;
      this.changed();
    });
    const iconButton = (icon: string | null, text: string, title: string, onClick: () => void) =>
      makeElement(
        'button',
        { type: 'button', class: 'icon-btn', title, 'aria-label': title, onClick: () => onClick() },
        icon ? makeIcon(icon, 16) : text,
      );
    const cls = ['cam-op', op.enabled ? '' : 'off', op.id === this.editing ? 'on' : ''].filter(Boolean).join(' ');
    return makeElement(
      'div',
      { class: cls, 'data-op': op.id },
      toggle,
      makeElement('span', {
        class: 'cam-swatch',
        style: `background: ${op.color}`,
      }),
      makeElement(
        'button',
        { type: 'button', class: 'cam-op-main', title: 'Bearbeiten', onClick: () => void this.openOperation(op) },
        makeElement('b', {}, op.name),
        makeElement('small', { class: 'muted' }, small),
        note !== ''
          ? makeElement('small', { class: result?.error || problems.length > 0 ? 'cam-problem field-error' : 'cam-warning field-hint' }, note)
          : null,
      ),
      iconButton(null, '▲', 'nach oben', () => this.move(index, -1)),
      iconButton(null, '▼', 'nach unten', () => this.move(index, 1)),
      iconButton('pipette', '', 'Gewählte Objekte zuweisen', () => this.reassign(op)),
      iconButton('trash', '', 'Löschen', () => this.remove(op)),
    );
  }

  private async openOperation(op: CamOperation): Promise<void> {
    this.editing = op.id;
    this.showAll();
    this.render();
    const accepted = await this.editDialog(op, false);
    if (this.disposed) return;
    if (accepted) {
      const tool = this.freshTool(op.toolId);
      if (tool) this.keepTool(tool);
      this.changed();
    } else {
      this.render();
    }
  }

  private move(index: number, delta: number): void {
    const ops = this.cam.operations;
    const other = index + delta;
    if (other < 0 || other >= ops.length) return;
    const next = ops.slice();
    [next[index], next[other]] = [next[other], next[index]];
    this.cam.operations = next;
    this.changed();
  }

  private remove(op: CamOperation): void {
    this.cam.operations = this.cam.operations.filter((o) => o !== op);
    this.results.delete(op.id);
    if (this.editing === op.id) this.editing = null;
    this.changed();
  }

  /** Makes the current selection the operation's targets. */
  reassign(op: CamOperation): void {
    const { cad } = this.opts;
    const threeD = is3dKind(op.kind);
    const ids = threeD
      ? cad.selectedBodies().filter(isMachinableBody).map((b) => b.id)
      : cad.selectedEntities().filter(isMachinableEntity).map((e) => e.id);
    if (ids.length === 0) {
      toast(threeD ? 'Erst Körper wählen, dann zuweisen.' : 'Erst Kurven wählen, dann zuweisen.', 'error');
      return;
    }
    op.targets = ids;
    toast(threeD ? `${ids.length} Körper zugewiesen` : `${countText(ids.length, 'Kurve', 'Kurven')} zugewiesen`);
    this.changed();
  }

  /** Recomputes and replays the enabled operations' paths on the stock. */
  async simulate(): Promise<void> {
    this.stopSimulation();
    await this.recompute();
    if (this.disposed) return;
    const items = this.cam.operations
      .filter((o) => o.enabled)
      .map((op) => ({ op, result: this.results.get(op.id), tool: this.tool(op.toolId) }))
      .filter((x): x is { op: CamOperation; result: CamResult & { path: ToolpathResult }; tool: Tool } => !!x.result?.path && !!x.tool);
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    for (const { result } of items) {
      for (const m of result.path.moves) {
        if (m.t === 'rapid') continue;
        x0 = Math.min(x0, m.to[0]);
        y0 = Math.min(y0, m.to[1]);
        x1 = Math.max(x1, m.to[0]);
        y1 = Math.max(y1, m.to[1]);
      }
    }
    if (items.length === 0 || !Number.isFinite(x0)) {
      toast('Keine Fräsbahnen zum Simulieren.', 'error');
      return;
    }
    const radii = items.map((i) => i.tool.diameter / 2);
    const grow = Math.max(...radii) + 5;
    const cell = simulationCell(items.map((i) => ({ tool: i.tool, depth: i.op.depth })));
    const thickness = this.cam.stock.thickness;
    const steps = StockSimulation.stepsOf(items.map((i) => ({ moves: i.result.path.moves, tool: i.tool })));
    const sim = new StockSimulation(steps, { x0: x0 - grow, y0: y0 - grow, x1: x1 + grow, y1: y1 + grow }, -thickness, cell);
    const player = startSimulationPlayer({
      sim,
      layer: this.opts.layer,
      overlayHost: this.opts.overlayHost,
      top: thickness,
      minutes: items.reduce((sum, i) => sum + i.result.minutes, 0),
      frames: this.opts.frames,
      onClose: () => {
        if (this.sim === player) this.sim = null;
        this.opts.requestRender();
      },
    });
    this.sim = player;
  }

  stopSimulation(): void {
    this.sim?.stop();
    this.sim = null;
  }

  /** Writes one G-code file per tool (or one in all) after checking every enabled operation. */
  async exportGcode(): Promise<void> {
    await this.recompute();
    if (this.disposed) return;
    const project = this.opts.doc;
    const plan = planGcodeFiles(
      this.cam,
      project.data.name,
      (id) => this.tool(id),
      (op) => this.results.get(op.id),
      undefined,
      (op) => {
        if (is3dKind(op.kind)) return { missing: 0, offPlane: 0 };
        const { missing, offPlane } = curvesOf(op, this.opts.cad);
        return { missing, offPlane };
      },
    );
    if ('refusal' in plan) {
      toast(plan.refusal, 'error');
      return;
    }
    if (plan.leftOut.length > 0) {
      const write = await choiceDialog({
        title: 'G-Code speichern',
        text: leftOutQuestion(plan.leftOut),
        buttons: [
          { value: false, label: 'Abbrechen' },
          { value: true, label: 'Trotzdem schreiben', kind: 'primary' },
        ],
        cancelValue: false,
      });
      if (!write || this.disposed) return;
    }
    try {
      const written = await writeGcodeFiles(plan.files);
      if (!written) return;
    } catch (error) {
      toast(errorText(error), 'error');
      return;
    }
    project.gcode = new Map(plan.files.map((f) => [f.name, f.text]));
    this.opts.markDirty();
    toast(gcodeSavedText(plan.files, plan.leftOut));
  }

  dispose(): void {
    this.stopSimulation();
    this.unsubscribe();
    this.disposed = true;
  }
}
