// The toolbar at the left edge of the workspace: a tab strip and a column of command buttons for
// the current tab. It only shows and starts commands; the workspace decides how they run.
import { makeElement } from '../base/element';
import { hasIcon, makeIcon } from '../base/icons';
import type { CommandDefinition } from '../commands/command-types';
import { toolbarTabs, type ToolbarTab, type ToolbarTabId } from './command-registry';
import { softHyphenated } from './wheel-dom';

/** The tooltip of a tool button: the label, and the first typed alias in parentheses. */
export function toolTooltip(def: CommandDefinition): string {
  const alias = def.aliases[0];
  return alias ? `${def.label} (${alias})` : def.label;
}

export class Toolbar {
  readonly root: HTMLElement;
  readonly list: HTMLElement;
  readonly tabs: HTMLButtonElement[];
  active: string | null = null;
  /** Called after the user chose a tab; the owner sets it. */
  onTab: (tab: ToolbarTabId) => void = () => undefined;
  private tab: ToolbarTabId = 'draw';

  constructor(
    readonly commands: ReadonlyMap<string, CommandDefinition>,
    readonly onRun: (id: string) => void,
    private readonly tabList: readonly ToolbarTab[] = toolbarTabs,
  ) {
    this.tabs = tabList.map((t) =>
      makeElement('button', { type: 'button', class: 'tools-tab', role: 'tab', 'data-tab': t.id, onClick: () => this.chooseTab(t.id) }, softHyphenated(t.label)),
    );
    this.list = makeElement('div', { class: 'tools-list', role: 'toolbar', 'aria-orientation': 'vertical' });
    this.root = makeElement(
      'nav',
      { class: 'tools', 'aria-label': 'Werkzeuge' },
      makeElement('div', { class: 'tools-tabs', role: 'tablist' }, ...this.tabs),
      this.list,
    );
    this.render();
  }

  get currentTab(): ToolbarTabId {
    return this.tab;
  }

  /** The command ids of the open tab, in button order. */
  get currentIds(): readonly string[] {
    return this.tabList.find((t) => t.id === this.tab)?.ids ?? [];
  }

  /** Marks the running command; a command that some tab lists brings the first such tab forward. */
  setActive(id: string | null): void {
    this.active = id;
    if (id !== null) {
      const tab = this.tabList.find((t) => t.ids.includes(id));
      if (tab) this.tab = tab.id;
    }
    this.render();
  }

  render(): void {
    this.tabList.forEach((t, i) => {
      const on = t.id === this.tab;
      this.tabs[i].classList.toggle('on', on);
      this.tabs[i].setAttribute('aria-selected', String(on));
    });
    const tab = this.tabList.find((t) => t.id === this.tab);
    const buttons: HTMLElement[] = [];
    for (const id of tab?.ids ?? []) {
      const def = this.commands.get(id);
      if (!def) continue;
      const on = id === this.active;
      buttons.push(
        makeElement(
          'button',
          {
            type: 'button',
            class: on ? 'tool on' : 'tool',
            title: toolTooltip(def),
            'aria-label': def.label,
            'aria-pressed': String(on),
            'data-command': id,
            onClick: () => this.onRun(id),
          },
          hasIcon(def.icon) ? makeIcon(def.icon, 22) : null,
          // Soft hyphens let a long word break in the narrow column instead of being cut.
          makeElement('span', { class: 'tool-label' }, softHyphenated(def.short ?? def.label)),
        ),
      );
    }
    this.list.replaceChildren(...buttons);
  }

  private chooseTab(tab: ToolbarTabId): void {
    this.tab = tab;
    this.render();
    this.onTab(tab);
  }
}
