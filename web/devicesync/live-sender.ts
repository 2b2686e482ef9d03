// One live-sending run: only the newest scene and the newest view wait, a scene goes before a
// view, and one send runs at a time, so a slow peer gets fewer but current messages.
import type { DeviceInfo, LiveCamera, SyncDevice } from './sync-records';

export type LiveSend = (header: object, payload?: Uint8Array) => Promise<unknown>;

export class LiveSender {
  readonly to: SyncDevice;
  readonly me: DeviceInfo;
  readonly send: LiveSend;
  scene: Uint8Array | null = null;
  sceneName = '';
  view: LiveCamera | null = null;
  busy = false;
  stopped = false;
  /** Called once when a send fails; the run is over then. */
  onError: ((error: unknown) => void) | null = null;

  constructor(to: SyncDevice, me: DeviceInfo, send: LiveSend) {
    this.to = to;
    this.me = me;
    this.send = send;
  }

  get active(): boolean {
    return !this.stopped;
  }

  pushScene(bytes: Uint8Array, name: string): void {
    this.scene = bytes;
    this.sceneName = name;
    void this.pump();
  }

  pushView(cam: LiveCamera): void {
    this.view = cam;
    void this.pump();
  }

  private async pump(): Promise<void> {
    if (this.busy || this.stopped) return;
    this.busy = true;
    try {
      while (!this.stopped && (this.scene || this.view)) {
        if (this.scene) {
          const bytes = this.scene;
          const name = this.sceneName;
          this.scene = null;
          await this.send({ t: 'live-scene', from: this.me, to: this.to.id, name }, bytes);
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
