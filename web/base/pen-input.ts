// Filling form fields with the pen: a pen tap on a number field opens the
// handwriting pad, a pen tap on a text field asks the phone shell's
// handwriting bridge (`QuarvPen`) for text when it exists. Mouse and touch
// input are left alone.
import { openNumberPad } from './handwriting-pad';

export type PointerKind = 'mouse' | 'pen' | 'touch';
type Field = HTMLInputElement | HTMLTextAreaElement;
type PenKind = 'text' | 'number';

interface PenBridge {
  write(requestId: number, label: string, currentText: string, multiline: boolean): void;
}

interface PenGlobals {
  QuarvPen?: PenBridge;
  __quarvPen?: (requestId: number, text: string | null) => void;
}

let lastPointerType: PointerKind = 'mouse';
const penActions = new WeakMap<Field, () => void>();
const bridgeRequests = new Map<number, (text: string | null) => void>();
let nextRequestId = 1;
let routingInstalled = false;

const globals = (): PenGlobals => globalThis as unknown as PenGlobals;

/** True when the most recent pointer press anywhere in the page came from a pen. */
export function lastPointerIsPen(): boolean {
  return lastPointerType === 'pen';
}

/** Records the kind of a pointer press (the routing does this in the capture phase). */
export function notePointerType(type: string): void {
  lastPointerType = type === 'pen' || type === 'touch' ? type : 'mouse';
}

/** Registers the action a pen tap on this field repeats. */
export function setPenAction(input: Field, action: () => void): void {
  penActions.set(input, action);
}

export function hasPenBridge(): boolean {
  const bridge = globals().QuarvPen;
  return !!bridge && typeof bridge.write === 'function';
}

function isField(el: unknown): el is Field {
  return el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;
}

/** The label the bridge shows above its writing area. */
function fieldLabel(input: Field): string {
  const aria = input.getAttribute('aria-label');
  if (aria) return aria;
  const fromLabel = input.labels?.[0]?.querySelector('.field-label')?.textContent;
  if (fromLabel) return fromLabel;
  return input.placeholder || 'Text';
}

/** Asks the handwriting bridge for text for the field; null without a bridge
 * or when the user gave up. The answer fits the field: one line for inputs,
 * at most its maximum length. */
export function writeWithPenBridge(input: Field): Promise<string | null> {
  const g = globals();
  const bridge = g.QuarvPen;
  if (!bridge || typeof bridge.write !== 'function') return Promise.resolve(null);
  if (typeof g.__quarvPen !== 'function') {
    g.__quarvPen = (requestId, text) => {
      const resolve = bridgeRequests.get(requestId);
      if (!resolve) return;
      bridgeRequests.delete(requestId);
      resolve(typeof text === 'string' ? text : null);
    };
  }
  const id = nextRequestId++;
  const untitled = input.value.trim() === 'Unbenannt';
  const multiline = input instanceof HTMLTextAreaElement;
  return new Promise<string | null>((resolve) => {
    bridgeRequests.set(id, resolve);
    try {
      bridge.write(id, fieldLabel(input), untitled ? '' : input.value, multiline);
    } catch {
      bridgeRequests.delete(id);
      resolve(null);
    }
  }).then((text) => {
    if (text === null) return null;
    if (untitled && text === '') return null;
    let out = multiline ? text : text.replace(/\s+/g, ' ').trim();
    if (input.maxLength > 0) out = out.slice(0, input.maxLength);
    return out;
  });
}

function sendKey(input: Field, key: 'Enter' | 'Escape'): void {
  input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

/** For fields that handle Enter and Escape themselves: a pen tap writes into
 * the field and presses Enter (Escape when the user gives up). With a unit the
 * field takes a number from the pad, with null text from the bridge. */
export function handlePenTap(input: Field, unit: string | null): void {
  const keyboard = () =>
    setTimeout(() => {
      input.focus();
      input.select();
    }, 0);
  const action = () =>
    setTimeout(() => {
      if (unit !== null) {
        openNumberPad({
          anchor: input,
          unit,
          onDone: (text) => {
            input.value = text;
            sendKey(input, 'Enter');
          },
          onKeyboard: keyboard,
          onCancel: () => sendKey(input, 'Escape'),
        });
        return;
      }
      void writeWithPenBridge(input).then((text) => {
        if (text === null) {
          sendKey(input, 'Escape');
          return;
        }
        input.value = text;
        sendKey(input, 'Enter');
      });
    }, 0);
  if (unit === null && !hasPenBridge()) {
    keyboard();
    return;
  }
  setPenAction(input, action);
  if (lastPointerIsPen()) action();
  else keyboard();
}

const notPenTypes = new Set(['checkbox', 'radio', 'range', 'color', 'file', 'button', 'submit', 'hidden']);

/** How a pen fills the field, or null when the pen leaves it alone. */
export function penKindOf(el: Field): PenKind | null {
  if (el.readOnly || el.disabled) return null;
  if (el instanceof HTMLInputElement && notPenTypes.has(el.type)) return null;
  if (el.dataset.pen === 'text') return 'text';
  if (el instanceof HTMLInputElement && el.type === 'number') return 'number';
  const mode = el.inputMode || el.getAttribute('inputmode');
  if (mode === 'decimal' || mode === 'numeric') return 'number';
  return 'text';
}

function writeInto(field: Field, text: string): void {
  field.value = field instanceof HTMLInputElement && field.type === 'number' ? text.replace(',', '.') : text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  field.dispatchEvent(new Event('change', { bubbles: true }));
}

function routeTap(field: Field, kind: PenKind): void {
  const action = penActions.get(field);
  if (action) {
    action();
    return;
  }
  if (kind === 'number') {
    const suffix = field.parentElement?.querySelector('.input-suffix')?.textContent ?? '';
    openNumberPad({
      anchor: field,
      unit: suffix,
      onDone: (text) => writeInto(field, text),
      onKeyboard: () => field.focus(),
      onCancel: () => {},
    });
    return;
  }
  void writeWithPenBridge(field).then((text) => {
    if (text !== null) writeInto(field, text);
  });
}

/** Installs the routing once, before the application starts. */
export function installPenRouting(): void {
  if (routingInstalled) return;
  routingInstalled = true;
  let held: { field: Field; kind: PenKind; pointerId: number } | null = null;

  window.addEventListener(
    'pointerdown',
    (e) => {
      notePointerType(e.pointerType);
      if (e.pointerType !== 'pen' || e.button !== 0) return;
      const target = e.target instanceof Element ? e.target.closest('input, textarea') : null;
      if (!isField(target)) return;
      const kind = penKindOf(target);
      if (!kind) return;
      if (kind !== 'number' && !hasPenBridge() && !penActions.has(target)) return;
      held = { field: target, kind, pointerId: e.pointerId };
      // No focus and no on-screen keyboard for a pen tap.
      e.preventDefault();
      target.readOnly = true;
    },
    true,
  );

  const release = (e: PointerEvent) => {
    if (!held || e.pointerId !== held.pointerId) return;
    const { field, kind } = held;
    held = null;
    setTimeout(() => {
      field.readOnly = false;
      if (field.isConnected) routeTap(field, kind);
    }, 60);
  };
  window.addEventListener('pointerup', release, true);
  window.addEventListener('pointercancel', release, true);

  window.addEventListener(
    'pointerover',
    (e) => {
      if (hasPenBridge()) return;
      const overField = e.target instanceof Element && e.target.closest('input, textarea') !== null;
      document.documentElement.classList.toggle('pen-text', e.pointerType === 'pen' && overField);
    },
    true,
  );
}
