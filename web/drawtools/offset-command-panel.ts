// The tool panel of the offset command: mode, distance, corner and side
// switches and the accept button, usable with a finger as well as a mouse.
import { formatLengthValue, type LengthUnit, parseLength } from '../geometry/length';
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';

export type OffsetMode = 'value' | 'free';
export type OffsetCorner = 'sharp' | 'round';

export interface OffsetPanelState {
  readonly mode: OffsetMode;
  /** Millimetres. */
  readonly distance: number;
  readonly corner: OffsetCorner;
  readonly both: boolean;
  /** Number of chosen curves. */
  readonly count: number;
  /** A side point exists and the distance is above 0. */
  readonly ready: boolean;
  readonly onMode: (mode: OffsetMode) => void;
  readonly onDistance: (mm: number) => void;
  readonly onCorner: () => void;
  readonly onBoth: () => void;
  readonly onAccept: () => void;
}

export interface OffsetPanel {
  readonly el: HTMLElement;
  /** Shows a new distance unless the user is typing in the field. */
  readonly setDistance: (mm: number) => void;
}

export type OffsetPanelRenderer = (state: OffsetPanelState) => OffsetPanel;

function switchButton(text: string, title: string, on: boolean, onClick: () => void, icon?: string): HTMLButtonElement {
  return makeElement(
    'button',
    {
      type: 'button',
      class: `btn btn-secondary btn-sm${on ? ' on' : ''}`,
      'aria-pressed': on ? 'true' : 'false',
      title,
      onClick: () => onClick(),
    },
    icon ? makeIcon(icon, 18) : null,
    text,
  );
}

const acceptTitle = (ready: boolean): string => (ready ? 'Versatz anlegen' : 'Erst die Seite antippen');

export function createOffsetPanel(unit: LengthUnit): OffsetPanelRenderer {
  return (state) => {
    const modeButton = (mode: OffsetMode, text: string, icon: string, title: string) =>
      switchButton(text, title, state.mode === mode, () => {
        if (state.mode !== mode) state.onMode(mode);
      }, icon);
    const modes = makeElement(
      'div',
      { class: 'ofs', role: 'group', 'aria-label': 'Art des Versatzes' },
      modeButton('value', 'Wert', 'pencil', 'Abstand eintippen, dann die Seite antippen'),
      modeButton('free', 'Freihand', 'freehand', 'Von der Kurve wegziehen – Abstand folgt dem Finger'),
    );

    const input = makeElement('input', {
      type: 'text',
      class: 'input ofs-distance',
      inputmode: 'decimal',
      'aria-label': 'Abstand',
      value: formatLengthValue(state.distance, unit),
      readonly: state.mode === 'free',
    });
    input.value = formatLengthValue(state.distance, unit);
    let shown = state.distance;
    const take = () => {
      const mm = parseLength(input.value, unit);
      const valid = mm !== null && mm > 0;
      input.classList.toggle('invalid', !valid);
      input.setAttribute('aria-invalid', valid ? 'false' : 'true');
      if (valid && Math.abs(mm - shown) > 1e-9) {
        shown = mm;
        state.onDistance(mm);
      }
    };
    input.addEventListener('change', take);
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        take();
      }
    });
    const distance = makeElement('label', { class: 'ofs' }, 'Abstand', input, makeElement('span', { class: 'ofs-unit' }, unit));

    const round = state.corner === 'round';
    const corner = switchButton(round ? 'Ecken rund' : 'Ecken spitz', 'Ecken spitz oder abgerundet', round, state.onCorner);
    const both = switchButton('Beidseitig', 'Auf beiden Seiten versetzen', state.both, state.onBoth);
    const count = state.count > 1 ? makeElement('span', { class: 'ofs-count' }, `${state.count} Kurven`) : null;
    const accept = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-primary btn-sm cmd-done',
        title: acceptTitle(state.ready),
        disabled: !state.ready,
        onClick: () => state.onAccept(),
      },
      makeIcon('check', 18),
      'Übernehmen',
    );

    const el = makeElement('div', { class: 'tool-panel ofs-panel' }, modes, distance, corner, both, count, accept);
    return {
      el,
      setDistance: (mm) => {
        shown = mm;
        if (document.activeElement !== input) input.value = formatLengthValue(mm, unit);
        const ready = mm > 0;
        accept.disabled = !ready;
        accept.title = acceptTitle(ready);
      },
    };
  };
}
