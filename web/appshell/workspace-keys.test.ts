// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CommandEngine } from '../commands/command-engine';
import type { DrawingDocument } from '../document/drawing-document';
import { bindWorkspaceKeys, type WorkspaceKeyActions } from './workspace-keys';

let unbind: () => void = () => undefined;
let input: HTMLInputElement;
let actions: WorkspaceKeyActions & Record<string, ReturnType<typeof vi.fn>>;
const state = { running: false, selection: new Set<string>() };

beforeEach(() => {
  input = document.createElement('input');
  document.body.append(input);
  state.running = false;
  state.selection = new Set();
  const fn = () => vi.fn();
  actions = {
    commandInput: input,
    engine: { get isRunning() { return state.running; }, submit: vi.fn() } as unknown as CommandEngine,
    doc: { get selection() { return state.selection; }, selectAll: vi.fn() } as unknown as DrawingDocument,
    undo: fn(), redo: fn(), importFile: fn(), toggleLayout: fn(), toggleSnap: fn(), pointsOn: fn(), hideGrips: fn(),
    zoomAll: fn(), escape: fn(), deleteSelection: fn(), focusCommandLine: fn(), toggleWheel: fn(), lastPointer: () => null,
  } as unknown as typeof actions;
  unbind = bindWorkspaceKeys(actions);
});
afterEach(() => {
  unbind();
  document.body.replaceChildren();
});

function press(key: string, init: KeyboardEventInit = {}, target: Element = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe('workspace keys', () => {
  it('maps the shortcuts, also while the command line has the focus, and suppresses their default', () => {
    input.focus();
    const cases: [string, KeyboardEventInit, string][] = [
      ['z', { ctrlKey: true }, 'undo'],
      ['y', { ctrlKey: true }, 'redo'],
      ['Z', { ctrlKey: true, shiftKey: true }, 'redo'],
      ['i', { metaKey: true }, 'importFile'],
      ['m', { ctrlKey: true }, 'toggleLayout'],
      ['F9', {}, 'toggleSnap'],
      ['F10', {}, 'pointsOn'],
      ['F11', {}, 'hideGrips'],
    ];
    for (const [key, init, action] of cases) {
      const event = press(key, init, input);
      expect(actions[action], key).toHaveBeenCalledTimes(1);
      expect(event.defaultPrevented, key).toBe(true);
      actions[action].mockClear();
    }
  });

  it('Tab and Home need a free command line; Ctrl+A selects all then', () => {
    input.focus();
    input.value = 'Li';
    press('Tab', {}, input);
    press('Home', {}, input);
    press('a', { ctrlKey: true }, input);
    expect(actions.toggleWheel).not.toHaveBeenCalled();
    expect(actions.zoomAll).not.toHaveBeenCalled();
    expect(actions.doc.selectAll).not.toHaveBeenCalled();
    input.value = '';
    press('Tab', {}, input);
    press('Home', { shiftKey: true }, input);
    press('a', { ctrlKey: true }, input);
    expect(actions.toggleWheel).toHaveBeenCalledTimes(1);
    expect(actions.zoomAll).toHaveBeenCalledWith(true);
    expect(actions.doc.selectAll).toHaveBeenCalledTimes(1);
  });

  it('Delete and Backspace remove only an idle selection; Escape, Enter and letters act outside the command line', () => {
    press('Delete');
    state.selection = new Set(['a']);
    state.running = true;
    press('Backspace');
    expect(actions.deleteSelection).not.toHaveBeenCalled();
    state.running = false;
    press('Delete');
    expect(actions.deleteSelection).toHaveBeenCalledTimes(1);
    press('Escape');
    expect(actions.escape).toHaveBeenCalledTimes(1);
    press(' ');
    expect(actions.engine.submit).toHaveBeenCalledWith('');
    const letter = press('k');
    expect(actions.focusCommandLine).toHaveBeenCalledTimes(1);
    expect(letter.defaultPrevented).toBe(false);
  });

  it.each([
    ['Delete', '', 1],
    ['Delete', 'Li', 0],
    ['Backspace', '', 0],
  ])('%s in the command line holding "%s" removes the selection %d time(s)', (key, text, times) => {
    state.selection = new Set(['a']);
    input.focus();
    input.value = text;
    const event = press(key, {}, input);
    expect(actions.deleteSelection).toHaveBeenCalledTimes(times);
    expect(event.defaultPrevented).toBe(times > 0);
  });

  it('does nothing while a dialog is open or the focus is in another field', () => {
    const overlay = document.createElement('div');
    overlay.className = 'overlay';
    document.body.append(overlay);
    press('z', { ctrlKey: true });
    overlay.remove();
    const other = document.createElement('textarea');
    document.body.append(other);
    other.focus();
    press('z', { ctrlKey: true }, other);
    press('F9', {}, other);
    expect(actions.undo).not.toHaveBeenCalled();
    expect(actions.toggleSnap).not.toHaveBeenCalled();
  });
});
