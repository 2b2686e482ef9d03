// The screen shown while no project is open: brand, the three actions, the recent projects and the
// automatic backups. It reports the user's choice through its hooks and changes nothing itself
// apart from removing list entries.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { loadSettings } from '../base/app-settings';
import { isAndroid } from '../base/platform';
import { loadRecentList, removeRecentEntry, type RecentEntry } from '../base/recent-projects';
import { relativeTime } from '../base/relative-time';
import { isAppShell } from '../base/shell';
import { formatLength, type LengthUnit } from '../geometry/length';
import { appName, appVersion } from '../project/project-data';
import { signatureImage } from './brand-marks';
import type { ShellServices } from './shell-services';
import { deleteBackup, loadBackupList, type BackupEntry } from './project-backups';
import { countText } from '../base/german-count';

export interface StartScreenHooks {
  onNew(): void;
  onOpen(): void;
  onImport(): void;
  onOpenRecent(entry: RecentEntry): void;
  onOpenBackup(entry: BackupEntry): void;
}

export const platformName = (): string => (isAndroid ? 'Android' : isAppShell ? 'Desktop' : 'Browser-Vorschau');

function sizeText(widthMm: number, depthMm: number, unit: LengthUnit): string {
  if (!(widthMm > 0) || !(depthMm > 0)) return 'ohne Arbeitsfläche';
  return `${formatLength(widthMm, unit)} × ${formatLength(depthMm, unit)}`;
}

function thumbFrame(cls: string, dataUrl: string | null, badge?: Node): HTMLElement {
  return makeElement(
    'div',
    { class: cls },
    dataUrl ? makeElement('img', { src: dataUrl, alt: '', draggable: 'false' }) : null,
    badge ?? null,
  );
}

function card(
  kind: 'recent' | 'backup',
  title: string,
  thumb: HTMLElement,
  name: string,
  meta: string,
  onOpen: () => void,
  removeTitle: string,
  onRemove: () => void,
): HTMLElement {
  const remove = makeElement(
    'button',
    {
      type: 'button',
      class: `${kind}-remove`,
      title: removeTitle,
      'aria-label': removeTitle,
      onClick: (event: Event) => {
        event.stopPropagation();
        onRemove();
      },
    },
    makeIcon('close', 14),
  );
  return makeElement(
    'div',
    {
      class: `${kind}-card`,
      role: 'button',
      tabindex: '0',
      title,
      onClick: () => onOpen(),
      onKeydown: (event: Event) => {
        const key = (event as KeyboardEvent).key;
        if (key === 'Enter' || key === ' ') {
          event.preventDefault();
          onOpen();
        }
      },
    },
    thumb,
    makeElement('div', { class: `${kind}-name` }, name),
    makeElement('div', { class: `${kind}-meta` }, meta),
    remove,
  );
}

function emptyNote(cls: string, head: string, text: string): HTMLElement {
  return makeElement('div', { class: cls }, makeElement('strong', {}, head), makeElement('p', {}, text));
}

function fillRecent(list: HTMLElement, hooks: StartScreenHooks): void {
  const entries = loadRecentList();
  const unit = loadSettings().defaultUnit;
  if (entries.length === 0) {
    list.replaceChildren(
      emptyNote('recent-empty', 'Noch keine Projekte.', 'Leg mit „Neue Datei“ los oder öffne eine vorhandene .prcad-Datei.'),
    );
    return;
  }
  list.replaceChildren(
    ...entries.map((entry) =>
      card(
        'recent',
        entry.path ?? entry.name,
        thumbFrame('recent-thumb', entry.thumbnail),
        entry.name,
        `${sizeText(entry.widthMm, entry.depthMm, unit)} · ${relativeTime(entry.openedAt)}`,
        () => hooks.onOpenRecent(entry),
        'Aus der Liste entfernen (Datei bleibt erhalten)',
        () => {
          void removeRecentEntry(entry.id).finally(() => fillRecent(list, hooks));
        },
      ),
    ),
  );
}

function fillBackups(list: HTMLElement, hooks: StartScreenHooks): void {
  const entries = loadBackupList();
  const unit = loadSettings().defaultUnit;
  if (entries.length === 0) {
    list.replaceChildren(
      emptyNote('backup-empty', 'Noch keine Sicherungen.', 'Beim Zeichnen sichert Quarvel automatisch – mit allen Schritten.'),
    );
    return;
  }
  list.replaceChildren(
    ...entries.map((entry) =>
      card(
        'backup',
        `Sicherung von „${entry.name}“ öffnen (${countText(entry.steps, 'Schritt', 'Schritte')} zum Rückgängigmachen)`,
        thumbFrame('backup-thumb', entry.thumbnail, makeElement('span', { class: 'backup-badge' }, makeIcon('history', 12), String(entry.steps))),
        entry.name,
        `${sizeText(entry.widthMm, entry.depthMm, unit)} · ${relativeTime(entry.savedAt)}`,
        () => hooks.onOpenBackup(entry),
        'Sicherung löschen',
        () => {
          void deleteBackup(entry.id).finally(() => fillBackups(list, hooks));
        },
      ),
    ),
  );
}

function bigButton(icon: string, label: string, key: string, primary: boolean, onClick: () => void, title?: string): HTMLElement {
  return makeElement(
    'button',
    { type: 'button', class: `btn btn-xl ${primary ? 'btn-primary' : 'btn-secondary'}`, title, onClick: () => onClick() },
    makeIcon(icon, 22),
    makeElement('span', {}, label),
    makeElement('span', { class: 'btn-key' }, key),
  );
}

/** The start screen; the info, settings and sync buttons are off where `services` lacks them. */
export function buildStartScreen(hooks: StartScreenHooks, services: ShellServices): HTMLElement {
  const brand = makeElement(
    'div',
    { class: 'brand' },
    makeElement('img', { class: 'brand-signature', src: signatureImage, alt: '' }),
    makeElement('div', { class: 'brand-rule' }),
    makeElement('div', { class: 'brand-name' }, 'CAD · CAM · Skizze'),
    makeElement(
      'h1',
      { class: 'app-title' },
      makeElement('span', { class: 'app-title-brand' }, appName.slice(0, 5)),
      makeElement('span', { class: 'app-title-product' }, appName.slice(5)),
    ),
    makeElement('p', { class: 'brand-claim' }, 'Skizzieren. Konstruieren. Fräsen.'),
  );
  const info = makeElement(
    'button',
    { type: 'button', class: 'link-btn', onClick: () => services.openInfoDialog?.(), disabled: !services.openInfoDialog },
    'Info / Lizenzen',
  );
  const side = makeElement(
    'div',
    { class: 'start-side' },
    brand,
    bigButton('plus', 'Neue Datei', 'Strg+N', true, hooks.onNew),
    bigButton('folder', 'Datei öffnen', 'Strg+O', false, hooks.onOpen),
    bigButton(
      'import',
      'Datei importieren',
      'Strg+I',
      false,
      hooks.onImport,
      'DXF, SVG, STEP, 3DM (Rhino) oder STL in ein neues Projekt laden',
    ),
    makeElement(
      'div',
      { class: 'start-foot' },
      makeElement('span', {}, `Version ${appVersion} Beta`),
      makeElement('span', { class: 'dot' }, '·'),
      makeElement('span', {}, platformName()),
      makeElement('span', { class: 'dot' }, '·'),
      info,
    ),
  );

  const recent = makeElement('div', { class: 'recent' });
  const backups = makeElement('div', { class: 'backup' });
  fillRecent(recent, hooks);
  fillBackups(backups, hooks);

  const tools = makeElement(
    'div',
    { class: 'start-tools' },
    makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary',
        title: 'Einstellungen (hell/dunkel, Hintergrund)',
        disabled: !services.openSettingsDialog,
        onClick: () => services.openSettingsDialog?.(),
      },
      makeIcon('gear', 18),
      makeElement('span', {}, 'Einstellungen'),
    ),
  );
  if (isAppShell) {
    const sync: HTMLElement = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary',
        title: 'Sync: an/aus, Live-Ansicht vom Handy, Verbindungen',
        disabled: !services.openSyncMenu,
        onClick: () => services.openSyncMenu?.(sync),
      },
      makeIcon('sync', 18),
      makeElement('span', {}, 'Sync'),
    );
    tools.append(sync);
  }

  const main = makeElement(
    'div',
    { class: 'start-main' },
    tools,
    makeElement('section', {}, makeElement('h2', { class: 'section-title' }, 'Zuletzt gespeichert'), recent),
    makeElement('section', {}, makeElement('h2', { class: 'section-title' }, 'Sicherungen'), backups),
  );
  return makeElement('div', { class: `start${isAndroid ? ' mobile-start' : ''}`, 'data-built-at': String(Date.now()) }, side, main);
}
