// The two-step dialog "Neue Datei": project name, kind (lengths or pixels) and unit, then the work
// area from the built-in and user templates or typed freely. It stores only the choices it is meant
// to remember (last unit, last template, user templates).
import { loadSettings, saveSettings } from '../base/app-settings';
import { makeElement } from '../base/element';
import { listenForEscape } from '../base/escape-keys';
import { makeIcon } from '../base/icons';
import { isAndroid } from '../base/platform';
import { formatLengthValue, parseLength, type LengthUnit } from '../geometry/length';
import type { WorkArea } from '../project/project-data';
import {
  customTemplateId,
  defaultTemplateIds,
  deleteUserTemplate,
  isValidAreaSize,
  listAreaTemplates,
  noAreaTemplateId,
  saveUserTemplate,
  sizePlaceholders,
  unitChoices,
  type AreaTemplate,
  type TemplateKind,
} from './area-templates';

export interface WizardResult {
  readonly name: string;
  readonly unit: LengthUnit;
  readonly workArea: WorkArea;
}

interface WizardState {
  step: 1 | 2;
  unit: LengthUnit;
  lastMetricUnit: LengthUnit;
  kind: TemplateKind;
  name: string;
  templateId: string;
  freeWidth: string;
  freeDepth: string;
  saveTemplate: boolean;
  templateName: string;
  error: string;
}

const closeFadeMs = 160;

function resolveTemplate(id: string | null, kind: TemplateKind): string {
  if (id === customTemplateId || id === noAreaTemplateId) return id;
  if (id && listAreaTemplates(kind).some((t) => t.id === id)) return id;
  return defaultTemplateIds[kind];
}

/** A frame of 40 px with the area's shape; each side at least 6 px. */
export function proportionIcon(widthMm: number, depthMm: number): HTMLElement {
  const max = Math.max(widthMm, depthMm);
  const w = Math.max(6, (widthMm * 40) / max);
  const h = Math.max(6, (depthMm * 40) / max);
  return makeElement(
    'span',
    { class: 'proportion' },
    makeElement('span', { class: 'proportion-rect', style: `width:${w}px;height:${h}px` }),
  );
}

const touchDevice = (): boolean =>
  isAndroid || (typeof matchMedia === 'function' && !matchMedia('(pointer: fine)').matches);

export function newProjectWizard(defaultName = 'Unbenannt'): Promise<WizardResult | null> {
  const settings = loadSettings();
  const unit = settings.defaultUnit;
  const kind: TemplateKind = unit === 'px' ? 'pixel' : 'metric';
  const state: WizardState = {
    step: 1,
    unit,
    lastMetricUnit: unit === 'px' ? 'mm' : unit,
    kind,
    name: defaultName,
    templateId: resolveTemplate(settings.lastTemplateId, kind),
    freeWidth: '',
    freeDepth: '',
    saveTemplate: false,
    templateName: '',
    error: '',
  };

  return new Promise((resolve) => {
    let done = false;
    const body = makeElement('div', { class: 'modal-body' });
    const errorLine = makeElement('div', { class: 'field-error', role: 'alert' });
    const stepper = makeElement('div', { class: 'stepper' });
    const back = makeElement('button', { type: 'button', class: 'btn btn-secondary' });
    const next = makeElement('button', { type: 'button', class: 'btn btn-primary' });
    const closeButton = makeElement(
      'button',
      { type: 'button', class: 'icon-btn', title: 'Schließen', 'aria-label': 'Schließen', onClick: () => finish(null) },
      makeIcon('close', 18),
    );
    const dialog = makeElement(
      'div',
      { class: 'dialog wizard', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Neue Datei' },
      makeElement('div', { class: 'modal-head' }, makeElement('h2', {}, 'Neue Datei'), closeButton),
      stepper,
      body,
      errorLine,
      makeElement('div', { class: 'modal-foot dialog-buttons' }, back, next),
    );
    const overlay = makeElement('div', { class: 'overlay overlay-pinned' }, dialog);
    let width = window.innerWidth;
    const pin = () => dialog.style.setProperty('--pinned-h', `${window.innerHeight}px`);
    const onResize = () => {
      if (window.innerWidth === width) return;
      width = window.innerWidth;
      pin();
    };
    pin();
    window.addEventListener('resize', onResize);
    const stopEscape = listenForEscape(() => finish(null));
    let shownStep = 0;
    let focusTarget: HTMLElement | null = null;

    function finish(result: WizardResult | null): void {
      if (done) return;
      done = true;
      stopEscape();
      overlay.classList.add('closing');
      setTimeout(() => {
        overlay.remove();
        window.removeEventListener('resize', onResize);
      }, closeFadeMs);
      resolve(result);
    }

    const choice = (cls: string, on: boolean, content: (Node | string | null)[], onClick: () => void, title?: string) =>
      makeElement(
        'button',
        { type: 'button', class: `${cls}${on ? ' on' : ''}`, 'aria-pressed': on ? 'true' : 'false', title, onClick: () => onClick() },
        ...content,
      );

    function setKind(k: TemplateKind): void {
      if (k === state.kind) {
        if (k === 'pixel') goStep2();
        return;
      }
      state.kind = k;
      state.unit = k === 'pixel' ? 'px' : state.lastMetricUnit;
      state.templateId = resolveTemplate(state.templateId, k);
      state.freeWidth = '';
      state.freeDepth = '';
      if (k === 'pixel') {
        saveSettings({ defaultUnit: 'px' });
        goStep2();
        return;
      }
      render();
    }

    function goStep2(): void {
      saveSettings({ defaultUnit: state.unit });
      state.step = 2;
      state.error = '';
      render();
    }

    function step1(): Node[] {
      const nameInput = makeElement('input', {
        class: 'input',
        type: 'text',
        maxlength: '120',
        value: state.name,
        'aria-label': 'Projektname',
      });
      nameInput.addEventListener('input', () => (state.name = nameInput.value));
      nameInput.addEventListener('focus', () => nameInput.select());
      focusTarget = nameInput;
      const kinds = makeElement(
        'div',
        { class: 'kinds' },
        choice(
          'kind',
          state.kind === 'metric',
          [makeElement('strong', {}, 'Maßeinheit'), makeElement('span', {}, 'mm · cm · m'), makeElement('small', {}, 'Fräsen, Konstruktion, Papier')],
          () => setKind('metric'),
        ),
        choice(
          'kind',
          state.kind === 'pixel',
          [makeElement('strong', {}, 'Pixel'), makeElement('span', {}, 'px'), makeElement('small', {}, 'Social Media, Grafik, Bildschirm')],
          () => setKind('pixel'),
        ),
      );
      const parts: Node[] = [
        makeElement('label', { class: 'form-field' }, makeElement('span', { class: 'field-label' }, 'Projektname'), nameInput),
        makeElement('div', { class: 'form-title' }, 'Art'),
        kinds,
      ];
      if (state.kind === 'metric') {
        parts.push(
          makeElement('div', { class: 'form-title' }, 'Maßeinheit'),
          makeElement(
            'div',
            { class: 'units' },
            ...unitChoices.map((u) =>
              choice('unit', state.unit === u.unit, [makeElement('strong', {}, u.label), makeElement('small', {}, u.hint)], () => {
                state.unit = u.unit;
                state.lastMetricUnit = u.unit;
                render();
              }),
            ),
          ),
        );
      }
      parts.push(
        makeElement(
          'p',
          { class: 'field-hint' },
          state.kind === 'metric'
            ? 'Intern rechnet Quarvel immer in Millimetern. Die Auswahl wird als Standard gemerkt.'
            : 'Pixel-Dokument: Größen und Raster in ganzen Pixeln.',
        ),
      );
      return parts;
    }

    function sizeLabel(t: Pick<AreaTemplate, 'widthMm' | 'depthMm'>): string {
      return `${formatLengthValue(t.widthMm, state.unit)} × ${formatLengthValue(t.depthMm, state.unit)} ${state.unit}`;
    }

    function freeSizes(): { w: number | null; d: number | null } {
      return { w: parseLength(state.freeWidth, state.unit), d: parseLength(state.freeDepth, state.unit) };
    }

    function step2(): Node[] {
      const pixel = state.kind === 'pixel';
      const cards: Node[] = [
        choice('template', state.templateId === noAreaTemplateId, [makeElement('strong', {}, 'Ohne Arbeitsfläche'), makeElement('small', {}, 'frei zeichnen')], () => {
          state.templateId = noAreaTemplateId;
          render();
        }),
      ];
      for (const t of listAreaTemplates(state.kind)) {
        const content: (Node | string | null)[] = [
          proportionIcon(t.widthMm, t.depthMm),
          makeElement('strong', {}, t.name),
          makeElement('small', {}, sizeLabel(t)),
          t.hint ? makeElement('small', { class: 'muted' }, t.hint) : null,
        ];
        const card = choice('template', state.templateId === t.id, content, () => {
          state.templateId = t.id;
          render();
        });
        if (!t.builtIn) {
          card.append(
            makeElement(
              'span',
              {
                class: 'template-delete',
                role: 'button',
                title: 'Vorlage löschen',
                onClick: (event: Event) => {
                  event.stopPropagation();
                  deleteUserTemplate(t.id);
                  if (state.templateId === t.id) state.templateId = defaultTemplateIds[state.kind];
                  render();
                },
              },
              makeIcon('trash', 14),
            ),
          );
        }
        cards.push(card);
      }
      const { w, d } = freeSizes();
      const freeValid = isValidAreaSize(w) && isValidAreaSize(d);
      cards.push(
        choice(
          'free',
          state.templateId === customTemplateId,
          [
            freeValid ? proportionIcon(w as number, d as number) : makeElement('span', { class: 'proportion' }, makeIcon('plus', 20)),
            makeElement('strong', {}, 'Eigene Größe'),
            makeElement('small', {}, 'frei eingeben'),
          ],
          () => {
            state.templateId = customTemplateId;
            render();
          },
        ),
      );
      const parts: Node[] = [
        makeElement('div', { class: 'form-title' }, pixel ? 'Format in Pixeln' : 'Arbeitsfläche'),
        makeElement(
          'p',
          { class: 'field-hint' },
          pixel
            ? 'DIN-Formate und Visitenkarte in Druckqualität (300 dpi). Eigene Größen kannst du als Vorlage speichern.'
            : 'Nur eine Zeichenhilfe mit Raster. Die Materialstärke legst du später beim Modellieren fest.',
        ),
        makeElement('div', { class: 'templates' }, ...cards),
      ];
      focusTarget = null;
      if (state.templateId === customTemplateId) {
        const field = (label: string, key: 'freeWidth' | 'freeDepth') => {
          const input = makeElement('input', {
            class: 'input',
            type: 'text',
            inputmode: 'decimal',
            value: state[key],
            placeholder: sizePlaceholders[state.unit],
            'aria-label': label,
          });
          input.addEventListener('input', () => (state[key] = input.value));
          return { input, el: makeElement('label', { class: 'form-field' }, makeElement('span', { class: 'field-label' }, label), makeElement('span', { class: 'input-unit' }, input, makeElement('span', {}, state.unit))) };
        };
        const a = field(pixel ? 'Breite' : 'Länge (X)', 'freeWidth');
        const b = field(pixel ? 'Höhe' : 'Breite (Y)', 'freeDepth');
        focusTarget = a.input;
        const check = makeElement('input', { type: 'checkbox', checked: state.saveTemplate });
        check.addEventListener('change', () => {
          state.saveTemplate = check.checked;
          render();
        });
        parts.push(
          makeElement('div', { class: 'form-grid' }, a.el, b.el),
          makeElement('label', { class: 'check' }, check, makeElement('span', {}, 'Als eigene Vorlage speichern')),
        );
        if (state.saveTemplate) {
          const nameInput = makeElement('input', {
            class: 'input',
            type: 'text',
            value: state.templateName,
            placeholder: pixel ? 'Name der Vorlage, z. B. Banner' : 'Name der Vorlage, z. B. Fräsbett groß',
            'aria-label': 'Name der Vorlage',
          });
          nameInput.addEventListener('input', () => (state.templateName = nameInput.value));
          parts.push(nameInput);
        }
      }
      return parts;
    }

    function create(): void {
      let workArea: WorkArea;
      if (state.templateId === noAreaTemplateId) {
        workArea = { name: 'Ohne Arbeitsfläche', widthMm: 0, depthMm: 0, templateId: noAreaTemplateId };
      } else if (state.templateId === customTemplateId) {
        const { w, d } = freeSizes();
        if (!isValidAreaSize(w) || !isValidAreaSize(d)) {
          const sides = state.kind === 'pixel' ? 'Breite und Höhe' : 'Länge und Breite';
          state.error = `Bitte ${sides} als Zahl eingeben (z. B. ${sizePlaceholders[state.unit]}).`;
          render();
          return;
        }
        let id: string | null = null;
        if (state.saveTemplate) id = saveUserTemplate(state.templateName, w, d, state.kind).id;
        workArea = { name: state.templateName.trim() || 'Eigene Größe', widthMm: w, depthMm: d, templateId: id };
      } else {
        const t = listAreaTemplates(state.kind).find((x) => x.id === state.templateId) ?? listAreaTemplates(state.kind)[0];
        workArea = { name: t.name, widthMm: t.widthMm, depthMm: t.depthMm, templateId: t.id };
      }
      saveSettings({ lastTemplateId: workArea.templateId ?? null });
      finish({ name: state.name.trim() || 'Unbenannt', unit: state.unit, workArea });
    }

    function render(): void {
      const pixel = state.kind === 'pixel';
      const stepChip = (n: 1 | 2, label: string) =>
        makeElement(
          'span',
          { class: `step${state.step === n ? ' on' : ''}${state.step > n ? ' done' : ''}` },
          makeElement('span', { class: 'step-num' }, state.step > n ? makeIcon('check', 14) : String(n)),
          label,
        );
      stepper.replaceChildren(stepChip(1, 'Einheit'), stepChip(2, pixel ? 'Format' : 'Arbeitsfläche'));
      const scroll = body.scrollTop;
      body.replaceChildren(...(state.step === 1 ? step1() : step2()));
      errorLine.textContent = state.error;
      back.textContent = state.step === 1 ? 'Abbrechen' : 'Zurück';
      next.textContent = state.step === 1 ? 'Weiter' : 'Erstellen';
      if (shownStep === state.step) {
        body.scrollTop = scroll;
      } else {
        shownStep = state.step;
        body.scrollTop = 0;
        if (!touchDevice() && focusTarget) {
          const target = focusTarget;
          requestAnimationFrame(() => target.focus());
        }
      }
    }

    back.addEventListener('click', () => {
      if (state.step === 1) finish(null);
      else {
        state.step = 1;
        state.error = '';
        render();
      }
    });
    next.addEventListener('click', () => {
      if (state.step === 1) goStep2();
      else create();
    });
    overlay.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      if (document.activeElement instanceof HTMLButtonElement) return;
      event.preventDefault();
      next.click();
    });

    render();
    document.body.appendChild(overlay);
  });
}
