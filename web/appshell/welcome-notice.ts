// The notice on first start. Until "Los geht’s" is pressed no global key works: a capturing key
// listener stops every key that does not come from inside the notice (or the info dialog above it).
import { loadSettings, saveSettings } from '../base/app-settings';
import { makeElement } from '../base/element';
import type { InfoTab, ShellServices } from './shell-services';
import { shortNotice as points } from './info-dialog-texts';

export const noticeVersion = '2026-12-13b';

export interface TermsAcceptance {
  readonly version: string;
  readonly at: string;
}

export function isNoticeAccepted(): boolean {
  const stored = (loadSettings() as unknown as { termsAccepted?: Partial<TermsAcceptance> }).termsAccepted;
  return !!stored && stored.version === noticeVersion;
}

export function acceptNotice(now: Date = new Date()): void {
  const termsAccepted: TermsAcceptance = { version: noticeVersion, at: now.toISOString() };
  saveSettings({ termsAccepted } as unknown as Parameters<typeof saveSettings>[0]);
}


/** The first-start notice, with the info dialog's pages from `services` where it has them. */
export function showWelcome(services: ShellServices): Promise<void> {
  if (isNoticeAccepted()) return Promise.resolve();
  return new Promise((resolve) => {
    const openInfo = (tab: InfoTab) => () => {
      services.openInfoDialog?.(tab);
      // The info dialog sits above the notice.
      const overlays = document.querySelectorAll<HTMLElement>('.overlay:not(.welcome-overlay)');
      const last = overlays[overlays.length - 1];
      if (last) last.style.zIndex = '9100';
    };
    const infoButton = (label: string, tab: InfoTab) =>
      makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm', disabled: !services.openInfoDialog, onClick: openInfo(tab) }, label);
    const go = makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => done() }, 'Los geht’s');
    const dialog = makeElement(
      'div',
      { class: 'dialog welcome', role: 'dialog', 'aria-modal': 'true' },
      makeElement('h2', {}, 'Willkommen bei Quarvel (Beta)'),
      makeElement(
        'ul',
        { class: 'notice-short' },
        ...points.map(([lead, rest]) => makeElement('li', {}, makeElement('strong', {}, lead), ' ', rest)),
      ),
      makeElement(
        'div',
        { class: 'dialog-buttons' },
        infoButton('Lizenz und Hinweise', 'terms'),
        infoButton('Datenschutz', 'privacy'),
        infoButton('Verwendete Software', 'licenses'),
      ),
      makeElement('div', { class: 'dialog-buttons' }, go),
    );
    const overlay = makeElement('div', { class: 'overlay welcome-overlay' }, dialog);

    const guard = (event: KeyboardEvent) => {
      // A notice taken off the page by anything else must not keep holding the keys.
      if (!overlay.isConnected) {
        removeGuard();
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey) {
        // Shortcuts never reach the page while the notice is open.
        if (!services.isInfoDialogOpen?.()) {
          event.preventDefault();
          event.stopImmediatePropagation();
        }
        return;
      }
      if (dialog.contains(event.target as Node)) return;
      if (services.isInfoDialogOpen?.()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };

    function removeGuard(): void {
      window.removeEventListener('keydown', guard, true);
      window.removeEventListener('keyup', guard, true);
    }

    function done(): void {
      acceptNotice();
      removeGuard();
      overlay.remove();
      resolve();
    }

    window.addEventListener('keydown', guard, true);
    window.addEventListener('keyup', guard, true);
    document.body.appendChild(overlay);
    go.focus();
  });
}
