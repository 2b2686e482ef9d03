// The profiles dialog: the stored profiles with load, export and delete, and the buttons to import a
// profile file and to save the current settings as a profile.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { readChosenFile, writeChosenFile } from '../base/file-access';
import { makeIcon } from '../base/icons';
import { openModal } from '../base/modal';
import { promptText } from '../base/prompt-text';
import { relativeTime } from '../base/relative-time';
import { toast } from '../base/toast';
import { exportProfileBytes, profileFileFilter, profileFileName } from './profile-file';
import { keepUnsavedWork, reloadPage } from './profiles-page-reload';
import {
  activeProfile,
  activeProfileId,
  deleteProfile,
  importProfile,
  loadProfile,
  loadProfiles,
  readProfile,
  saveCurrentAsProfile,
  type UserProfile,
} from './profiles';

export interface ProfilesDialogOptions {
  /** Whether the open project has unsaved changes; the start screen passes nothing. */
  readonly isDirty?: () => boolean;
}

export const notAProfileText = 'Diese Datei ist kein Quarvel-Profil.';

const introText =
  'Ein Profil enthält alles Persönliche: Erscheinungsbild und Einstellungen, eigene Farben und Paletten, Stifte und „Meine Werkzeuge“, Favoriten im Werkzeugrad, eigene Vorlagen für Arbeitsflächen (Maß und Pixel), Fräswerkzeuge und eigene Schriften. Zeichnungen gehören nicht dazu.';
const emptyText = 'Noch kein Profil. „Aktuelles speichern“ legt eins mit deinen jetzigen Einstellungen an.';
const tipText =
  'Tipp: Profil exportieren und z. B. in OneDrive ablegen – dann ist es auch nach einem Gerätewechsel da. Bei Updates bleibt alles erhalten; „Daten löschen“ in den Android-Einstellungen setzt die App komplett zurück.';
const dirtyWarning =
  'Achtung: Die offene Zeichnung hat ungespeicherte Änderungen – vorher speichern! (Eine Sicherung findest du danach auf der Startseite.)';

/** Asks before loading; a yes loads the profile and restarts the interface. */
async function askToLoad(profile: UserProfile, isDirty: boolean): Promise<void> {
  const base = 'Einstellungen, Farben, Stifte, „Meine Werkzeuge“, Vorlagen und Schriften werden übernommen. Die Oberfläche startet dafür neu.';
  const answer = await choiceDialog({
    title: `Profil „${profile.name}“ laden`,
    text: isDirty ? `${base}\n\n${dirtyWarning}` : base,
    buttons: [
      { value: false, label: 'Abbrechen' },
      { value: true, label: 'Laden', kind: isDirty ? 'danger' : 'primary' },
    ],
    cancelValue: false,
  });
  if (!answer) return;
  try {
    await keepUnsavedWork();
    await loadProfile(profile);
  } catch (error) {
    toast(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
    return;
  }
  reloadPage();
}

export function openProfilesDialog(options: ProfilesDialogOptions = {}): void {
  const dirty = () => options.isDirty?.() ?? false;
  const modal = openModal('Profile', { wide: true });
  modal.root.classList.add('profiles');
  const list = makeElement('div', { class: 'profile-list' });

  function redraw(): void {
    const profiles = loadProfiles();
    const active = activeProfileId();
    if (profiles.length === 0) {
      list.replaceChildren(makeElement('p', { class: 'hint profile-empty' }, emptyText));
      return;
    }
    list.replaceChildren(...profiles.map((p) => row(p, p.id === active)));
  }

  function row(profile: UserProfile, isActive: boolean): HTMLElement {
    return makeElement(
      'div',
      { class: isActive ? 'profile-row current' : 'profile-row' },
      makeElement(
        'div',
        { class: 'profile-text' },
        makeElement('div', { class: 'profile-name' }, isActive ? `${profile.name} (aktiv)` : profile.name),
        makeElement('div', { class: 'hint profile-saved' }, `gespeichert ${relativeTime(profile.savedAt)}`),
      ),
      makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm', onClick: () => void askToLoad(profile, dirty()) }, 'Laden'),
      makeElement(
        'button',
        {
          type: 'button',
          class: 'icon-btn profile-export',
          title: 'Als Datei exportieren',
          'aria-label': 'Als Datei exportieren',
          onClick: () => void exportOne(profile),
        },
        makeIcon('export', 18),
      ),
      makeElement(
        'button',
        {
          type: 'button',
          class: 'icon-btn profile-delete',
          title: 'Profil löschen',
          'aria-label': 'Profil löschen',
          onClick: () => void deleteOne(profile),
        },
        makeIcon('trash', 18),
      ),
    );
  }

  async function exportOne(profile: UserProfile): Promise<void> {
    try {
      const bytes = await exportProfileBytes(profile);
      const written = await writeChosenFile(profileFileName(profile.name), profileFileFilter, bytes);
      if (written !== null) toast(`Profil „${profile.name}“ exportiert`);
    } catch (error) {
      toast(`Export ging nicht: ${errorText(error)}`, 'error');
    }
  }

  async function importOne(): Promise<void> {
    let profile: UserProfile;
    try {
      const file = await readChosenFile(profileFileFilter.name, [profileFileFilter.extension]);
      if (!file) return;
      const read = readProfile(new TextDecoder().decode(file.bytes));
      if (!read) {
        toast(notAProfileText, 'error');
        return;
      }
      profile = await importProfile(read);
    } catch (error) {
      toast(`Import ging nicht: ${errorText(error)}`, 'error');
      return;
    }
    redraw();
    toast(`Profil „${profile.name}“ importiert`);
    // The stored copy has no fonts any more, but they are in the font store by now.
    await askToLoad(profile, dirty());
  }

  async function saveCurrent(): Promise<void> {
    const name = await promptText('Profil speichern', 'Name (gleicher Name = überschreiben)', activeProfile()?.name ?? 'Mein Profil');
    if (name === null) return;
    try {
      const saved = saveCurrentAsProfile(name);
      toast(`Profil „${saved.name}“ gespeichert`);
    } catch (error) {
      toast(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
    }
    redraw();
  }

  async function deleteOne(profile: UserProfile): Promise<void> {
    const yes = await choiceDialog({
      title: 'Profil löschen?',
      text: `„${profile.name}“ wird gelöscht. Die aktuellen Einstellungen bleiben, wie sie sind.`,
      buttons: [
        { value: false, label: 'Abbrechen' },
        { value: true, label: 'Löschen', kind: 'danger' },
      ],
      cancelValue: false,
    });
    if (!yes) return;
    try {
      await deleteProfile(profile.id);
    } catch (error) {
      toast(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
    }
    redraw();
  }

  redraw();
  modal.body.append(makeElement('p', { class: 'hint' }, introText), list, makeElement('p', { class: 'hint' }, tipText));
  modal.foot.append(
    makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => void importOne() }, 'Importieren'),
    makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => void saveCurrent() }, 'Aktuelles speichern'),
  );
}
