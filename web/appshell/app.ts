// The one application object of the page: owns the open project and its workspace, shows the start
// screen when none is open, runs the new/open/import/restore/save flows, asks before unsaved work
// is left, guards the window close, binds the global keys and writes automatic backups.
import { loadSettings } from '../base/app-settings';
import { choiceDialog } from '../base/choice-dialog';
import { errorText } from '../base/error-text';
import { readChosenFile, writeChosenFile, type ChosenFile } from '../base/file-access';
import { hasTouchScreen, isAndroid, isTabletUi } from '../base/platform';
import { removeRecentEntry, type RecentEntry } from '../base/recent-projects';
import { appWindow, isAppShell } from '../base/shell';
import { toast } from '../base/toast';
import { loadUiMode, saveUiMode } from '../base/ui-mode';
import { ProjectFileError, projectExtension, projectFileName } from '../project/project-data';
import { createProject, type ProjectDocument } from '../project/project-document';
import { newProjectWizard, type WizardResult } from './new-project-wizard';
import type { ReceivedProject, ShellServices, SyncDevice } from './shell-services';
import { countText } from '../base/german-count';
import { backupFailureReason } from './backup-failure';
import { BackupError, deleteBackup, openBackup, readKeptOriginal, writeBackup, type BackupEntry } from './project-backups';
import { openProjectFile, openRecentProject, ProjectOpenError, saveProject } from './project-flows';
import { keepUnsavedWorkWith } from './profiles-page-reload';
import { buildStartScreen } from './start-screen';
import { createWorkspace, type NamedPiece, type Workspace, type WorkspaceRevision } from './workspace';
import { importExtensions } from '../exchange/file-import';

const backupRetryMs = 60_000;
const now = (): number => performance.now();

function projectNameFromFile(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

/** How long closing the window waits for the live-end to go out. */
const closeLiveEndMs = 1500;

/** What the page entry composes the application of (tests leave parts out). */
export interface AppParts {
  readonly services?: ShellServices;
  readonly pieces?: readonly NamedPiece[];
}

export class App {
  readonly host: HTMLElement;
  doc: ProjectDocument | null = null;
  workspace: Workspace | null = null;
  busy = false;
  lastInput = now();
  lastBackup = now();
  backedRev: WorkspaceRevision | null = null;
  backingUp = false;
  /** The backup being written, for a restart that must wait for it. */
  backupRun: Promise<void> | null = null;
  backupRetryAt = 0;
  saving: Promise<boolean> | null = null;
  /** Called with every finished backup attempt (tests and benchmarks watch it). */
  onBackup: ((ok: boolean) => void) | null = null;

  /** The shell's dialogs, sync and live view; what is missing is left out. */
  readonly services: ShellServices;
  /** The pieces every workspace opened from now on attaches, in their order. */
  workspacePieces: readonly NamedPiece[];

  constructor(host: HTMLElement, parts: AppParts = {}) {
    this.host = host;
    this.services = parts.services ?? {};
    this.workspacePieces = parts.pieces ?? [];
  }

  start(): void {
    this.bindKeys();
    this.guardUnsavedOnClose();
    this.showStart();
    this.startSync();
    void this.askUiMode();
    this.bindAutosave();
    keepUnsavedWorkWith(() => this.backupBeforeRestart());
  }

  // ---- automatic backups ---------------------------------------------------------------------

  bindAutosave(): void {
    const mark = () => {
      this.lastInput = now();
    };
    for (const type of ['pointerdown', 'pointermove', 'keydown', 'wheel']) {
      document.addEventListener(type, mark, { capture: true, passive: true });
    }
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') void this.backup();
    });
    window.addEventListener('pagehide', () => void this.backup());
    window.setInterval(() => this.autosaveTick(), 1000);
  }

  autosaveTick(): void {
    const auto = loadSettings().autosave;
    const ws = this.workspace;
    if (!auto.on || !ws || !this.doc) return;
    if (ws.revision() === this.backedRev || ws.busy()) return;
    const t = now();
    if (t < this.backupRetryAt) return;
    if (t - this.lastInput >= auto.idleSec * 1000 || t - this.lastBackup >= auto.activeSec * 1000) void this.backup();
  }

  async backup(): Promise<void> {
    const ws = this.workspace;
    const doc = this.doc;
    if (!ws || !doc || this.backingUp || !loadSettings().autosave.on) return;
    if (ws.revision() === this.backedRev) return;
    try {
      await this.writeBackupOf(ws, doc);
      this.backupRetryAt = 0;
      this.onBackup?.(true);
    } catch (error) {
      console.error('Sicherung nicht möglich', error);
      if (this.backupRetryAt === 0) {
        toast(`Automatische Sicherung klappt gerade nicht (${backupFailureReason(error)}). Bitte selbst speichern.`, 'error');
      }
      this.backupRetryAt = now() + backupRetryMs;
      this.onBackup?.(false);
    }
  }

  /** Writes the backup of the workspace's state at this moment and remembers it as the last one. */
  private writeBackupOf(ws: Workspace, doc: ProjectDocument): Promise<void> {
    const rev = ws.revision();
    this.backingUp = true;
    const run = (async () => {
      let thumbnail: string | null = null;
      try {
        thumbnail = (await ws.thumbnail())?.dataUrl || null;
      } catch {
        thumbnail = null;
      }
      await writeBackup(doc, ws.history(), thumbnail);
      this.backedRev = rev;
      this.lastBackup = now();
    })().finally(() => {
      this.backingUp = false;
      this.backupRun = null;
    });
    this.backupRun = run;
    return run;
  }

  /**
   * Before the interface restarts (a loaded profile, another interface): the open project's unsaved
   * state is backed up and awaited, even with automatic backups off, since the restart promises a
   * backup on the start screen. Throws when it cannot be written, so that the restart does not happen.
   */
  async backupBeforeRestart(): Promise<void> {
    const ws = this.workspace;
    const doc = this.doc;
    if (!ws || !doc || !doc.dirty) return;
    if (this.backupRun) await this.backupRun.catch(() => undefined);
    if (this.workspace !== ws || ws.revision() === this.backedRev) return;
    try {
      await this.writeBackupOf(ws, doc);
    } catch (error) {
      console.error('Sicherung nicht möglich', error);
      throw new Error(`Die offene Zeichnung ließ sich nicht sichern (${backupFailureReason(error)}). Bitte erst speichern.`);
    }
  }

  // ---- interface choice and sync --------------------------------------------------------------

  async askUiMode(): Promise<void> {
    if (!isAppShell || isAndroid || !hasTouchScreen || loadUiMode() !== null) return;
    const mode = await choiceDialog<'pc' | 'tablet'>({
      title: 'Touchscreen erkannt',
      text: 'Dieses Gerät hat einen Touchscreen (z. B. Surface). Tablet-Oberfläche wie am Handy: ganze Fläche zum Zeichnen mit Stift und Finger. PC-Oberfläche: Werkzeugleisten und Menüs für Maus und Tastatur. Umschalten geht jederzeit unter Einstellungen → Oberfläche.',
      buttons: [
        { value: 'pc', label: 'PC-Oberfläche' },
        { value: 'tablet', label: 'Tablet-Oberfläche', kind: 'primary' },
      ],
      cancelValue: 'pc',
    });
    saveUiMode(mode);
    if (mode === 'tablet' && !isTabletUi && !this.doc) location.reload();
  }

  startSync(): void {
    const sync = this.services.syncService;
    if (!sync?.available) return;
    const deviceName = (d: SyncDevice | null | undefined) => d?.name ?? 'einem Gerät';
    sync.onNotice = (text, kind) => toast(text, kind);
    sync.onTransfer = (project, from) => void this.receiveTransfer(project, from);
    sync.onLiveStart = (stream) => {
      const live = this.services.liveView;
      if (sync.liveAuto) {
        live?.open(stream);
        toast(`Live-Ansicht von „${deviceName(stream.device)}“ geöffnet`);
        return;
      }
      const label = this.services.platformLabel?.(stream.device) ?? 'Gerät';
      void choiceDialog({
        title: 'Live-Sync',
        text: `${label} „${deviceName(stream.device)}“ zeigt seine Zeichnung live. Jetzt ansehen?`,
        buttons: [
          { value: 'later', label: 'Später (Menü Sync)' },
          { value: 'always', label: 'Immer automatisch' },
          { value: 'show', label: 'Ansehen', kind: 'primary' },
        ],
        cancelValue: 'later',
      }).then((answer) => {
        if (answer === 'always') sync.setLiveAuto(true);
        if (answer === 'show' || answer === 'always') {
          const current = sync.currentStream();
          if (current) live?.open(current);
        }
      });
    };
    sync.onLiveUpdate = (stream, part) => {
      const live = this.services.liveView;
      if (live?.isOpen()) live.update(stream, part);
      else if (part === 'end') toast(`Live-Sync von „${deviceName(stream.device)}“ beendet`);
    };
    void sync.start().then((error) => {
      if (error) toast(`Sync: ${error}`, 'error');
    });
  }

  async receiveTransfer(offer: ReceivedProject, from: SyncDevice | null): Promise<void> {
    const sender = from?.name ?? 'einem Gerät';
    if (!from || !from.trusted) {
      // Asked before the file is unpacked: the name is the one the message gives, the steps are
      // counted from the history entry alone.
      const steps = offer.steps ?? 0;
      const stepsText = steps > 0 ? ` und ${countText(steps, 'Schritt', 'Schritten')} zum Rückgängigmachen` : '';
      const answer = await choiceDialog({
        title: 'Zeichnung empfangen',
        text: `„${offer.name}“ von „${sender}“ – mit allen Ebenen${stepsText}. Jetzt öffnen und weiterzeichnen?`,
        buttons: [
          { value: 'no', label: 'Ablehnen' },
          ...(from?.canTrust ? [{ value: 'always', label: 'Immer von diesem Gerät' }] : []),
          { value: 'open', label: 'Öffnen', kind: 'primary' as const },
        ],
        cancelValue: 'no',
      });
      if (answer === 'always' && from) this.services.syncService?.trust(from);
      if (answer !== 'open' && answer !== 'always') return;
    }
    let project: ProjectDocument;
    try {
      project = await offer.open();
    } catch (error) {
      toast(`Empfang fehlgeschlagen: ${errorText(error)}`, 'error');
      return;
    }
    if (!(await this.confirmLeave())) return;
    this.showWorkspace(project);
    toast(`„${project.data.name}“ übernommen – noch nicht gespeichert`);
  }

  // ---- screens --------------------------------------------------------------------------------

  mount(element: HTMLElement): void {
    element.classList.add('screen-enter');
    this.host.replaceChildren(element);
  }

  showStart(): void {
    this.workspace?.dispose();
    this.workspace = null;
    this.doc = null;
    // The revision holds the closed drawing's state; the start screen keeps nothing of it.
    this.backedRev = null;
    document.title = 'Quarvel';
    this.mount(
      buildStartScreen(
        {
          onNew: () => void this.newFile(),
          onOpen: () => void this.openFile(),
          onImport: () => void this.importToNew(),
          onOpenRecent: (entry) => void this.openRecentEntry(entry),
          onOpenBackup: (entry) => void this.openBackupEntry(entry),
        },
        this.services,
      ),
    );
  }

  showWorkspace(doc: ProjectDocument): void {
    this.workspace?.dispose();
    this.workspace = null;
    this.doc = doc;
    const ws = createWorkspace(
      doc,
      {
        onSave: (saveAs) => void this.save(saveAs),
        onHome: () => void this.goHome(),
      },
      this.workspacePieces,
    );
    this.workspace = ws;
    this.mount(ws.root);
    this.backedRev = ws.revision();
    this.lastBackup = now();
    const warnings = doc.warnings ?? [];
    doc.warnings = [];
    for (const text of warnings) toast(text, 'error');
  }

  /**
   * Shows a project read from a file in a task of its own: the reading's last stretch ends in a
   * task that the workspace of a big drawing would otherwise lengthen past what the page may take.
   */
  private async showOpened(doc: ProjectDocument): Promise<void> {
    await new Promise((resolve) => setTimeout(resolve, 0));
    this.showWorkspace(doc);
  }

  // ---- flows ----------------------------------------------------------------------------------

  private createFromWizard(result: WizardResult): void {
    this.showWorkspace(createProject({ name: result.name, displayUnit: result.unit, workArea: result.workArea }));
  }

  async newFile(): Promise<void> {
    if (!(await this.confirmLeave())) return;
    const result = await newProjectWizard();
    if (result) this.createFromWizard(result);
  }

  async importToNew(): Promise<void> {
    if (!(await this.confirmLeave())) return;
    let file: ChosenFile | null;
    try {
      file = await readChosenFile('CAD-Dateien', importExtensions);
    } catch (error) {
      toast(`Datei konnte nicht geöffnet werden: ${errorText(error)}`, 'error');
      return;
    }
    if (!file) return;
    const result = await newProjectWizard(projectNameFromFile(file.fileName));
    if (!result) return;
    this.createFromWizard(result);
    this.workspace?.importFile(file);
  }

  async openFile(): Promise<void> {
    if (!(await this.confirmLeave())) return;
    await this.run(async () => {
      const doc = await openProjectFile();
      if (doc) await this.showOpened(doc);
    });
  }

  async openRecentEntry(entry: RecentEntry): Promise<void> {
    let missing: ProjectOpenError | null = null;
    await this.run(async () => {
      try {
        const doc = await openRecentProject(entry);
        if (doc) await this.showOpened(doc);
      } catch (error) {
        if (error instanceof ProjectOpenError) missing = error;
        else throw error;
      }
    });
    if (!missing) return;
    const answer = await choiceDialog({
      title: 'Projekt nicht gefunden',
      text: `${(missing as ProjectOpenError).message}\n\nWurde die Datei verschoben oder gelöscht?`,
      buttons: [
        { value: 'keep', label: 'Behalten' },
        { value: 'remove', label: 'Aus Liste entfernen', kind: 'primary' },
      ],
      cancelValue: 'keep',
    });
    if (answer === 'remove') {
      await removeRecentEntry(entry.id);
      this.showStart();
    }
  }

  async openBackupEntry(entry: BackupEntry): Promise<void> {
    if (entry.original) {
      await this.saveKeptOriginal(entry);
      return;
    }
    await this.run(async () => {
      let doc: ProjectDocument;
      try {
        doc = await openBackup(entry);
      } catch (error) {
        if (await this.forgetLostBackup(entry, error)) throw error;
        throw new Error(`Die Sicherung ließ sich nicht öffnen (${errorText(error)}). Sie bleibt erhalten.`);
      }
      this.showWorkspace(doc);
      toast(`Sicherung von „${doc.data.name}“ geöffnet – zum Behalten speichern`);
    });
  }

  /** A backup whose reading failed with a BackupError is gone for good: it leaves the list on the
   * start screen. Answers whether that was the case. */
  private async forgetLostBackup(entry: BackupEntry, error: unknown): Promise<boolean> {
    if (!(error instanceof BackupError)) return false;
    await deleteBackup(entry.id);
    this.showStart();
    return true;
  }

  /** A kept original is handed back as the file it was, byte for byte, for the user to rescue. */
  async saveKeptOriginal(entry: BackupEntry): Promise<void> {
    await this.run(async () => {
      let bytes: Uint8Array;
      try {
        bytes = await readKeptOriginal(entry);
      } catch (error) {
        await this.forgetLostBackup(entry, error);
        throw error;
      }
      const answer = await choiceDialog({
        title: `„${entry.name}“`,
        text: 'Das ist die unveränderte Datei, deren Zeichnung sich nicht lesen ließ. Als Datei gespeichert lässt sie sich retten, z. B. indem cad/zeichnung.json im ZIP-Archiv von Hand repariert wird.',
        buttons: [
          { value: false, label: 'Abbrechen' },
          { value: true, label: 'Als Datei speichern …', kind: 'primary' },
        ],
        cancelValue: false,
      });
      if (!answer) return;
      const written = await writeChosenFile(projectFileName(entry.name), { name: 'Quarvel-Projekt', extension: projectExtension }, bytes);
      if (written !== null) toast(`Originaldatei gespeichert: ${written}`);
    });
  }

  save(saveAs = false): Promise<boolean> {
    if (this.saving) return this.saving;
    const saving = this.saveNow(saveAs).finally(() => {
      if (this.saving === saving) this.saving = null;
    });
    this.saving = saving;
    return saving;
  }

  async saveNow(saveAs: boolean): Promise<boolean> {
    const doc = this.doc;
    const ws = this.workspace;
    if (!doc || !ws) return false;
    let saved = false;
    await this.run(async () => {
      saved = await saveProject(doc, saveAs, () => ws.thumbnail(), ws.history());
      if (saved) toast(isAppShell ? 'Gespeichert' : 'Gespeichert (heruntergeladen)');
    });
    if (this.doc === doc) this.workspace?.refresh();
    return saved;
  }

  async goHome(): Promise<void> {
    if (await this.confirmLeave()) this.showStart();
  }

  async confirmLeave(): Promise<boolean> {
    if (this.saving) await this.saving.catch(() => false);
    const doc = this.doc;
    if (!doc || !doc.dirty) return true;
    const answer = await choiceDialog<'cancel' | 'discard' | 'save'>({
      title: 'Änderungen speichern?',
      text: `„${doc.data.name}“ hat ungespeicherte Änderungen.`,
      buttons: [
        { value: 'cancel', label: 'Abbrechen' },
        { value: 'discard', label: 'Nicht speichern', kind: 'danger' },
        { value: 'save', label: 'Speichern', kind: 'primary' },
      ],
      cancelValue: 'cancel',
    });
    if (answer === 'cancel') return false;
    if (answer === 'discard') return true;
    return this.save(false);
  }

  async run(action: () => Promise<void>): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      await action();
    } catch (error) {
      console.error(error);
      toast(error instanceof ProjectFileError ? error.message : `Das hat nicht geklappt: ${errorText(error)}`, 'error');
    } finally {
      this.busy = false;
    }
  }

  // ---- keys and the window close ----------------------------------------------------------------

  bindKeys(): void {
    document.addEventListener('keydown', (e) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      if (document.querySelector('.overlay')) return;
      const key = e.key.toLowerCase();
      if (key === 'n') {
        e.preventDefault();
        void this.newFile();
      } else if (key === 'o') {
        e.preventDefault();
        void this.openFile();
      } else if (key === 's' && this.doc) {
        e.preventDefault();
        void this.save(e.shiftKey);
      } else if (key === 'i' && !this.workspace) {
        // The start screen's import, as its button shows; inside a workspace Ctrl+I is the workspace's.
        e.preventDefault();
        void this.importToNew();
      }
    });
  }

  private get hasUnsaved(): boolean {
    return (this.doc?.dirty ?? false) || this.saving !== null;
  }

  /** The window goes away: a running live view is ended, so the receiver does not wait for more. */
  private async closing(): Promise<void> {
    // An unreachable receiver must not hold the window open: its live-end gets a short while.
    const stopped = this.services.syncService?.stopLive().catch((error: unknown) => console.error(error));
    await Promise.race([stopped, new Promise((r) => setTimeout(r, closeLiveEndMs))]);
  }

  guardUnsavedOnClose(): void {
    if (isAppShell) {
      appWindow.onCloseRequested(async (event) => {
        if (!this.hasUnsaved) return this.closing();
        event.preventDefault();
        if (!(await this.confirmLeave())) return;
        await this.closing();
        await appWindow.destroy();
      });
      return;
    }
    window.addEventListener('beforeunload', (event) => {
      if (!this.hasUnsaved) return;
      event.preventDefault();
      event.returnValue = '';
    });
    // A page that is left can still send one last message, not wait for its answer.
    window.addEventListener('pagehide', () => void this.closing());
  }
}
