// What the engine needs of the command line.
import type { CommandOption } from './command-types';

export type FlashKind = 'info' | 'error';

export interface CommandUi {
  setPrompt(prompt: string, options: readonly CommandOption[], hint?: string): void;
  /** The idle line; `text` names the selection, empty when nothing is selected. */
  setIdle(text: string): void;
  setPanel(element: HTMLElement | null): void;
  clearInput(): void;
  flash(text: string, kind?: FlashKind): void;
}
