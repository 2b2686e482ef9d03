// The one command line under the views: names commands with suggestions while
// idle, shows the running command's question, options and hint, and takes
// typed answers. What a line does is the engine's business.
import { makeElement } from '../base/element';
import { hasPenBridge, setPenAction, writeWithPenBridge } from '../base/pen-input';
import { openNumberPad } from '../base/handwriting-pad';
import { makeIcon } from '../base/icons';
import type { CommandDefinition, CommandOption } from './command-types';
import type { CommandUi, FlashKind } from './command-ui';

export interface CommandLineHandlers {
  onSubmit(text: string): void;
  onOption(key: string): void;
  onEscape(): void;
  suggest(text: string): readonly CommandDefinition[];
  isIdle(): boolean;
  onFlash(text: string, kind: FlashKind): void;
}

const maxSuggestions = 7;

// What a closed command line answers with: the web engine may keep its input (the field last typed
// into) past the end of its workspace, and must then find nothing of the workspace behind it.
const inertHandlers: CommandLineHandlers = {
  onSubmit: () => undefined,
  onOption: () => undefined,
  onEscape: () => undefined,
  suggest: () => [],
  isIdle: () => true,
  onFlash: () => undefined,
};

export class CommandLine implements CommandUi {
  h: CommandLineHandlers;
  readonly root: HTMLDivElement;
  readonly input: HTMLInputElement;
  readonly promptEl: HTMLSpanElement;
  readonly optionsEl: HTMLSpanElement;
  readonly hintEl: HTMLDivElement;
  readonly suggestEl: HTMLDivElement;
  readonly panelEl: HTMLDivElement;
  suggestions: CommandDefinition[] = [];
  suggestIndex = 0;

  constructor(handlers: CommandLineHandlers) {
    this.h = handlers;
    this.promptEl = makeElement('span', { class: 'cmd-prompt' });
    this.optionsEl = makeElement('span', { class: 'cmd-options' });
    this.hintEl = makeElement('div', { class: 'cmd-hint' });
    this.suggestEl = makeElement('div', { class: 'cmd-suggest', role: 'listbox', hidden: true });
    this.panelEl = makeElement('div', { class: 'cmd-panel', hidden: true });
    this.input = makeElement('input', {
      class: 'cmd-input',
      type: 'text',
      spellcheck: 'false',
      autocomplete: 'off',
      'aria-label': 'Befehlszeile',
      placeholder: 'Befehl oder Wert eingeben …',
    });

    const touchButton = (cls: string, title: string, content: Node | string, onClick: () => void, label?: string) =>
      makeElement(
        'button',
        { type: 'button', class: `cmd-touch-btn ${cls}`, title, 'aria-label': label ?? title, onClick: () => onClick() },
        content,
      );
    const touch = makeElement(
      'div',
      { class: 'cmd-touch' },
      touchButton('cmd-pen', 'Wert mit dem Stift schreiben', makeIcon('handwrite', 18), () => this.writeValue()),
      touchButton('cmd-kbd', 'Wert eintippen', '123', () => {
        const on = this.root.classList.toggle('typing');
        if (on) this.input.focus();
      }),
      touchButton(
        'cmd-done',
        'Fertig (Enter)',
        makeIcon('check', 18),
        () => {
          this.h.onSubmit(this.input.value);
          this.root.classList.remove('typing');
        },
        'Fertig',
      ),
      touchButton(
        'cmd-cancel',
        'Abbrechen (Esc)',
        makeIcon('close', 18),
        () => {
          this.clearInput();
          this.h.onEscape();
          this.root.classList.remove('typing');
        },
        'Abbrechen',
      ),
    );

    this.root = makeElement(
      'div',
      { class: 'cmdline' },
      this.suggestEl,
      this.panelEl,
      makeElement(
        'div',
        { class: 'cmd-main' },
        makeElement('div', { class: 'cmd-text' }, makeElement('div', { class: 'cmd-line1' }, this.promptEl, this.optionsEl), this.hintEl),
        this.input,
        touch,
      ),
    );

    this.input.addEventListener('keydown', (e) => this.onKey(e));
    this.input.addEventListener('input', () => this.updateSuggestions());
    this.input.addEventListener('blur', () => setTimeout(() => this.hideSuggestions(), 150));
    // The page's pen routing runs this on a pen tap on the input.
    setPenAction(this.input, () => this.penAction());

    this.setIdle('');
  }

  /** A pen tap on the field: the number pad while a command runs; when idle the
   * bridge's text (sent with Enter) or, without a bridge, the keyboard. */
  private penAction(): void {
    if (!this.h.isIdle()) {
      this.writeValue();
      return;
    }
    if (!hasPenBridge()) {
      this.input.focus();
      return;
    }
    void writeWithPenBridge(this.input).then((text) => {
      if (text === null) return;
      this.input.value = text;
      this.updateSuggestions();
      this.input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
  }

  /** Opens the handwriting pad; a recognised value is submitted. */
  writeValue(): void {
    openNumberPad({
      anchor: this.root,
      unit: '',
      onDone: (text) => {
        this.h.onSubmit(text);
        this.clearInput();
      },
      onKeyboard: () => this.input.focus(),
      onCancel: () => {},
    });
  }

  setPrompt(prompt: string, options: readonly CommandOption[], hint?: string): void {
    this.root.classList.add('running');
    this.promptEl.textContent = prompt;
    this.optionsEl.replaceChildren(...options.map((o) => this.optionButton(o)));
    this.hintEl.textContent = hint ?? '';
    this.hideSuggestions();
  }

  private optionButton(o: CommandOption): HTMLButtonElement {
    return makeElement(
      'button',
      {
        type: 'button',
        class: 'cmd-opt',
        title: 'Option wählen (oder Namen eintippen)',
        onClick: () => {
          this.h.onOption(o.key);
          this.input.focus();
        },
      },
      o.label,
      o.value !== undefined ? makeElement('span', { class: 'cmd-opt-val' }, `=${o.value}`) : null,
    );
  }

  setIdle(text: string): void {
    this.root.classList.remove('running', 'typing');
    this.promptEl.textContent = 'Befehl:';
    this.optionsEl.replaceChildren();
    this.hintEl.textContent = text
      ? `${text} · Entf = löschen · Esc = Auswahl aufheben`
      : 'Werkzeug wählen oder Befehl tippen (z. B. L, Rechteck, Kreis) · Enter = letzten Befehl wiederholen';
  }

  setPanel(element: HTMLElement | null): void {
    if (!element) {
      this.panelEl.replaceChildren();
      this.panelEl.hidden = true;
      return;
    }
    const close = makeElement(
      'button',
      {
        type: 'button',
        class: 'icon-btn cmd-panel-close',
        title: 'Ausblenden',
        'aria-label': 'Feld ausblenden',
        onClick: () => {
          this.panelEl.hidden = true;
        },
      },
      makeIcon('close', 14),
    );
    this.panelEl.replaceChildren(element, close);
    this.panelEl.hidden = false;
  }

  clearInput(): void {
    this.input.value = '';
    this.hideSuggestions();
  }

  flash(text: string, kind: FlashKind = 'info'): void {
    this.h.onFlash(text, kind);
  }

  /** Typing anywhere outside a field goes to the command line. */
  focusWith(): void {
    if (document.activeElement !== this.input) this.input.focus();
  }

  private get suggestionsOpen(): boolean {
    return this.suggestions.length > 0 && !this.suggestEl.hidden;
  }

  onKey(e: KeyboardEvent): void {
    const open = this.suggestionsOpen;
    if (open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
      e.preventDefault();
      const n = this.suggestions.length;
      this.suggestIndex = (this.suggestIndex + (e.key === 'ArrowDown' ? 1 : -1) + n) % n;
      this.renderSuggestions();
      return;
    }
    if (open && e.key === 'Tab') {
      e.preventDefault();
      this.input.value = this.suggestions[this.suggestIndex].label;
      this.updateSuggestions();
      return;
    }
    if (e.key === 'Enter' || (e.key === ' ' && this.input.value.trim() === '')) {
      e.preventDefault();
      e.stopPropagation();
      const text = open && this.h.isIdle() ? this.suggestions[this.suggestIndex].id : this.input.value;
      this.h.onSubmit(text);
      return;
    }
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      if (this.input.value) this.clearInput();
      else {
        this.h.onEscape();
        this.input.blur();
      }
    }
  }

  updateSuggestions(): void {
    if (!this.h.isIdle()) {
      this.hideSuggestions();
      return;
    }
    this.suggestions = this.h.suggest(this.input.value).slice(0, maxSuggestions);
    this.suggestIndex = 0;
    this.renderSuggestions();
  }

  renderSuggestions(): void {
    if (this.suggestions.length === 0) {
      this.hideSuggestions();
      return;
    }
    this.suggestEl.replaceChildren(
      ...this.suggestions.map((d, i) => {
        const on = i === this.suggestIndex;
        const b = makeElement(
          'button',
          { type: 'button', class: on ? 'cmd-sug on' : 'cmd-sug', role: 'option', 'aria-selected': on ? 'true' : 'false' },
          d.label,
          makeElement('span', { class: 'cmd-sug-alias' }, d.aliases.slice(0, 2).join(' · ')),
        );
        // Pressing runs the command at once and leaves the focus in the input.
        b.addEventListener('mousedown', (e) => {
          e.preventDefault();
          this.h.onSubmit(d.id);
        });
        return b;
      }),
    );
    this.suggestEl.hidden = false;
  }

  hideSuggestions(): void {
    this.suggestEl.hidden = true;
  }

  /** Ends the command line: from now on it answers nothing and holds nothing of its owner. */
  dispose(): void {
    this.h = inertHandlers;
  }
}
