// The operation editor: a wide dialog over a copy of one operation, with the
// tool's side view and the operation's problems beside the fields.
import { makeElement } from '../base/element';
import { formatFieldNumber } from '../base/field-number';
import { checkboxField, formSection, numberField, segmentedField, selectField, textField } from '../base/form-fields';
import { openModal } from '../base/modal';
import type { CamJob, CamOperation, ContourSide } from './cam-job';
import { is3dKind, operationKindLabels, operationProblems, sideLabels } from './cam-job';
import { loadToolLibrary } from './tool-library';
import { drawToolSideView, openToolLibrary } from './tool-library-dialog';
import type { Tool } from './tools';
import { cuttingValuesFor, materialLabels, suggestStepdown, toolTypeLabels } from './tools';
import { countText } from '../base/german-count';

export interface EditorEnvironment {
  readonly job: CamJob;
  /** The job's copy of the tool, else the library's, else nothing. */
  tool(id: string): Tool | undefined;
}

function copyOf<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** "T<number> · <name> (<type label> Ø <diameter>)" */
export function toolChoiceLabel(tool: Tool): string {
  return `T${tool.number} · ${tool.name} (${toolTypeLabels[tool.type]} Ø ${formatFieldNumber(tool.diameter, 2)})`;
}

/** The library's tools followed by the job's copies that the library lacks. */
function toolChoices(job: CamJob): Tool[] {
  const library = loadToolLibrary();
  const known = new Set(library.map((t) => t.id));
  return [...library, ...job.tools.filter((t) => !known.has(t.id))];
}

/** Sets the tool and takes its cutting values for the stock material (else its first row). */
export function applyTool(op: CamOperation, tool: Tool, job: CamJob): void {
  op.toolId = tool.id;
  const row = cuttingValuesFor(tool, job.stock.material);
  if (row) {
    op.rpm = row.rpm;
    op.feed = row.feed;
    op.plungeFeed = row.plungeFeed;
    op.stepdown = row.stepdown;
    if (row.stepover !== undefined) op.stepover = row.stepover;
  } else {
    op.stepdown = suggestStepdown(tool, job.stock.material);
  }
}

/** Commits the value typed into the focused field, as leaving it would. */
function commitActiveField(): void {
  const active = document.activeElement;
  if (active instanceof HTMLInputElement) active.dispatchEvent(new Event('change'));
  if (active instanceof HTMLElement) active.blur();
}

/** Opens the editor; resolves true when "Übernehmen" copied the edits into the operation. */
export function editDialog(op: CamOperation, isNew: boolean, env: EditorEnvironment): Promise<boolean> {
  return new Promise((resolve) => {
    const { job } = env;
    const draft: CamOperation = copyOf(op);
    let accepted = false;
    const modal = openModal(`${operationKindLabels[op.kind]}${isNew ? ' – neu' : ''}`, {
      wide: true,
      onClose: () => resolve(accepted),
    });
    const left = makeElement('div', { class: 'cam-editor-fields' });
    const right = makeElement('div', { class: 'cam-editor-side' });
    modal.body.append(makeElement('div', { class: 'cam-editor' }, left, right));
    modal.foot.append(
      makeElement('div', { class: 'spacer' }),
      makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen'),
      makeElement(
        'button',
        {
          type: 'button',
          class: 'btn btn-primary',
          onClick: () => {
            commitActiveField();
            Object.assign(op, copyOf(draft));
            accepted = true;
            modal.close();
          },
        },
        'Übernehmen',
      ),
    );

    const currentTool = () => env.tool(draft.toolId);

    function renderSide(): void {
      const tool = currentTool();
      const problems = operationProblems(draft, tool);
      right.replaceChildren(
        ...(tool ? [drawToolSideView(tool, 150, 220)] : []),
        makeElement(
          'ul',
          { class: 'cam-problems' },
          ...problems.map((p) => makeElement('li', { class: 'field-error' }, p)),
        ),
      );
    }

    const set = (patch: Partial<CamOperation>, redraw = false) => {
      Object.assign(draft, patch);
      if (redraw) renderFields();
      else renderSide();
    };

    const useTool = (tool: Tool) => {
      applyTool(draft, tool, job);
      renderFields();
    };

    function renderFields(): void {
      const tool = currentTool();
      const kind = draft.kind;
      const threeD = is3dKind(kind);
      const thickness = job.stock.thickness;
      const choices = toolChoices(job);
      if (!choices.some((t) => t.id === draft.toolId) && tool) choices.push(tool);
      const toolOptions = choices.map((t) => ({ v: t.id, label: toolChoiceLabel(t) }));
      if (!tool) toolOptions.unshift({ v: '', label: 'Werkzeug fehlt' });

      const sections: HTMLElement[] = [];
      sections.push(
        formSection(
          'Bearbeitung',
          textField('Name', draft.name, (text) => set({ name: text.trim() === '' ? operationKindLabels[kind] : text })),
          kind === 'contour'
            ? segmentedField(
                'Seite',
                draft.side,
                (['outside', 'inside', 'on'] as ContourSide[]).map((s) => ({ v: s, label: sideLabels[s] })),
                (v) => set({ side: v as ContourSide }, true),
              )
            : null,
          makeElement(
            'div',
            { class: 'cam-targets' },
            'Ziele: ',
            threeD ? `${draft.targets.length} Körper` : countText(draft.targets.length, 'Kurve', 'Kurven'),
          ),
        ),
      );
      sections.push(
        formSection(
          'Werkzeug',
          selectField('Fräser', tool ? draft.toolId : '', toolOptions, (id) => {
            const chosen = choices.find((t) => t.id === id);
            if (chosen) useTool(chosen);
          }),
          makeElement(
            'button',
            {
              type: 'button',
              class: 'btn btn-secondary btn-sm',
              onClick: () => openToolLibrary({ select: draft.toolId, material: job.stock.material, onPick: (t) => useTool(t), onCancel: () => renderFields() }),
            },
            'Werkzeuge verwalten …',
          ),
        ),
      );
      const depthFields: (HTMLElement | null)[] = threeD
        ? [
            numberField({
              label: 'Größte Tiefe',
              value: draft.depth,
              min: 0.01,
              unit: 'mm',
              hint: 'Tiefer wird nicht gefräst (ab Oberfläche)',
              onChange: (v) => set({ depth: v }),
            }),
          ]
        : [
            numberField({
              label: 'Tiefe',
              value: draft.depth,
              min: 0.01,
              unit: 'mm',
              hint: `Material ${formatFieldNumber(thickness)} mm – „durch“ = Materialdicke`,
              action: { label: 'durch', title: 'Ganz durch das Material (Dicke + 0,2 mm)', onClick: () => thickness + 0.2 },
              onChange: (v) => set({ depth: v }),
            }),
            numberField({ label: 'Starttiefe', value: draft.startDepth, min: 0, unit: 'mm', onChange: (v) => set({ startDepth: v }) }),
          ];
      const suggestion = tool ? suggestStepdown(tool, job.stock.material) : null;
      depthFields.push(
        numberField({
          label: 'Zustellung je Durchgang',
          value: draft.stepdown,
          min: 0.01,
          unit: 'mm',
          warn: !(draft.stepdown > 0),
          hint: suggestion !== null ? `Vorschlag (Faustregel ${materialLabels[job.stock.material]}): ${formatFieldNumber(suggestion)} mm` : undefined,
          action:
            suggestion !== null
              ? { label: 'Vorschlag', title: 'Faustregel nach Fräser-Ø und Material – keine Herstellerangabe', onClick: () => suggestion }
              : undefined,
          onChange: (v) => set({ stepdown: v }),
        }),
      );
      if (kind === 'pocket' || threeD) {
        const percent = tool && tool.diameter > 0 ? Math.round((draft.stepover / tool.diameter) * 100) : null;
        depthFields.push(
          numberField({
            label: 'Seitliche Zustellung',
            value: draft.stepover,
            min: 0.01,
            unit: 'mm',
            hint: percent !== null ? `${percent} % vom Fräser-Ø` : undefined,
            onChange: (v) => set({ stepover: v }),
          }),
        );
      }
      if (kind !== 'engrave' && kind !== 'finish3d') {
        depthFields.push(
          numberField({
            label: 'Aufmaß',
            value: draft.allowance,
            unit: 'mm',
            hint: 'bleibt stehen (z. B. zum späteren Schlichten)',
            onChange: (v) => set({ allowance: v }),
          }),
        );
      }
      if (threeD) {
        depthFields.push(
          segmentedField(
            'Bahnrichtung',
            String(draft.angle3d),
            [
              { v: '0', label: 'entlang X' },
              { v: '90', label: 'entlang Y' },
            ],
            (v) => set({ angle3d: v === '90' ? 90 : 0 }),
          ),
        );
      }
      sections.push(formSection('Tiefe', ...depthFields));

      if (!threeD) {
        const milling: (HTMLElement | null)[] = [
          segmentedField(
            'Richtung',
            draft.climb ? 'climb' : 'conventional',
            [
              { v: 'climb', label: 'Gleichlauf' },
              { v: 'conventional', label: 'Gegenlauf' },
            ],
            (v) => set({ climb: v === 'climb' }),
          ),
        ];
        if (kind !== 'drill') {
          milling.push(
            segmentedField(
              'Eintauchen',
              draft.plunge,
              [
                { v: 'vertical', label: 'senkrecht' },
                { v: 'ramp', label: 'Rampe' },
              ],
              (v) => set({ plunge: v === 'ramp' ? 'ramp' : 'vertical' }, true),
            ),
          );
        }
        if (kind === 'drill' || draft.plunge === 'ramp') {
          milling.push(
            numberField({
              label: kind === 'drill' ? 'Helix-Winkel' : 'Rampenwinkel',
              value: draft.rampAngle,
              min: 1,
              max: 45,
              unit: '°',
              onChange: (v) => set({ rampAngle: v }),
            }),
          );
        }
        sections.push(formSection('Fräsen', ...milling));
      }

      if (kind === 'contour' && draft.side !== 'on') {
        const tabs = draft.tabs;
        sections.push(
          formSection(
            'Haltestege',
            checkboxField('Haltestege (Teil fällt nicht heraus)', tabs.enabled, (on) => set({ tabs: { ...draft.tabs, enabled: on } }, true)),
            tabs.enabled
              ? numberField({
                  label: 'Anzahl',
                  value: tabs.count,
                  min: 1,
                  max: 50,
                  onChange: (v) => set({ tabs: { ...draft.tabs, count: Math.round(v) } }),
                })
              : null,
            tabs.enabled
              ? numberField({ label: 'Breite', value: tabs.width, min: 0.1, unit: 'mm', onChange: (v) => set({ tabs: { ...draft.tabs, width: v } }) })
              : null,
            tabs.enabled
              ? numberField({ label: 'Höhe', value: tabs.height, min: 0.1, unit: 'mm', onChange: (v) => set({ tabs: { ...draft.tabs, height: v } }) })
              : null,
          ),
        );
      }

      const positive = (label: string, key: 'rpm' | 'feed' | 'plungeFeed', unit: string) =>
        numberField({ label, value: draft[key], min: 1, unit, warn: !(draft[key] > 0), onChange: (v) => set({ [key]: v }) });
      sections.push(
        formSection(
          'Schnittwerte',
          positive('Drehzahl', 'rpm', '1/min'),
          positive('Vorschub', 'feed', 'mm/min'),
          positive('Eintauchvorschub', 'plungeFeed', 'mm/min'),
          tool && tool.cutting.length === 0
            ? makeElement(
                'p',
                { class: 'field-hint' },
                'Für diesen Fräser sind noch keine Schnittwerte eingetragen – unter „Werkzeuge verwalten“ speichern, dann werden sie automatisch übernommen.',
              )
            : null,
        ),
      );
      left.replaceChildren(...sections);
      renderSide();
    }

    renderFields();
  });
}
