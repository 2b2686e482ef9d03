// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { CommandEngine } from './command-engine';
import { CommandLine } from './command-line';
import type { CommandDefinition } from './command-types';
import { DrawingDocument } from '../document/drawing-document';
import { StubView, settleMicrotasks } from './testing/engine-harness';

function setup() {
  const flashes: string[] = [];
  const submitted: string[] = [];
  let engine!: CommandEngine;
  const line = new CommandLine({
    onSubmit: (t) => {
      submitted.push(t);
      engine.submit(t);
    },
    onOption: (k) => engine.selectOption(k),
    onEscape: () => engine.escape(),
    suggest: (t) => engine.findCommands(t),
    isIdle: () => !engine.isRunning,
    onFlash: (t) => flashes.push(t),
  });
  engine = new CommandEngine(new DrawingDocument(), new StubView(), line, 'mm');
  const ran: string[] = [];
  const cmd = (id: string, label: string, aliases: string[]): CommandDefinition => ({
    id,
    label,
    aliases,
    group: 'draw',
    icon: id,
    run: async (ctx) => {
      ran.push(id);
      await ctx.getPoint({ prompt: 'Startpunkt', options: [{ key: 'close', label: 'Schließen', value: 'aus' }] });
    },
  });
  engine.register([cmd('lasso', 'Lasso', []), cmd('line', 'Linie', ['L']), cmd('polyline', 'Polylinie', ['PL'])]);
  document.body.replaceChildren(line.root);
  return { line, engine, flashes, submitted, ran };
}

const key = (line: CommandLine, k: string) => {
  const e = new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true });
  line.input.dispatchEvent(e);
  return e;
};
const type = (line: CommandLine, text: string) => {
  line.input.value = text;
  line.input.dispatchEvent(new Event('input'));
};

describe('CommandLine', () => {
  it('builds the widget and shows the idle line', () => {
    const { line } = setup();
    expect(line.root.className).toBe('cmdline');
    expect(line.input.getAttribute('placeholder')).toBe('Befehl oder Wert eingeben …');
    expect(line.promptEl.textContent).toBe('Befehl:');
    expect(line.hintEl.textContent).toBe(
      'Werkzeug wählen oder Befehl tippen (z. B. L, Rechteck, Kreis) · Enter = letzten Befehl wiederholen',
    );
    line.setIdle('1 Objekt gewählt');
    expect(line.hintEl.textContent).toBe('1 Objekt gewählt · Entf = löschen · Esc = Auswahl aufheben');
  });

  it('"L" lists the line command first; arrow down and Enter run the highlighted suggestion', async () => {
    const { line, ran, submitted } = setup();
    type(line, 'L');
    expect(line.suggestions.map((d) => d.id)).toEqual(['line', 'lasso']);
    expect(line.suggestEl.hidden).toBe(false);
    expect(line.suggestEl.querySelector('.cmd-sug.on')?.textContent).toBe('LinieL');
    key(line, 'ArrowDown');
    key(line, 'ArrowDown'); // wraps round
    key(line, 'ArrowDown');
    expect(key(line, 'Enter').defaultPrevented).toBe(true);
    await settleMicrotasks();
    expect(submitted).toEqual(['lasso']);
    expect(ran).toEqual(['lasso']);
    expect(line.root.classList.contains('running')).toBe(true);
    expect(line.promptEl.textContent).toBe('Startpunkt');
    expect(line.optionsEl.querySelector('.cmd-opt')?.textContent).toBe('Schließen=aus');
  });

  it('Tab completes the label; option buttons choose; Escape clears text first, then cancels', async () => {
    const { line, engine } = setup();
    type(line, 'pol');
    key(line, 'Tab');
    expect(line.input.value).toBe('Polylinie');
    key(line, 'Enter');
    await settleMicrotasks();
    expect(engine.activeCommand?.id).toBe('polyline');
    type(line, '12');
    key(line, 'Escape');
    expect(line.input.value).toBe('');
    expect(engine.isRunning).toBe(true);
    key(line, 'Escape');
    await settleMicrotasks();
    expect(engine.isRunning).toBe(false);
    expect(line.root.classList.contains('running')).toBe(false);
  });

  it('Space on an empty line repeats the last command', async () => {
    const { line, engine, ran } = setup();
    type(line, 'Linie');
    key(line, 'Enter');
    await settleMicrotasks();
    engine.escape();
    await settleMicrotasks();
    key(line, ' ');
    await settleMicrotasks();
    expect(ran).toEqual(['line', 'line']);
  });

  it('shows a panel with a close button that only hides the slot', () => {
    const { line } = setup();
    const el = document.createElement('div');
    line.setPanel(el);
    expect(line.panelEl.hidden).toBe(false);
    (line.panelEl.querySelector('.cmd-panel-close') as HTMLButtonElement).click();
    expect(line.panelEl.hidden).toBe(true);
    line.setPanel(null);
    expect(line.panelEl.children).toHaveLength(0);
  });
});
