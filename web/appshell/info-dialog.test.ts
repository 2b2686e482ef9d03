// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { infoTextNodes, isInfoDialogOpen, licenceFailedText, licenceLoadingText, openInfoDialog } from './info-dialog';

const fetchMock = vi.fn();
const settle = async () => {
  for (let i = 0; i < 4; i++) await new Promise((r) => setTimeout(r, 0));
};
const tabButtons = () => [...document.querySelectorAll<HTMLButtonElement>('.info-dialog [role=tab]')];
const selected = () => tabButtons().filter((b) => b.getAttribute('aria-selected') === 'true').map((b) => b.textContent);
const page = () => document.querySelector('.info-dialog .info-page') as HTMLElement;
const tab = (label: string) => tabButtons().find((b) => b.textContent === label)!;
const licence = () => page().querySelector('pre')?.textContent;
const headings = () => [...page().querySelectorAll('h3')].map((h) => h.textContent);

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (url: string) => new Response(`Text von ${url}`, { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.querySelectorAll('.overlay').forEach((o) => o.remove());
});

describe('info dialog', () => {
  it('is a wide modal with the five tabs in order, opening on the program page', () => {
    const modal = openInfoDialog();
    expect(modal.root.classList.contains('info-dialog')).toBe(true);
    expect(modal.root.classList.contains('modal-wide')).toBe(true);
    expect(modal.root.querySelector('h2')?.textContent).toBe('Info / Lizenzen');
    expect(modal.root.querySelector('[role=tablist]')).not.toBeNull();
    expect(tabButtons().map((b) => b.textContent)).toEqual(['Über', 'Lizenz und Hinweise', 'Datenschutz', 'Impressum', 'Verwendete Software']);
    expect(selected()).toEqual(['Über']);
    expect(page().textContent).toContain('Version 0.17.2');
    expect(page().querySelector('.info-beta')?.textContent).toBe('Beta');
    expect(headings()).toEqual(['Fehler melden', 'Mitmachen', 'Texte im Netz', 'Open CASCADE', 'Das Wichtigste in Kürze']);
    expect(page().querySelectorAll('.notice-short li strong').length).toBe(4);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('opens on the given tab; the texts carry their section headings', () => {
    openInfoDialog('privacy');
    expect(selected()).toEqual(['Datenschutz']);
    expect(headings()).toHaveLength(11);
    expect(headings()[10]).toBe('11. Veränderte Fassungen von anderen');
    tab('Lizenz und Hinweise').click();
    expect(headings()).toEqual([
      '1. Quarvel ist Open Source',
      '2. Lizenzhinweis',
      '3. Logo und Signatur',
      '4. Verwendete Open-Source-Software',
      '5. Bitte beachten: Beta-Version',
      '6. Haftung',
      '7. Mitmachen',
      '8. Kontakt und ältere Versionen',
      'Lizenztext (Original, englisch)',
    ]);
    tab('Impressum').click();
    expect(headings()[0]).toBe('Entwickler und Kontakt');
  });

  it('a licence file reads "Wird geladen …" first, then its text; switching away and back loads it again', async () => {
    openInfoDialog('licenses');
    expect(licence()).toBe(licenceLoadingText);
    await settle();
    expect(licence()).toBe('Text von /lizenzen/THIRD_PARTY_LICENSES.txt');
    tab('Über').click();
    expect(licence()).toBeUndefined();
    tab('Verwendete Software').click();
    await settle();
    expect(fetchMock.mock.calls.map((c) => c[0])).toEqual(['/lizenzen/THIRD_PARTY_LICENSES.txt', '/lizenzen/THIRD_PARTY_LICENSES.txt']);
    tab('Lizenz und Hinweise').click();
    await settle();
    expect(licence()).toBe('Text von /lizenzen/GPL-3.0.txt');
  });

  it.each([
    ['a missing file', async () => new Response('nicht da', { status: 404 })],
    ['a failed request', async () => Promise.reject(new TypeError('URL scheme is not supported'))],
  ])('%s shows "Der Text konnte nicht geladen werden."', async (_, answer) => {
    fetchMock.mockImplementation(answer);
    openInfoDialog('terms');
    await settle();
    expect(licence()).toBe(licenceFailedText);
  });

  it('a late licence text does not end up on another tab', async () => {
    let answer: (r: Response) => void = () => undefined;
    fetchMock.mockImplementation(() => new Promise<Response>((r) => (answer = r)));
    openInfoDialog('licenses');
    tab('Datenschutz').click();
    answer(new Response('spät'));
    await settle();
    expect(page().textContent).not.toContain('spät');
  });

  it('switching scrolls the page area to the top', () => {
    const modal = openInfoDialog('privacy');
    modal.body.scrollTop = 300;
    tab('Über').click();
    expect(modal.body.scrollTop).toBe(0);
  });

  it('"Schließen" closes it, and it counts as open only meanwhile', () => {
    expect(isInfoDialogOpen()).toBe(false);
    const modal = openInfoDialog();
    expect(isInfoDialogOpen()).toBe(true);
    const close = [...modal.foot.querySelectorAll('button')].find((b) => b.textContent === 'Schließen')!;
    expect(close.className).toContain('btn-primary');
    close.click();
    expect(modal.root.isConnected).toBe(false);
    expect(isInfoDialogOpen()).toBe(false);
  });
});

describe('info texts', () => {
  it('lose their comments and links before they are shown', () => {
    const holder = document.createElement('div');
    holder.append(
      infoTextNodes('<p>Quelle: <a href="https://example.org/q">example.org/q</a><!-- intern --> und <a href="mailto:x@y.z">x@y.z</a>.</p>'),
    );
    expect(holder.innerHTML).toBe('<p>Quelle: example.org/q und x@y.z.</p>');
  });

  it('the built-in texts contain no link', () => {
    for (const t of ['about', 'terms', 'privacy', 'impressum', 'licenses'] as const) {
      const modal = openInfoDialog(t);
      expect(modal.root.querySelector('a')).toBeNull();
      expect(modal.root.innerHTML).not.toContain('<!--');
      modal.close();
    }
  });
});
