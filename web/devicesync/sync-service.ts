// The page's side of device sync: the stored configuration, receiving on and off through the
// host, the known devices with their trust marks, search and manual adds, hand-overs of whole
// projects, live sending, and the messages that arrive through the host event `sync-message`.
import { errorText } from '../base/error-text';
import { saveSetting } from '../base/page-storage';
import { isAppShell } from '../base/shell';
import type { HistorySnapshot } from '../document/history';
import { appVersion } from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import { ConfigWriter } from './config-writer';
import { mergeDevices } from './device-address';
import { deviceNameFromNetwork, maxProjectNameLength, networkName } from './network-name';
import { applyLiveChange, readLiveChange, type LiveScene } from './live-change';
import { buildTransferZip, liveSceneZipInPieces } from './transfer-zip';
import { readLiveScene, transferSteps, unpackTransfer } from './transfer-unpack';
import { liveCameraChanged } from './live-camera';
import { LiveSender } from './live-sender';
import { hasNetPermission, requestNetPermission, setNetMulticast } from './net-permission';
import { defaultDiscoverMs, syncHostCommands, type SyncHost } from './sync-host';
import {
  isSyncDevice,
  liveSendControlSettingName,
  loadLiveSendControl,
  loadSyncConfig,
  saveSyncConfig,
  unpinnedTrust,
  type DeviceInfo,
  type LiveCamera,
  type LocalInfo,
  type SyncConfig,
  type SyncDevice,
  type SyncMessageEvent,
} from './sync-records';

/** What the open workspace gives to live sending. */
export interface LiveSource {
  /** The open project with its current drawing; written to a file only when it is sent. */
  scene(): ProjectDocument;
  /** View 0 of the workspace, without `ctrl`. */
  camera(): LiveCamera;
  name(): string;
}

/** The live view received from another device; the service changes it as messages arrive. */
export interface LiveStream {
  readonly from: SyncDevice;
  name: string;
  /** The drawing shown, as the last scene and the changes after it made it. */
  scene: LiveScene | null;
  /** The sender's number of that scene; null when the sender does not number them (no changes follow). */
  rev?: number | null;
  /** The last whole scene could not be read; `scene` is still the one before. */
  unreadable?: boolean;
  cam: LiveCamera | null;
  ended: boolean;
  /** Ended because nothing came for a while, not by the sender's live-end. */
  silent?: boolean;
}

export type LivePart = 'scene' | 'view' | 'end';

/** A project another device handed over, not unpacked yet. */
export interface TransferOffer {
  /** The project's name as the message gives it, cleaned and cut. */
  readonly name: string;
  /** Size of the received file in bytes. */
  readonly size: number;
  /** Undo steps it brings, counted from its history entry alone; null when that is unreadable. */
  readonly steps: number | null;
  /** Unpacks it, off the page's thread and within the limits of a transfer; call once asked. */
  open(): Promise<ProjectDocument>;
}

export interface SyncServiceOptions {
  /** Inside the application shell. */
  readonly available: boolean;
  readonly host: SyncHost;
}

export const permissionMissingText =
  'Quarvel darf nicht ins lokale Netz. Bitte in den Android-Einstellungen bei Quarvel die Berechtigung „Geräte in der Nähe“ erlauben.';
export const notReadyText = 'Sync ist nicht bereit.';
export const cameraPollMs = 66;
/** A still camera is sent again this often, so the receiver can tell a quiet sender from a gone one. */
export const liveKeepAliveMs = 1000;
/** A stream that hears nothing this long counts as ended (a sender that quit without a live-end). */
export const liveSilenceMs = 10000;
export const sceneDebounceMs = 250;
/** A receiver that missed a change asks for the whole scene again at most this often. */
export const wholeSceneAskMs = 2000;
/** Sightings of devices are stored at most this often; the user's own changes at once. */
export const configWriteMs = 250;

const noop = (): void => undefined;

export class SyncService {
  readonly isAvailable: boolean;
  private readonly host: SyncHost;
  cfg: SyncConfig;
  me: DeviceInfo | null = null;
  local: LocalInfo | null = null;
  startError: string | null = null;
  starting: Promise<void> | null = null;
  sender: LiveSender | null = null;
  source: LiveSource | null = null;
  lastCam: LiveCamera | null = null;
  camTimer: ReturnType<typeof setInterval> | null = null;
  /** Camera ticks since the last view went out; the keep-alive counts them. */
  private quietTicks = 0;
  private silenceTimer: ReturnType<typeof setTimeout> | null = null;
  sceneTimer: ReturnType<typeof setTimeout> | null = null;
  /** A change waits for the end of the running task. */
  private changeBooked = false;
  control: boolean;
  stream: LiveStream | null = null;
  onTransfer: (offer: TransferOffer, from: SyncDevice | null) => void = noop;
  onLiveStart: (stream: LiveStream) => void = noop;
  onLiveUpdate: (stream: LiveStream, part: LivePart) => void = noop;
  onNotice: (text: string, kind: string) => void = noop;
  readonly listeners = new Set<() => void>();
  /** Message number of the scene the stream shows: a scene taken late never replaces a newer one. */
  private streamSceneId = -1;
  /** Scenes and changes are taken and applied one after another, in the order they came. */
  private sceneWork: Promise<void> = Promise.resolve();
  /** When this receiver last asked the stream's sender for the whole scene. */
  private wholeAskedAt = -Infinity;
  /** Names of devices whose trust was given before devices proved themselves; told once at start. */
  private trustReset: string[] = [];
  private readonly configWriter = new ConfigWriter<SyncConfig>(saveSyncConfig, configWriteMs);

  constructor(options: SyncServiceOptions) {
    this.isAvailable = options.available;
    this.host = options.host;
    this.cfg = loadSyncConfig();
    this.configWriter.remember(this.cfg);
    this.control = loadLiveSendControl();
    // Trust without a pinned key could be claimed by anyone who heard the id: it is asked again.
    const unpinned = unpinnedTrust(this.cfg);
    if (unpinned.length > 0) {
      this.trustReset = unpinned.map((id) => this.cfg.devices.find((d) => d.id === id)?.name ?? id);
      this.store({ ...this.cfg, trusted: this.cfg.trusted.filter((id) => !unpinned.includes(id)) });
    }
  }

  // ---- read-only views ----------------------------------------------------------------------

  get available(): boolean {
    return this.isAvailable;
  }
  get enabled(): boolean {
    return this.cfg.enabled;
  }
  get permissionMissing(): boolean {
    return this.available && !hasNetPermission();
  }
  get devices(): readonly SyncDevice[] {
    return this.cfg.devices;
  }
  get myName(): string {
    return this.cfg.myName || this.local?.systemName || 'Quarvel';
  }
  get appControl(): boolean {
    return this.control;
  }
  get liveAuto(): boolean {
    return this.cfg.liveAuto !== false;
  }
  get liveTarget(): SyncDevice | null {
    return this.sender?.active ? this.sender.to : null;
  }

  // ---- change listeners ---------------------------------------------------------------------

  subscribe(callback: () => void): () => void {
    this.listeners.add(callback);
    return () => {
      this.listeners.delete(callback);
    };
  }

  changed(): void {
    for (const listener of Array.from(this.listeners)) {
      try {
        listener();
      } catch (error) {
        console.error(error);
      }
    }
  }

  /** Keeps `cfg` and stores it; `immediate` false for bookkeeping that may come in floods. */
  private store(cfg: SyncConfig, immediate = true): void {
    this.cfg = cfg;
    this.configWriter.write(cfg, immediate);
  }

  // ---- receiving on and off -------------------------------------------------------------------

  /** Once per page: reads the local facts, switches receiving as configured and starts listening. */
  start(): Promise<void> {
    if (!this.available) return Promise.resolve();
    this.starting ??= this.runStart();
    return this.starting;
  }

  private async runStart(): Promise<void> {
    try {
      this.local = await this.host.syncLocal();
    } catch (error) {
      this.startError = errorText(error);
    }
    await this.applyEnabled();
    if (this.cfg.enabled && this.permissionMissing) void requestNetPermission().then(() => this.changed());
    this.host.listenSyncMessages((event) => void this.incoming(event));
    if (this.trustReset.length > 0) {
      const names = this.trustReset.map((n) => `„${n}“`).join(', ');
      this.trustReset = [];
      this.onNotice(`${names}: Vertrauen bitte neu bestätigen. Geräte weisen sich jetzt mit einem Schlüssel aus; bis dahin wird vor jeder Übergabe gefragt.`, 'info');
    }
    this.changed();
  }

  private async applyEnabled(): Promise<void> {
    if (this.cfg.enabled) {
      await this.listen();
    } else {
      try {
        await this.host.syncStop();
      } catch {
        // Stopping never matters more than the switch the user just made.
      }
      this.me = null;
    }
    setNetMulticast(this.cfg.enabled);
  }

  /** Starts receiving unless it runs; a failure is kept as the start error and tried again next time. */
  private async listen(): Promise<void> {
    if (this.me) return;
    try {
      this.me = await this.host.syncStart(this.cfg.myId, this.myName, appVersion);
      this.startError = null;
    } catch (error) {
      this.startError = errorText(error);
    }
  }

  async setEnabled(on: boolean): Promise<boolean> {
    if (!this.available) return false;
    await this.start();
    if (on && !(await requestNetPermission())) {
      this.changed();
      return false;
    }
    if (!on) await this.stopLive();
    this.store({ ...this.cfg, enabled: on });
    await this.applyEnabled();
    if (on) await this.refreshLocal().catch(noop);
    this.changed();
    return on;
  }

  async ensureOn(): Promise<void> {
    await this.start();
    if (!(this.cfg.enabled && !this.permissionMissing) && !(await this.setEnabled(true))) {
      throw new Error(permissionMissingText);
    }
  }

  async rename(name: string): Promise<void> {
    this.store({ ...this.cfg, myName: name.trim() });
    try {
      if (this.available && this.me) this.me = await this.host.syncStart(this.cfg.myId, this.myName, appVersion);
    } finally {
      this.changed();
    }
  }

  async refreshLocal(): Promise<LocalInfo | null> {
    if (!this.available) return null;
    const local = await this.host.syncLocal();
    this.local = local;
    if (this.me) this.me = { ...this.me, ip: local.ip ?? '' };
    return local;
  }

  // ---- devices ------------------------------------------------------------------------------

  async discover(): Promise<DeviceInfo[]> {
    await this.ensureOn();
    const list = await this.host.syncDiscover(defaultDiscoverMs);
    this.store({ ...this.cfg, devices: mergeDevices(this.cfg.devices, list, this.cfg.myId) });
    this.changed();
    return list.filter((d) => d.id !== this.cfg.myId);
  }

  async addManual(ip: string, port: number): Promise<DeviceInfo> {
    await this.ensureOn();
    const info = await this.host.syncProbe(ip, port);
    if (info.id === this.cfg.myId) throw new Error('Das ist dieses Gerät selbst.');
    this.store({ ...this.cfg, devices: mergeDevices(this.cfg.devices, [{ ...info, manual: true }], this.cfg.myId) });
    this.changed();
    return info;
  }

  remove(id: string): void {
    this.store({
      ...this.cfg,
      devices: this.cfg.devices.filter((d) => d.id !== id),
      trusted: this.cfg.trusted.filter((t) => t !== id),
      pins: withoutPin(this.cfg.pins, id),
    });
    if (this.sender?.active && this.sender.to.id === id) void this.stopLive();
    this.changed();
  }

  /** The device as it answers now; when its address changed (DHCP) it is found again by a search. */
  async reach(device: SyncDevice): Promise<SyncDevice> {
    await this.ensureOn();
    const stored = this.cfg.devices.find((d) => d.id === device.id) ?? device;
    // A device known by its key is only taken for itself where it proves that key again.
    const isIt = (answer: DeviceInfo) => answer.id === device.id && (stored.key === undefined || answer.key === stored.key);
    let reason: string;
    try {
      const answer = await this.host.syncProbe(device.ip, device.port);
      if (isIt(answer) || device.manual) return this.update({ ...stored, ...answer, manual: stored.manual });
      reason = 'Läuft Quarvel dort mit eingeschaltetem Sync?';
    } catch (error) {
      reason = errorText(error);
    }
    const found = await this.discover();
    const hit = found.find(isIt);
    if (hit) return this.cfg.devices.find((d) => d.id === device.id) ?? { ...hit };
    throw new Error(`„${device.name}“ ist nicht erreichbar. ${reason}`);
  }

  /** Merges one device into the list (stamped as seen now) and answers the stored entry. */
  update(device: SyncDevice): SyncDevice {
    const manual = device.manual;
    const merged = mergeDevices(this.cfg.devices, [device], this.cfg.myId);
    // Every received message refreshes its sender's sighting: stored at a bounded rate.
    this.store({ ...this.cfg, devices: merged }, false);
    const stored = merged.find((d) => d.id === device.id);
    if (stored) return stored;
    return manual === undefined ? { ...device } : { ...device, manual };
  }

  isTrusted(id: string): boolean {
    return this.cfg.trusted.includes(id) && Object.prototype.hasOwnProperty.call(this.cfg.pins, id);
  }

  /** True when the record proves the key that was pinned when its device was trusted. */
  isTrustedSender(device: SyncDevice): boolean {
    return device.key !== undefined && this.isTrusted(device.id) && this.cfg.pins[device.id] === device.key;
  }

  /** Whether the device can be trusted: only one that proved itself with a key, which is pinned now. */
  canTrust(id: string): boolean {
    return this.cfg.devices.find((d) => d.id === id)?.key !== undefined;
  }

  /** Trusts the device by pinning the key it last proved, or ends the trust; false when it has no key. */
  setTrusted(id: string, on: boolean): boolean {
    const rest = this.cfg.trusted.filter((t) => t !== id);
    const key = this.cfg.devices.find((d) => d.id === id)?.key;
    if (on && key === undefined) return false;
    const pins = on && key !== undefined ? { ...this.cfg.pins, [id]: key } : withoutPin(this.cfg.pins, id);
    this.store({ ...this.cfg, trusted: on ? [...rest, id] : rest, pins });
    this.changed();
    return true;
  }

  setLiveAuto(on: boolean): void {
    this.store({ ...this.cfg, liveAuto: on });
    this.changed();
  }

  // ---- hand-over ----------------------------------------------------------------------------

  async sendTransfer(device: SyncDevice, doc: ProjectDocument, history: HistorySnapshot): Promise<void> {
    const target = await this.reach(device);
    const bytes = buildTransferZip(doc, history);
    const base = { t: 'transfer', to: target.id, name: doc.data.name };
    const header = this.me ? { ...base, from: this.me } : base;
    await this.host.sendSyncMessage(target, header, bytes);
  }

  // ---- live sending -------------------------------------------------------------------------

  setLiveSource(source: LiveSource | null): void {
    this.source = source;
    if (source && this.sender?.active) this.sceneChanged(true);
  }

  async startLive(device: SyncDevice): Promise<void> {
    await this.stopLive();
    const target = await this.reach(device);
    if (!this.me) throw new Error(this.startError ?? notReadyText);
    const sender = new LiveSender(target, this.me, (header, payload) => this.host.sendSyncMessage(target, header, payload), liveSceneZipInPieces);
    sender.onError = () => {
      this.onNotice(`Live-Sync zu „${target.name}“ unterbrochen.`, 'error');
      if (this.sender === sender) this.cleanupLive();
    };
    this.sender = sender;
    this.lastCam = null;
    this.sceneChanged(true);
    this.camTimer = setInterval(() => this.cameraTick(), cameraPollMs);
    this.changed();
  }

  private cameraTick(): void {
    const source = this.source;
    const sender = this.sender;
    if (!sender?.active) return;
    this.quietTicks++;
    const keepAlive = this.quietTicks * cameraPollMs >= liveKeepAliveMs;
    // Between two projects there is no camera: the last one keeps the receiver's stream alive.
    let cam: LiveCamera | null = this.lastCam;
    if (source) {
      try {
        cam = { ...source.camera(), ctrl: this.control };
      } catch (error) {
        console.error(error);
        return;
      }
    }
    if (cam && (keepAlive || (source && liveCameraChanged(this.lastCam, cam)))) {
      this.lastCam = cam;
      this.quietTicks = 0;
      sender.pushView(cam);
    }
  }

  /**
   * A change of the drawing: a burst of changes sends one scene 250 ms after the last one. To a
   * receiver that follows changes, a change costs what it changed: the steps of one task go out
   * together at its end, and changes that come while one is on its way go out together after it.
   */
  sceneChanged(immediate = false): void {
    if (!this.sender?.active || !this.source) return;
    if (this.sceneTimer !== null) clearTimeout(this.sceneTimer);
    this.sceneTimer = null;
    const push = () => {
      this.sceneTimer = null;
      const sender = this.sender;
      const source = this.source;
      if (!sender?.active || !source) return;
      try {
        sender.pushScene(source.scene(), source.name());
      } catch (error) {
        console.error(error);
        this.onNotice(`Das hat nicht geklappt: ${errorText(error)}`, 'error');
        return;
      }
      this.lastCam = null;
    };
    if (immediate) push();
    else if (!this.sender.takesChanges) this.sceneTimer = setTimeout(push, sceneDebounceMs);
    else if (!this.changeBooked) {
      // At the end of this task, before the frame that draws the change here: a frame of a big
      // drawing can take longer than the change's whole way to the receiver.
      this.changeBooked = true;
      queueMicrotask(() => {
        this.changeBooked = false;
        push();
      });
    }
  }

  async stopLive(): Promise<void> {
    const sender = this.sender;
    this.cleanupLive();
    await sender?.stop();
  }

  cleanupLive(): void {
    if (this.camTimer !== null) clearInterval(this.camTimer);
    if (this.sceneTimer !== null) clearTimeout(this.sceneTimer);
    this.camTimer = null;
    this.sceneTimer = null;
    this.sender = null;
    this.changed();
  }

  setAppControl(on: boolean): void {
    this.control = on;
    saveSetting(liveSendControlSettingName, on);
    this.lastCam = null;
    this.changed();
  }

  // ---- receiving ----------------------------------------------------------------------------

  /**
   * Restarts the wait for the stream's next message; null stops waiting. A sender that quits
   * without saying so (crash, lost network) ends its stream after `liveSilenceMs`.
   */
  private watchSilence(stream: LiveStream | null): void {
    if (this.silenceTimer !== null) clearTimeout(this.silenceTimer);
    this.silenceTimer = null;
    if (!stream) return;
    this.silenceTimer = setTimeout(() => {
      this.silenceTimer = null;
      if (this.stream !== stream || stream.ended) return;
      stream.ended = true;
      stream.silent = true;
      this.onLiveUpdate(stream, 'end');
      this.changed();
    }, liveSilenceMs);
  }

  /**
   * The sender of a message. It proves itself when the host checked the frame's signature, the
   * frame was addressed to this device and its key is the one this device knows for the id (or no
   * key is known yet): then the stored entry takes the new address and the record carries the key.
   * A claim without that proof changes nothing stored and carries no key, so it is never trusted;
   * a device not in the list yet joins it.
   */
  private senderOf(header: Record<string, unknown>, event: SyncMessageEvent): SyncDevice | null {
    const claimed = claimedSender(header.from, event.ip);
    if (!claimed || claimed.id === this.cfg.myId) return claimed;
    const { key: _unproven, ...claim } = claimed;
    const key = typeof event.key === 'string' && event.key !== '' && header.to === this.cfg.myId ? event.key : null;
    const stored = this.cfg.devices.find((d) => d.id === claim.id);
    if (key !== null && (stored?.key === undefined || stored.key === key)) return this.update({ ...claim, key });
    if (!stored) return this.update(claim);
    return claim;
  }

  /**
   * The stream a live message of `sender` belongs to: the running one, or a new one when there is
   * none, it ended or another device sent it. Null when the message would take over a running
   * stream of a device that proved itself, in its name.
   */
  private streamOf(sender: SyncDevice): { stream: LiveStream; isNew: boolean } | null {
    const current = this.stream;
    if (current && !current.ended && current.from.id === sender.id && current.from.key !== undefined && current.from.key !== sender.key) return null;
    const isNew = !current || current.from.id !== sender.id || current.ended || current.from.key !== sender.key;
    if (!isNew) return { stream: current, isNew };
    const stream: LiveStream = { from: sender, name: '', scene: null, rev: null, cam: null, ended: false };
    this.stream = stream;
    this.streamSceneId = -1;
    this.wholeAskedAt = -Infinity;
    return { stream, isNew };
  }

  private streamHeard(stream: LiveStream, isNew: boolean, part: LivePart): void {
    this.watchSilence(stream);
    if (isNew) this.onLiveStart(stream);
    this.onLiveUpdate(stream, part);
    this.changed();
  }

  private async wholeScene(event: SyncMessageEvent, header: Record<string, unknown>, sender: SyncDevice): Promise<void> {
    const taken = this.streamOf(sender);
    if (!taken) return;
    const { stream, isNew } = taken;
    const bytes = await this.host.takeSyncPayload(event.id);
    if (stream !== this.stream || event.id < this.streamSceneId) return;
    this.streamSceneId = event.id;
    if (typeof header.name === 'string') stream.name = networkName(header.name, maxProjectNameLength, '');
    let scene: LiveScene | null = null;
    try {
      scene = await readLiveScene(bytes);
    } catch {
      // The previous drawing stays; the viewer says that this one could not be read.
    }
    if (stream !== this.stream) return;
    if (scene) {
      stream.scene = scene;
      stream.rev = integerOrNull(header.rev);
      stream.unreadable = false;
      this.wholeAskedAt = -Infinity;
      // A numbered scene: tell the sender that changes can follow from it.
      if (stream.rev !== null) this.tellSender(stream, { rev: stream.rev });
    } else {
      stream.unreadable = true;
    }
    this.streamHeard(stream, isNew, 'scene');
  }

  /**
   * A change applies in one step to the scene it was made against (its `base`); one that comes
   * twice or late is dropped, and one that does not fit asks the sender for the whole scene.
   */
  private async sceneChange(event: SyncMessageEvent, header: Record<string, unknown>, sender: SyncDevice): Promise<void> {
    const taken = this.streamOf(sender);
    if (!taken) return;
    const { stream, isNew } = taken;
    const rev = integerOrNull(header.rev);
    const base = integerOrNull(header.base);
    if (rev === null || base === null) return;
    if (typeof stream.rev === 'number' && rev <= stream.rev) return;
    let next: LiveScene | null = null;
    if (stream.scene && stream.rev === base) {
      try {
        next = applyLiveChange(stream.scene, readLiveChange(await this.host.takeSyncPayload(event.id)));
      } catch {
        next = null;
      }
    }
    if (stream !== this.stream) return;
    if (!next) {
      if (isNew) this.streamHeard(stream, isNew, 'view');
      else this.watchSilence(stream);
      this.askWholeScene(stream, rev);
      return;
    }
    stream.scene = next;
    stream.rev = rev;
    stream.unreadable = false;
    if (typeof header.name === 'string') stream.name = networkName(header.name, maxProjectNameLength, '');
    this.streamHeard(stream, isNew, 'scene');
  }

  private askWholeScene(stream: LiveStream, after: number): void {
    const now = Date.now();
    if (now - this.wholeAskedAt < wholeSceneAskMs) return;
    this.wholeAskedAt = now;
    this.tellSender(stream, { rev: null, after });
  }

  /** A word to the stream's sender about the scene held here; a failure only costs whole scenes. */
  private tellSender(stream: LiveStream, about: { rev: number | null; after?: number }): void {
    if (!this.me) return;
    const me = this.me;
    this.host.sendSyncMessage(stream.from, { t: 'live-base', from: me, to: stream.from.id, ...about }).catch((error: unknown) => console.warn(errorText(error)));
  }

  async incoming(event: SyncMessageEvent): Promise<void> {
    const h = event.header;
    if (typeof h !== 'object' || h === null || Array.isArray(h)) return;
    const header = h as Record<string, unknown>;
    const sender = this.senderOf(header, event);
    if (sender && sender.id !== this.cfg.myId) this.changed();
    try {
      switch (header.t) {
        case 'transfer': {
          // Taken now (the host keeps only a few payloads), unpacked only if the user wants it.
          const bytes = await this.host.takeSyncPayload(event.id);
          const name = networkName(header.name, maxProjectNameLength, 'Zeichnung');
          const steps = await transferSteps(bytes);
          this.onTransfer({ name, size: bytes.length, steps, open: () => unpackTransfer(bytes) }, sender);
          break;
        }
        case 'live-scene':
        case 'live-change': {
          if (!sender) return;
          // In the order they came: a change applies to the scene the messages before it made.
          const work = this.sceneWork.then(() => (header.t === 'live-scene' ? this.wholeScene(event, header, sender) : this.sceneChange(event, header, sender)));
          this.sceneWork = work.catch(() => undefined);
          await work;
          break;
        }
        case 'live-view': {
          if (!sender) return;
          const taken = this.streamOf(sender);
          if (!taken) return;
          const { stream, isNew } = taken;
          if (typeof header.cam === 'object' && header.cam !== null) stream.cam = header.cam as LiveCamera;
          this.streamHeard(stream, isNew, 'view');
          break;
        }
        case 'live-base': {
          // The receiver of this device's live sending says what it holds.
          const live = this.sender;
          if (!live?.active || !sender || !isDevice(live.to, sender, event.ip)) break;
          if (live.receiverHolds(integerOrNull(header.rev), integerOrNull(header.after))) this.sceneChanged(true);
          break;
        }
        case 'live-end': {
          const stream = this.stream;
          if (stream && sender && endsStream(stream, sender, event.ip)) {
            this.watchSilence(null);
            stream.ended = true;
            this.onLiveUpdate(stream, 'end');
          }
          this.changed();
          break;
        }
        default:
          break;
      }
    } catch (error) {
      this.onNotice(`Empfang fehlgeschlagen: ${errorText(error)}`, 'error');
    }
  }
}

/**
 * Whether a live-end ends the stream: one from a device that proved itself ends only a stream of
 * that key; a stream of a device that cannot prove itself ends only by its id from its address.
 */
function endsStream(stream: LiveStream, sender: SyncDevice, ip: string): boolean {
  if (stream.from.id !== sender.id) return false;
  if (stream.from.key !== undefined) return sender.key === stream.from.key;
  return sender.key === undefined && ip !== '' && stream.from.ip === ip;
}

/** Whether a message of `sender` from `ip` comes from `device`: by its key, else by id and address. */
function isDevice(device: SyncDevice, sender: SyncDevice, ip: string): boolean {
  if (device.id !== sender.id) return false;
  if (device.key !== undefined) return sender.key === device.key;
  return sender.key === undefined && ip !== '' && device.ip === ip;
}

function integerOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
}

function withoutPin(pins: Readonly<Record<string, string>>, id: string): Record<string, string> {
  const { [id]: _dropped, ...rest } = pins;
  return rest;
}

/** The sender named in a header, at the address the message came from; only the record's own fields. */
function claimedSender(from: unknown, ip: string): SyncDevice | null {
  if (typeof from !== 'object' || from === null) return null;
  const f = from as Record<string, unknown>;
  const device: SyncDevice = {
    id: f.id as string,
    name: typeof f.name === 'string' ? deviceNameFromNetwork(f.name) : (f.name as string),
    ip: ip !== '' ? ip : (f.ip as string),
    port: f.port as number,
    ...(typeof f.platform === 'string' ? { platform: f.platform } : {}),
    ...(typeof f.version === 'string' ? { version: f.version } : {}),
  };
  return isSyncDevice(device) ? device : null;
}

/** The page's one sync service. */
export const syncService = new SyncService({ available: isAppShell, host: syncHostCommands() });
