// One live-sending run: only the newest scene and the newest view wait, a scene goes before a
// view, and one send runs at a time, so a slow peer gets fewer but current messages.
//
// Scenes are numbered (`rev`). The first goes out whole ("live-scene"); once the receiver has
// said that it holds a numbered scene ("live-base" with its number), each later one goes out as
// the change from the scene sent before ("live-change", with that scene's number as `base`). A
// receiver that cannot follow a change asks for the whole scene again ("live-base" without a
// number); one that never answers (an older program) keeps getting whole scenes.
import type { ProjectDocument } from '../project/project-document';
import { liveChangeMostRecords, writeLiveChange, type LiveScene } from './live-change';
import type { DeviceInfo, LiveCamera, SyncDevice } from './sync-records';

export type LiveSend = (header: object, payload?: Uint8Array) => Promise<unknown>;
/** The whole scene as a project file (no preview, history or exchange copies). */
export type LiveSceneBytes = (project: ProjectDocument) => Uint8Array | Promise<Uint8Array>;

export class LiveSender {
  readonly to: SyncDevice;
  readonly me: DeviceInfo;
  readonly send: LiveSend;
  private readonly sceneBytes: LiveSceneBytes;
  scene: ProjectDocument | null = null;
  sceneName = '';
  view: LiveCamera | null = null;
  busy = false;
  stopped = false;
  /** Called once when a send fails; the run is over then. */
  onError: ((error: unknown) => void) | null = null;
  /** Number of the last scene sent, whole or as a change; 0 before the first. */
  rev = 0;
  /** Number of the last scene sent whole. */
  private wholeRev = 0;
  /** The scene last sent (what the next change starts from) and its name. */
  private sent: LiveScene | null = null;
  private sentName = '';
  /** The receiver follows changes. */
  private changesTaken = false;
  /** The receiver asked for the whole scene. */
  private wholeWanted = false;

  constructor(to: SyncDevice, me: DeviceInfo, send: LiveSend, sceneBytes: LiveSceneBytes) {
    this.to = to;
    this.me = me;
    this.send = send;
    this.sceneBytes = sceneBytes;
  }

  get active(): boolean {
    return !this.stopped;
  }

  /** The next scene goes out as a change (the receiver follows changes and holds the last one). */
  get takesChanges(): boolean {
    return this.changesTaken && !this.wholeWanted && this.sent !== null;
  }

  /** The project as it is now; it is written (whole or as a change) when its turn comes. */
  pushScene(project: ProjectDocument, name: string): void {
    this.scene = project;
    this.sceneName = name;
    void this.pump();
  }

  pushView(cam: LiveCamera): void {
    this.view = cam;
    void this.pump();
  }

  /**
   * The receiver's word on what it holds: a number says it follows changes; null asks for the
   * whole scene, because the change numbered `after` did not fit. Answers whether a whole scene is
   * due now (the caller pushes the current project then). A request that a whole scene sent since
   * already answers is dropped.
   */
  receiverHolds(rev: number | null, after: number | null): boolean {
    if (this.stopped) return false;
    if (rev !== null) {
      this.changesTaken = true;
      return false;
    }
    if (after !== null && after <= this.wholeRev) return false;
    this.wholeWanted = true;
    return true;
  }

  private async pump(): Promise<void> {
    if (this.busy || this.stopped) return;
    this.busy = true;
    try {
      while (!this.stopped && (this.scene || this.view)) {
        if (this.scene) {
          const project = this.scene;
          const name = this.sceneName;
          this.scene = null;
          await this.sendScene(project, name);
        } else if (this.view) {
          const cam = this.view;
          this.view = null;
          await this.send({ t: 'live-view', from: this.me, to: this.to.id, cam });
        }
      }
    } catch (error) {
      // A stop during the failed send already ended the run; no notice for it then.
      if (!this.stopped) {
        this.stopped = true;
        this.scene = null;
        this.view = null;
        this.onError?.(error);
      }
    } finally {
      this.busy = false;
    }
  }

  private async sendScene(project: ProjectDocument, name: string): Promise<void> {
    const next: LiveScene = { data: project.data, drawing: project.drawing };
    const prev = this.sent;
    // Another project opened meanwhile: its drawing goes whole, not as the difference to the last one.
    if (prev && this.changesTaken && !this.wholeWanted && prev.data.id === next.data.id) {
      if (prev.drawing === next.drawing && prev.data === next.data && name === this.sentName) return;
      const bytes = writeLiveChange(prev, next, liveChangeMostRecords);
      if (bytes) {
        const base = this.rev;
        this.rev++;
        this.sent = next;
        this.sentName = name;
        await this.send({ t: 'live-change', from: this.me, to: this.to.id, name, base, rev: this.rev }, bytes);
        return;
      }
    }
    this.wholeWanted = false;
    const made = this.sceneBytes(project);
    const bytes = made instanceof Uint8Array ? made : await made;
    // Stopped while the file was written: the live-end is out already and must stay the last word.
    if (this.stopped) return;
    this.rev++;
    this.wholeRev = this.rev;
    this.sent = next;
    this.sentName = name;
    await this.send({ t: 'live-scene', from: this.me, to: this.to.id, name, rev: this.rev }, bytes);
  }

  /** Ends the run once: drops what waits and tells the peer; a failure of that message is ignored. */
  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.scene = null;
    this.view = null;
    try {
      await this.send({ t: 'live-end', from: this.me, to: this.to.id });
    } catch {
      // The peer may be gone already; there is nothing left to tell it.
    }
  }
}
