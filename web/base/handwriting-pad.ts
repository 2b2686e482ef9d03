// The small pad on which a number is written with the pen ("Zahl schreiben").
// At most one pad is open; opening another closes it.
import { catchKeysFirst } from './escape-keys';
import { makeElement } from './element';
import { recognizeNumber, type InkPoint } from './handwriting';
import { makeIcon } from './icons';

export interface NumberPadOptions {
  readonly anchor: HTMLElement;
  /** Shown beside the value ("mm", "°" or empty). */
  readonly unit: string;
  readonly onDone: (text: string) => void;
  readonly onKeyboard?: () => void;
  readonly onCancel?: () => void;
}

const padWidth = 300;
const padHeight = 120;

let closeOpenPad: (() => void) | null = null;

/** Closes the open pad without an answer. */
export function closeNumberPad(): void {
  closeOpenPad?.();
}

export function openNumberPad(options: NumberPadOptions): void {
  closeNumberPad();
  const strokes: InkPoint[][] = [];
  let drawing: InkPoint[] | null = null;

  const value = makeElement('span', { class: 'hw-value' });
  const head = makeElement('div', { class: 'hw-head' }, value, makeElement('span', { class: 'hw-unit' }, options.unit));
  const canvas = makeElement('canvas', { class: 'hw-canvas' });
  const dpr = window.devicePixelRatio || 1;
  canvas.style.width = `${padWidth}px`;
  canvas.style.height = `${padHeight}px`;
  canvas.width = Math.round(padWidth * dpr);
  canvas.height = Math.round(padHeight * dpr);

  const button = (cls: string, label: string, icon: string, onClick: () => void, text?: string) =>
    makeElement(
      'button',
      { type: 'button', class: `hw-btn ${cls}`, title: label, 'aria-label': label, onClick: () => onClick() },
      makeIcon(icon, 18),
      text ?? null,
    );
  const actions = makeElement(
    'div',
    { class: 'hw-actions' },
    button('hw-clear', 'Löschen', 'undo', () => {
      strokes.length = 0;
      refresh();
    }),
    button('hw-kbd', 'Tastatur', 'keyboard', () => {
      close();
      options.onKeyboard?.();
    }),
    button('hw-cancel', 'Abbrechen', 'close', () => {
      close();
      options.onCancel?.();
    }),
    button('hw-ok', 'Übernehmen', 'check', () => accept(), 'OK'),
  );
  const pad = makeElement('div', { class: 'hw-pad', role: 'dialog', 'aria-label': 'Zahl schreiben' }, head, canvas, actions);

  function paint(): void {
    const g = canvas.getContext('2d');
    if (!g) return;
    g.setTransform(dpr, 0, 0, dpr, 0, 0);
    g.clearRect(0, 0, padWidth, padHeight);
    g.strokeStyle = 'rgba(255, 255, 255, 0.12)';
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(12, 96);
    g.lineTo(288, 96);
    g.stroke();
    g.strokeStyle = '#f3f6f8';
    g.lineWidth = 3;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    for (const s of strokes) {
      if (s.length === 0) continue;
      g.beginPath();
      g.moveTo(s[0][0], s[0][1]);
      if (s.length === 1) g.lineTo(s[0][0] + 0.1, s[0][1]);
      for (let i = 1; i < s.length; i++) g.lineTo(s[i][0], s[i][1]);
      g.stroke();
    }
  }

  function refresh(): void {
    const text = recognizeNumber(strokes);
    value.textContent = text || '…';
    value.classList.toggle('empty', !text);
    paint();
  }

  const local = (e: PointerEvent): InkPoint => {
    const r = canvas.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  };
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    e.stopPropagation();
    canvas.setPointerCapture?.(e.pointerId);
    drawing = [local(e)];
    strokes.push(drawing);
    paint();
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drawing) return;
    const events = typeof e.getCoalescedEvents === 'function' ? e.getCoalescedEvents() : [];
    for (const ev of events.length ? events : [e]) drawing.push(local(ev));
    paint();
  });
  const end = () => {
    if (!drawing) return;
    drawing = null;
    refresh();
  };
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);

  for (const type of ['pointerdown', 'pointerup', 'click', 'dblclick', 'wheel']) {
    pad.addEventListener(type, (e) => e.stopPropagation());
  }
  // A mouse press on the pad must not take the focus from the field it writes into.
  pad.addEventListener('mousedown', (e) => {
    e.preventDefault();
    e.stopPropagation();
  });

  // Enter and Escape belong to the pad even over a dialog that listens for Escape itself.
  const stopKeys = catchKeysFirst((e) => {
    if (e.key !== 'Enter' && e.key !== 'Escape') return false;
    if (e.key === 'Enter') accept();
    else {
      close();
      options.onCancel?.();
    }
    return true;
  });

  function close(): void {
    if (closeOpenPad !== close) return;
    closeOpenPad = null;
    stopKeys();
    pad.remove();
  }

  function accept(): void {
    const text = recognizeNumber(strokes);
    close();
    if (text) options.onDone(text);
    else options.onCancel?.();
  }

  closeOpenPad = close;
  document.body.appendChild(pad);
  refresh();
  place(pad, options.anchor);
}

/** Centred over the anchor, 10 px above it (below it when there is no room),
 * and kept 8 px inside the window. */
function place(pad: HTMLElement, anchor: HTMLElement): void {
  const a = anchor.getBoundingClientRect();
  const w = pad.offsetWidth || padWidth;
  const h = pad.offsetHeight || padHeight;
  let left = a.left + a.width / 2 - w / 2;
  let top = a.top - 10 - h;
  if (top < 8) top = a.bottom + 10;
  left = Math.min(Math.max(8, left), window.innerWidth - 8 - w);
  top = Math.min(Math.max(8, top), window.innerHeight - 8 - h);
  pad.style.position = 'fixed';
  pad.style.left = `${Math.round(left)}px`;
  pad.style.top = `${Math.round(top)}px`;
}
