// The settings dialog: appearance, background of the drawing views, automatic backups, the PC or
// tablet interface, and the ways to the profiles and to the info dialog. Every choice is stored at
// once and the marks are redrawn from what is stored, so they never show a value that was not kept.
import {
  applyTheme,
  autosaveActiveChoices,
  autosaveIdleChoices,
  loadSettings,
  saveSettings,
  viewBackgroundChoices,
  type AutosaveSettings,
  type Theme,
} from '../base/app-settings';
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { listenForEscape } from '../base/escape-keys';
import { makeIcon } from '../base/icons';
import { isAndroid, isTabletUi } from '../base/platform';
import { loadUiMode, saveUiMode, type UiMode } from '../base/ui-mode';
import { appName, appVersion } from '../project/project-data';
import { openInfoDialog } from './info-dialog';
import { activeProfile } from './profiles';
import { openProfilesDialog } from './profiles-dialog';
import { keepUnsavedWork, reloadPage } from './profiles-page-reload';
import { errorText } from '../base/error-text';
import { toast } from '../base/toast';

export interface SettingsDialogOptions {
  /** Whether the open project has unsaved changes; the start screen passes nothing. */
  readonly isDirty?: () => boolean;
  /** Lets the workspace repaint its views at once with the new background. */
  readonly onViewBg?: (color: string) => void;
}

const closeFadeMs = 160;

/** "30 s" below a minute, "1 min", "10 min" from a minute on. */
export function durationLabel(seconds: number): string {
  return seconds < 60 ? `${seconds} s` : `${String(seconds / 60).replace('.', ',')} min`;
}

interface ChoiceRow<V> {
  readonly element: HTMLElement;
  update(current: V | null, disabled?: boolean): void;
}

function choiceRow<V>(label: string, options: readonly { value: V; label: string }[], onPick: (value: V) => void): ChoiceRow<V> {
  const buttons = options.map((o) =>
    makeElement('button', { type: 'button', role: 'radio', class: 'seg-btn seg-text', onClick: () => onPick(o.value) }, o.label),
  );
  const element = makeElement('div', { class: 'seg seg-wide seg-wrap', role: 'radiogroup', 'aria-label': label }, ...buttons);
  return {
    element,
    update(current, disabled = false) {
      buttons.forEach((b, i) => {
        const on = options[i].value === current;
        b.classList.toggle('on', on);
        b.setAttribute('aria-checked', String(on));
        b.disabled = disabled;
      });
    },
  };
}

/** A titled section whose parts stand one below the other (labels above their choices). */
function section(title: string, ...children: (HTMLElement | null)[]): HTMLElement {
  return makeElement(
    'section',
    { class: 'form-section' },
    makeElement('h3', { class: 'form-title' }, title),
    makeElement('div', { class: 'settings' }, ...children),
  );
}

/** A text with its button at the end of the line. */
const lineWithButton = (text: HTMLElement, button: HTMLElement) =>
  makeElement(
    'div',
    { class: 'settings-line', style: 'display: flex; align-items: center; justify-content: space-between; gap: 12px; flex-wrap: wrap' },
    text,
    button,
  );

const hint = (text: string) => makeElement('p', { class: 'hint' }, text);
const fieldLabel = (text: string) => makeElement('span', { class: 'field-label' }, text);

/** The interface this page runs with; it changes only with a restart. */
const uiInUse = (): UiMode => (isTabletUi ? 'tablet' : 'pc');

const uiHints: Record<UiMode, string> = {
  tablet:
    'Wie am Handy: ganze Fläche zum Zeichnen, Werkzeugrad und Menürad, Schubladen links. Stift zeichnet, Finger dreht und zoomt. Fräsen steckt im Menürad.',
  pc: 'Klassisch mit Werkzeugleiste, Seitenleiste und Befehlszeile – für Maus und Tastatur. Stift und Finger funktionieren trotzdem.',
};

export function openSettingsDialog(options: SettingsDialogOptions = {}): void {
  const dirty = () => options.isDirty?.() ?? false;
  let closed = false;
  const updates: (() => void)[] = [];
  const redraw = () => updates.forEach((u) => u());

  // 1. Appearance.
  const theme = choiceRow<Theme>(
    'Erscheinungsbild',
    [
      { value: 'dark', label: 'Dunkel' },
      { value: 'light', label: 'Hell' },
    ],
    (value) => {
      saveSettings({ theme: value });
      applyTheme(value);
      redraw();
    },
  );
  updates.push(() => theme.update(loadSettings().theme));

  // 2. Background of the views.
  const setBackground = (color: string) => {
    saveSettings({ viewBg: color });
    // What is stored is what the views get: a colour the settings refused stays unstored and unshown.
    const stored = loadSettings().viewBg;
    options.onViewBg?.(stored);
    redraw();
  };
  const swatches = viewBackgroundChoices.map((c) =>
    makeElement('button', {
      type: 'button',
      class: 'bg-swatch',
      style: `--c: ${c.color}`,
      title: c.label,
      'aria-label': c.label,
      onClick: () => setBackground(c.color),
    }),
  );
  // The colour field lies invisibly over its label, so a press anywhere on it opens the picker.
  const colorInput = makeElement('input', {
    type: 'color',
    class: 'bg-custom-input',
    'aria-label': 'Eigene Farbe wählen',
    style: 'position: absolute; inset: 0; width: 100%; height: 100%; opacity: 0; border: 0; padding: 0; cursor: pointer',
  });
  colorInput.addEventListener('input', () => setBackground(colorInput.value));
  colorInput.addEventListener('change', () => setBackground(colorInput.value));
  const customDot = makeElement('span', {
    class: 'bg-custom-dot',
    style: 'width: 18px; height: 18px; border-radius: 50%; border: 1px solid var(--line-strong); background: var(--c)',
  });
  const custom = makeElement(
    'label',
    {
      class: 'bg-swatch bg-custom',
      title: 'Eigene Farbe wählen',
      style: 'position: relative; width: auto; display: inline-flex; align-items: center; gap: 8px; padding: 0 12px; background: var(--surface)',
    },
    customDot,
    makeElement('span', { class: 'bg-custom-label' }, 'Eigene'),
    colorInput,
  );
  updates.push(() => {
    const current = loadSettings().viewBg.toLowerCase();
    let known = false;
    swatches.forEach((s, i) => {
      const on = viewBackgroundChoices[i].color.toLowerCase() === current;
      known = known || on;
      s.classList.toggle('on', on);
      s.setAttribute('aria-pressed', String(on));
    });
    custom.classList.toggle('on', !known);
    customDot.style.setProperty('--c', current);
    if (colorInput.value.toLowerCase() !== current) colorInput.value = current;
  });

  // 3. Profile.
  const profileName = makeElement('span', { class: 'settings-profile-name' });
  updates.push(() => {
    profileName.textContent = activeProfile()?.name ?? 'kein Profil gewählt';
  });

  // 4. Automatic backups.
  const patchAutosave = (patch: Partial<AutosaveSettings>) => {
    saveSettings({ autosave: { ...loadSettings().autosave, ...patch } });
    redraw();
  };
  const backupOn = choiceRow<boolean>(
    'Automatische Sicherung',
    [
      { value: true, label: 'An' },
      { value: false, label: 'Aus' },
    ],
    (on) => patchAutosave({ on }),
  );
  const activeRow = choiceRow<number>(
    'Beim Arbeiten sichern alle:',
    autosaveActiveChoices.map((s) => ({ value: s, label: durationLabel(s) })),
    (activeSec) => patchAutosave({ activeSec }),
  );
  const idleRow = choiceRow<number>(
    'Bei einer Pause sichern nach:',
    autosaveIdleChoices.map((s) => ({ value: s, label: durationLabel(s) })),
    (idleSec) => patchAutosave({ idleSec }),
  );
  updates.push(() => {
    const auto = loadSettings().autosave;
    backupOn.update(auto.on);
    activeRow.update(auto.activeSec, !auto.on);
    idleRow.update(auto.idleSec, !auto.on);
  });

  // 5. Interface (the phone has only the touch interface).
  let uiSection: HTMLElement | null = null;
  if (!isAndroid) {
    const uiHint = hint('');
    const uiRow = choiceRow<UiMode>(
      'Oberfläche',
      [
        { value: 'pc', label: 'PC (Leisten, Menüs)' },
        { value: 'tablet', label: 'Tablet / Surface' },
      ],
      (mode) => void chooseUi(mode),
    );
    updates.push(() => {
      const marked = loadUiMode() ?? uiInUse();
      uiRow.update(marked);
      uiHint.textContent = uiHints[marked];
    });
    uiSection = section('Oberfläche', uiRow.element, uiHint);
  }

  async function chooseUi(mode: UiMode): Promise<void> {
    saveUiMode(mode);
    redraw();
    if (mode === uiInUse()) return;
    const isDirty = dirty();
    const now = await choiceDialog({
      title: mode === 'tablet' ? 'Tablet-Oberfläche' : 'PC-Oberfläche',
      text: isDirty
        ? 'Zum Umschalten startet die Oberfläche neu. Achtung: Die Zeichnung hat ungespeicherte Änderungen – vorher speichern!'
        : 'Zum Umschalten startet die Oberfläche neu.',
      buttons: [
        { value: false, label: 'Beim nächsten Start' },
        { value: true, label: 'Jetzt umschalten', kind: isDirty ? 'danger' : 'primary' },
      ],
      cancelValue: false,
    });
    if (!now) return;
    try {
      await keepUnsavedWork();
    } catch (error) {
      toast(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
      return;
    }
    reloadPage();
  }

  const closeButton = makeElement(
    'button',
    { type: 'button', class: 'icon-btn', title: 'Schließen', 'aria-label': 'Schließen', onClick: () => close() },
    makeIcon('close', 18),
  );
  const manageProfiles = makeElement(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary',
      onClick: () => {
        close();
        openProfilesDialog({ isDirty: options.isDirty });
      },
    },
    'Profile verwalten …',
  );
  const infoButton = makeElement(
    'button',
    {
      type: 'button',
      class: 'btn btn-secondary',
      onClick: () => {
        close();
        openInfoDialog();
      },
    },
    'Info / Lizenzen',
  );
  const body = makeElement(
    'div',
    { class: 'modal-body settings' },
    section('Erscheinungsbild', theme.element),
    section(
      'Hintergrund der Zeichenfläche',
      hint('Bei hellem Hintergrund werden helle Linien und das Raster automatisch dunkel. Die Papier-Ansicht bleibt wie sie ist.'),
      makeElement('div', { class: 'bg-choices' }, ...swatches, custom),
    ),
    section('Profil', lineWithButton(profileName, manageProfiles)),
    section(
      'Automatische Sicherung',
      backupOn.element,
      fieldLabel('Beim Arbeiten sichern alle:'),
      activeRow.element,
      fieldLabel('Bei einer Pause (Anruf, Handy weggelegt) sichern nach:'),
      idleRow.element,
      hint(
        'Je Zeichnung gibt es eine Sicherung, die immer wieder überschrieben wird – mit allen Ebenen und Schritten. Du findest sie auf der Startseite rechts unter „Sicherungen“. Geht die App in den Hintergrund, wird sofort gesichert.',
      ),
    ),
    uiSection,
    section('Info', lineWithButton(makeElement('span', { class: 'settings-version' }, `${appName} ${appVersion} · Beta · pramo`), infoButton)),
  );
  const dialog = makeElement(
    'div',
    { class: 'dialog modal settings-dialog', role: 'dialog', 'aria-modal': 'true', 'aria-label': 'Einstellungen' },
    makeElement('div', { class: 'modal-head' }, makeElement('h2', {}, 'Einstellungen'), closeButton),
    body,
    makeElement(
      'div',
      { class: 'modal-foot' },
      makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => close() }, 'Fertig'),
    ),
  );
  const overlay = makeElement('div', { class: 'overlay' }, dialog);
  overlay.addEventListener('pointerdown', (event) => {
    if (event.target === overlay) close();
  });
  const stopEscape = listenForEscape(() => close());

  function close(): void {
    if (closed) return;
    closed = true;
    stopEscape();
    overlay.classList.add('closing');
    setTimeout(() => overlay.remove(), closeFadeMs);
  }

  redraw();
  document.body.appendChild(overlay);
}
