// The info dialog: what the program is, its licence and notices, the privacy statement, the imprint
// and the licences of the software it contains, on five tabs. The licence texts are files served with
// the page and are fetched each time their tab is shown.
import { makeElement } from '../base/element';
import { openModal, type Modal } from '../base/modal';
import { aboutHtml, impressumHtml, licensesHtml, privacyHtml, termsHtml } from './info-dialog-texts';

export type InfoDialogTab = 'about' | 'terms' | 'privacy' | 'impressum' | 'licenses';

interface TabPage {
  readonly id: InfoDialogTab;
  readonly label: string;
  readonly html: () => string;
  /** A licence file shown below the text. */
  readonly file?: string;
}

const tabs: readonly TabPage[] = [
  { id: 'about', label: 'Über', html: () => aboutHtml(new Date().getFullYear()) },
  { id: 'terms', label: 'Lizenz und Hinweise', html: () => termsHtml, file: 'GPL-3.0.txt' },
  { id: 'privacy', label: 'Datenschutz', html: () => privacyHtml },
  { id: 'impressum', label: 'Impressum', html: () => impressumHtml },
  { id: 'licenses', label: 'Verwendete Software', html: () => licensesHtml, file: 'THIRD_PARTY_LICENSES.txt' },
];

export const licenceLoadingText = 'Wird geladen …';
export const licenceFailedText = 'Der Text konnte nicht geladen werden.';

/** True while an info dialog is on the page (the first-start notice lets keys through to it). */
export function isInfoDialogOpen(): boolean {
  return typeof document !== 'undefined' && document.querySelector('.info-dialog') !== null;
}

/** The text as nodes, without HTML comments and with every link replaced by its own text. */
export function infoTextNodes(html: string): DocumentFragment {
  const template = document.createElement('template');
  template.innerHTML = html;
  const content = template.content;
  const walker = document.createTreeWalker(content, NodeFilter.SHOW_COMMENT);
  const comments: Node[] = [];
  while (walker.nextNode()) comments.push(walker.currentNode);
  comments.forEach((c) => c.parentNode?.removeChild(c));
  content.querySelectorAll('a').forEach((link) => link.replaceWith(document.createTextNode(link.textContent ?? '')));
  return content;
}

/** A preformatted block that shows the licence file once it has arrived. */
function licenceBlock(file: string): HTMLElement {
  const block = makeElement('pre', { class: 'qvl-text' }, licenceLoadingText);
  const fail = () => {
    block.textContent = licenceFailedText;
  };
  fetch(`/lizenzen/${file}`).then(
    (response) => {
      if (!response.ok) {
        fail();
        return;
      }
      response.text().then((text) => {
        block.textContent = text;
      }, fail);
    },
    fail,
  );
  return block;
}

export function openInfoDialog(tab: InfoDialogTab = 'about'): Modal {
  const modal = openModal('Info / Lizenzen', { wide: true });
  modal.root.classList.add('info-dialog');
  const page = makeElement('div', { class: 'info-page', role: 'tabpanel' });
  const buttons = tabs.map((t) =>
    makeElement('button', { type: 'button', role: 'tab', class: 'seg-btn seg-text', 'data-tab': t.id, onClick: () => show(t.id) }, t.label),
  );

  function show(id: InfoDialogTab): void {
    const shown = tabs.find((t) => t.id === id) ?? tabs[0];
    buttons.forEach((b, i) => {
      const on = tabs[i] === shown;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', String(on));
    });
    page.replaceChildren(infoTextNodes(shown.html()));
    if (shown.file) page.append(licenceBlock(shown.file));
    modal.body.scrollTop = 0;
  }

  modal.body.append(makeElement('div', { class: 'seg seg-wrap info-tabs', role: 'tablist' }, ...buttons), page);
  modal.foot.append(makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => modal.close() }, 'Schließen'));
  show(tab);
  return modal;
}
