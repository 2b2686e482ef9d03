// The tool library dialog: the machine-wide tool list, an editor for the
// selected tool with its cutting values per material, its side view, copy and
// delete, and import and export of tool-list files. Every edit is stored at
// once; there is no separate save.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { formatFieldNumber } from '../base/field-number';
import { readChosenFile, writeChosenFile } from '../base/file-access';
import { formSection, numberField, segmentedField, selectField, textField } from '../base/form-fields';
import { makeIcon } from '../base/icons';
import { openModal } from '../base/modal';
import { toast } from '../base/toast';
import { newId } from '../document/ids';
import { loadToolLibrary, nextToolNumber, putTool, removeTool, saveToolLibrary } from './tool-library';
import { drawToolSideView } from './tool-library-dialog-drawing';
import { readToolList, toolListFileName, writeToolList } from './tool-list-file';
import type { CuttingValues, Material, TipShape, Tool, ToolType } from './tools';
import { makeTool, materialLabels, materials, suggestStepdown, toolTypeLabels, toolTypes, validateTool } from './tools';
import { countText } from '../base/german-count';

export { drawToolSideView } from './tool-library-dialog-drawing';

export interface ToolLibraryOptions {
  /** Id of the tool to select first. */
  select?: string;
  /** Material of a new cutting-values row (default hardwood). */
  material?: Material;
  /** Pick mode: called with the tool after the dialog closed through "Dieses Werkzeug nehmen". */
  onPick?: (tool: Tool) => void;
  /** Pick mode: called when the dialog closes in any other way. */
  onCancel?: () => void;
}

const toolListFilter = { name: 'Werkzeugliste', extension: 'json' };
const emptyNote = 'Noch keine Werkzeuge. Unten eins anlegen – Vorlage wählen, Maße eintragen.';
const cuttingNote =
  'Trag deine eigenen Werte ein (z. B. aus der Tabelle deines Fräser-Händlers). Es sind keine Herstellerwerte eingebaut.';

function copyOf<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** "<type label> · Ø <diameter> mm", plus " · ohne Schnittwerte" without cutting values. */
function toolSummary(tool: Tool): string {
  const base = `${toolTypeLabels[tool.type]} · Ø ${formatFieldNumber(tool.diameter, 2)} mm`;
  return tool.cutting.length === 0 ? `${base} · ohne Schnittwerte` : base;
}

/** The tool with the tip fields of the new type's defaults (none for end mill and ball nose). */
function withType(tool: Tool, type: ToolType): Tool {
  const next: Tool = { ...tool, type };
  delete next.tipAngle;
  delete next.tipShape;
  delete next.tipSize;
  const defaults = makeTool(type, tool.id, tool.number);
  if (defaults.tipAngle !== undefined) next.tipAngle = defaults.tipAngle;
  if (defaults.tipShape !== undefined) next.tipShape = defaults.tipShape;
  if (defaults.tipSize !== undefined) next.tipSize = defaults.tipSize;
  return next;
}

/** The element of one row of cutting values; every change reports a patch (undefined = remove the field). */
export function cuttingValuesRow(
  tool: Tool | (() => Tool),
  values: CuttingValues,
  onChange: (patch: Partial<CuttingValues>) => void,
  onRemove: () => void,
): HTMLElement {
  let material = values.material;
  // The editor changes the tool while the row stays on screen; the rule of
  // thumb must see the diameter and flute length as they are now.
  const current = typeof tool === 'function' ? tool : () => tool;
  const positive = (label: string, key: 'rpm' | 'feed' | 'plungeFeed', unit: string) =>
    numberField({ label, value: values[key], min: 1, unit, warn: !(values[key] > 0), onChange: (v) => onChange({ [key]: v }) });
  return makeElement(
    'div',
    { class: 'cut-row' },
    selectField(
      'Material',
      values.material,
      materials.map((m) => ({ v: m, label: materialLabels[m] })),
      (v) => {
        material = v as Material;
        onChange({ material });
      },
    ),
    positive('Drehzahl', 'rpm', '1/min'),
    positive('Vorschub', 'feed', 'mm/min'),
    positive('Eintauchen', 'plungeFeed', 'mm/min'),
    numberField({
      label: 'Zustellung',
      value: values.stepdown,
      min: 0.01,
      unit: 'mm',
      action: { label: 'Vorschlag', title: 'Faustregel nach Durchmesser und Material', onClick: () => suggestStepdown(current(), material) },
      onChange: (v) => onChange({ stepdown: v }),
    }),
    numberField({
      label: 'Seitlich',
      value: values.stepover ?? 0,
      min: 0,
      unit: 'mm',
      onChange: (v) => onChange({ stepover: v > 0 ? v : undefined }),
    }),
    makeElement(
      'button',
      { type: 'button', class: 'icon-btn', title: 'Zeile entfernen', 'aria-label': 'Zeile entfernen', onClick: () => onRemove() },
      makeIcon('trash', 18),
    ),
  );
}

function mergeRow(row: CuttingValues, patch: Partial<CuttingValues>): CuttingValues {
  const next: CuttingValues = { ...row, ...patch };
  for (const key of Object.keys(patch) as (keyof CuttingValues)[]) {
    if (patch[key] === undefined) delete next[key];
  }
  return next;
}

/** Opens the dialog; in pick mode ("Werkzeug wählen") it hands the chosen tool to `onPick`. */
export function openToolLibrary(options: ToolLibraryOptions = {}): void {
  const picking = options.onPick !== undefined;
  const material: Material = options.material ?? 'hardwood';
  let library = loadToolLibrary();
  let selectedId: string | null = options.select && library.some((t) => t.id === options.select) ? options.select : (library[0]?.id ?? null);
  let picked: Tool | null = null;

  const modal = openModal(picking ? 'Werkzeug wählen' : 'Werkzeuge', {
    wide: true,
    onClose: () => {
      if (picked) options.onPick?.(picked);
      else if (picking) options.onCancel?.();
    },
  });

  const list = makeElement('div', { class: 'tool-list', role: 'listbox', 'aria-label': 'Werkzeuge' });
  const newBlock = makeElement(
    'div',
    { class: 'tool-new' },
    makeElement('h3', { class: 'form-title' }, 'Neues Werkzeug'),
    ...toolTypes.map((type) =>
      makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm', onClick: () => createTool(type) }, toolTypeLabels[type]),
    ),
  );
  const side = makeElement('div', { class: 'tool-side' }, list, newBlock);
  const editor = makeElement('div', { class: 'tool-editor tool-form' });
  const drawingBox = makeElement('div', { class: 'tool-drawing-box' });
  // Three columns: list, editor and the drawing beside it.
  modal.body.append(makeElement('div', { class: 'tool-lib' }, side, editor, drawingBox));
  // The columns scroll, not the whole body.
  modal.body.classList.add('tool-lib-body');
  modal.foot.append(
    makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => void importList() }, 'Importieren'),
    makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => void exportList() }, 'Exportieren'),
    makeElement('div', { class: 'spacer' }),
    makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => modal.close() }, 'Fertig'),
  );

  const selected = (): Tool | null => library.find((t) => t.id === selectedId) ?? null;

  function reload(): void {
    library = loadToolLibrary();
  }

  function renderList(): void {
    if (library.length === 0) {
      list.replaceChildren(makeElement('div', { class: 'muted tool-empty' }, emptyNote));
      return;
    }
    list.replaceChildren(
      ...library.map((tool) =>
        makeElement(
          'button',
          {
            type: 'button',
            role: 'option',
            class: tool.id === selectedId ? 'tool-item on' : 'tool-item',
            'aria-selected': String(tool.id === selectedId),
            onClick: () => select(tool.id),
          },
          makeElement('span', { class: 'tool-number' }, `T${tool.number}`),
          makeElement('b', {}, tool.name),
          makeElement('small', { class: 'muted' }, toolSummary(tool)),
        ),
      ),
    );
  }

  function renderDrawing(): void {
    const tool = selected();
    drawingBox.replaceChildren(...(tool ? [drawToolSideView(tool)] : []));
  }

  function select(id: string | null): void {
    selectedId = id;
    renderAll();
  }

  function renderAll(): void {
    renderList();
    renderEditor();
    renderDrawing();
  }

  /** Stores the edited tool unless it is invalid; the editor stays as it is so a typed field keeps its focus. */
  function store(tool: Tool): boolean {
    const reason = validateTool(tool);
    if (reason !== null) {
      toast(`Werkzeug nicht gespeichert: ${reason}`, 'error');
      return false;
    }
    putTool(tool);
    reload();
    renderList();
    renderDrawing();
    return true;
  }

  function createTool(type: ToolType): void {
    const tool = makeTool(type, newId(), nextToolNumber());
    putTool(tool);
    reload();
    select(tool.id);
  }

  function renderEditor(): void {
    const current = selected();
    if (!current) {
      editor.replaceChildren(makeElement('div', { class: 'muted' }, 'Werkzeug wählen oder neu anlegen.'));
      return;
    }
    let tool: Tool = copyOf(current);
    const update = (patch: Partial<Tool>, redraw = false) => {
      const next = { ...tool, ...patch } as Tool;
      if (store(next)) tool = next;
      if (redraw) renderEditor();
    };
    const mm = (label: string, key: 'diameter' | 'shankDiameter' | 'fluteLength' | 'overallLength') =>
      numberField({ label, value: tool[key], min: 0.01, unit: 'mm', onChange: (v) => update({ [key]: v }) });
    const tipped = tool.type === 'chamfer' || tool.type === 'engraver';
    const shape: TipShape = tool.tipShape ?? 'sharp';

    const rows = tool.cutting.map((row, index) =>
      cuttingValuesRow(
        () => tool,
        row,
        (patch) => update({ cutting: tool.cutting.map((r, k) => (k === index ? mergeRow(r, patch) : r)) }),
        () => update({ cutting: tool.cutting.filter((_, k) => k !== index) }, true),
      ),
    );

    editor.replaceChildren(
      formSection(
        'Werkzeug',
        textField('Name', tool.name, (text) => update({ name: text.trim() === '' ? 'Werkzeug' : text })),
        numberField({ label: 'Nummer (T)', value: tool.number, min: 1, onChange: (v) => update({ number: Math.max(1, Math.round(v)) }) }),
        selectField(
          'Typ',
          tool.type,
          toolTypes.map((t) => ({ v: t, label: toolTypeLabels[t] })),
          (v) => {
            const next = withType(tool, v as ToolType);
            if (store(next)) tool = next;
            renderEditor();
          },
        ),
      ),
      formSection(
        'Maße',
        mm('Durchmesser', 'diameter'),
        mm('Schaft-Ø', 'shankDiameter'),
        mm('Schneidenlänge', 'fluteLength'),
        mm('Gesamtlänge', 'overallLength'),
        numberField({ label: 'Schneiden', value: tool.flutes, min: 1, max: 12, onChange: (v) => update({ flutes: Math.round(v) }) }),
        tipped
          ? numberField({ label: 'Spitzenwinkel', value: tool.tipAngle ?? 90, min: 1, max: 179, unit: '°', onChange: (v) => update({ tipAngle: v }) })
          : null,
        tipped
          ? segmentedField(
              'Spitze',
              shape,
              [
                { v: 'sharp', label: 'spitz' },
                { v: 'flat', label: 'flach' },
                { v: 'round', label: 'rund' },
              ],
              (v) => update({ tipShape: v as TipShape, ...(v === 'sharp' ? { tipSize: 0 } : {}) }, true),
            )
          : null,
        tipped && shape !== 'sharp'
          ? numberField({
              label: shape === 'round' ? 'Spitzenradius' : 'Spitzen-Ø',
              value: tool.tipSize ?? 0,
              min: 0,
              unit: 'mm',
              onChange: (v) => update({ tipSize: v }),
            })
          : null,
      ),
      formSection(
        'Herkunft',
        textField('Hersteller', tool.manufacturer ?? '', (text) => update({ manufacturer: text })),
        textField('Artikelnummer', tool.articleNumber ?? '', (text) => update({ articleNumber: text })),
      ),
      formSection(
        'Schnittwerte',
        makeElement('p', { class: 'field-hint' }, cuttingNote),
        ...rows,
        makeElement(
          'button',
          {
            type: 'button',
            class: 'btn btn-secondary btn-sm',
            onClick: () =>
              update(
                {
                  cutting: [
                    ...tool.cutting,
                    { material, rpm: 0, feed: 0, plungeFeed: 0, stepdown: suggestStepdown(tool, material), source: 'eigene Werte' },
                  ],
                },
                true,
              ),
          },
          'Schnittwerte für ein Material',
        ),
      ),
      makeElement(
        'div',
        { class: 'tool-actions' },
        makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => copyTool(tool) }, 'Kopieren'),
        makeElement('button', { type: 'button', class: 'btn btn-danger', onClick: () => void deleteTool(tool) }, 'Löschen'),
        picking
          ? makeElement(
              'button',
              {
                type: 'button',
                class: 'btn btn-primary',
                onClick: () => {
                  picked = copyOf(selected() ?? tool);
                  modal.close();
                },
              },
              'Dieses Werkzeug nehmen',
            )
          : null,
      ),
    );
  }

  function copyTool(tool: Tool): void {
    const copy: Tool = { ...copyOf(tool), id: newId(), number: nextToolNumber(), name: `${tool.name} (Kopie)` };
    putTool(copy);
    reload();
    select(copy.id);
  }

  async function deleteTool(tool: Tool): Promise<void> {
    const answer = await choiceDialog({
      title: 'Werkzeug löschen?',
      text: `„${tool.name}“ wird aus der Bibliothek entfernt. Projekte, die es benutzen, behalten ihre Kopie.`,
      buttons: [
        { value: false, label: 'Abbrechen' },
        { value: true, label: 'Löschen', kind: 'danger' },
      ],
      cancelValue: false,
    });
    if (!answer) return;
    removeTool(tool.id);
    reload();
    select(library[0]?.id ?? null);
  }

  async function importList(): Promise<void> {
    try {
      const file = await readChosenFile(toolListFilter.name, [toolListFilter.extension]);
      if (!file) return;
      const { tools, skipped } = readToolList(new TextDecoder('utf-8').decode(file.bytes));
      const merged = loadToolLibrary();
      for (const tool of tools) {
        const at = merged.findIndex((t) => t.id === tool.id);
        if (at >= 0) merged[at] = tool;
        else merged.push(tool);
      }
      const stored = saveToolLibrary(merged);
      reload();
      if (tools.length > 0) selectedId = tools[0].id;
      renderAll();
      const note = skipped.length > 0 ? ` · ${skipped.length} ungültig übersprungen` : '';
      if (stored) toast(`${countText(tools.length, 'Werkzeug', 'Werkzeuge')} importiert${note}`);
    } catch (error) {
      toast(`Import fehlgeschlagen: ${errorText(error)}`, 'error');
    }
  }

  async function exportList(): Promise<void> {
    try {
      const written = await writeChosenFile(toolListFileName, toolListFilter, writeToolList(loadToolLibrary()));
      if (written !== null) toast('Werkzeugliste gespeichert');
    } catch (error) {
      toast(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
    }
  }

  renderAll();
}
