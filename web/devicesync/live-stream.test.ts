// @vitest-environment happy-dom
// Live sending from one service to another through two stand-ins of the host, with the frames
// carried between them by the test: what arrives, what is dropped and in which order.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { bodyFiles, writeDrawingJson } from '../project/drawing-json';
import { createProject } from '../project/project-document';
import type { Drawing } from '../document/drawing';
import { deviceInfo, fakeSyncHost, type FakeSyncHost, type SentMessage } from './testing/fake-sync-host';
import { SyncService, type LiveSource } from './sync-service';
import type { LiveCamera, SyncDevice } from './sync-records';

const tablet: SyncDevice = { id: 'tab', name: 'Tablet', ip: '192.168.1.40', port: 47811, platform: 'android' };
const cam: LiveCamera = { kind: 'top', target: [0, 0, 0], azimuth: 0, elevation: 0, distance: 1, orthoHeight: 1, mode: 'shaded', bg: '#000' };
const plane = { kind: 'xy', offset: 0 } as const;

interface Pair {
  doc: DrawingDocument;
  sender: SyncService;
  receiver: SyncService;
  /** Frames the sender sent that were not carried yet (the test may drop or reorder them). */
  waiting: SentMessage[];
  /** Frame types carried to the receiver, in order. */
  carried: string[];
  /** Carries the receiver's answers back and lets both sides work. */
  settle(): Promise<void>;
  carry(frames?: SentMessage[]): Promise<void>;
  stroke(): void;
  /** Types of the frames the sender handed to its host so far. */
  sentTypes(): string[];
  /** A frame reaches the sender from `ip`, as its host would hand it over. */
  toSender(header: Record<string, unknown>, ip: string): void;
}

async function pair(answers = true): Promise<Pair> {
  const a: FakeSyncHost = fakeSyncHost();
  const b: FakeSyncHost = fakeSyncHost();
  b.local = { ip: '192.168.1.40', systemName: 'TABLET', platform: 'android', port: null };
  a.peers.set('192.168.1.40:47811', deviceInfo('tab', 'Tablet', '', 47811, 'android'));
  localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'me', enabled: true, devices: [tablet] }));
  const sender = new SyncService({ available: true, host: a.host });
  localStorage.setItem('pramo.cad.sync', JSON.stringify({ myId: 'tab', enabled: true, liveAuto: true }));
  const receiver = new SyncService({ available: true, host: b.host });
  await sender.start();
  await receiver.start();

  const project = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
  const doc = new DrawingDocument();
  const source: LiveSource = { scene: () => ({ ...project, drawing: doc.state }), camera: () => cam, name: () => 'Regal' };
  sender.setLiveSource(source);
  let seenA = 0;
  let seenB = 0;
  const p: Pair = {
    doc,
    sender,
    receiver,
    waiting: [],
    carried: [],
    async settle() {
      for (let round = 0; round < 20; round++) {
        await vi.advanceTimersByTimeAsync(0);
        p.waiting.push(...a.sent.slice(seenA).filter((m) => m.header.t !== 'live-view'));
        seenA = a.sent.length;
        const back = b.sent.slice(seenB);
        seenB = b.sent.length;
        if (answers) for (const m of back) a.deliver(m.header, '192.168.1.40', m.payload);
      }
    },
    async carry(frames) {
      const list = frames ?? p.waiting.splice(0);
      for (const m of list) {
        p.carried.push(String(m.header.t));
        b.deliver(m.header, '192.168.1.20', m.payload);
      }
      await p.settle();
    },
    sentTypes: () => a.sent.map((m) => String(m.header.t)),
    toSender: (header, ip) => void a.deliver(header, ip),
    stroke() {
      const points: [number, number][] = Array.from({ length: 120 }, (_, i) => [i, Math.sin(i / 9) * 20]);
      doc.addEntities([{ curve: { type: 'polyline', points, closed: false }, plane, sketch: { brush: 'felt', color: '#202020', opacity: 1, width: 2, pressure: points.map(() => 0.5) } }]);
      sender.sceneChanged();
    },
  };
  await sender.startLive(tablet);
  await p.settle();
  await p.carry();
  return p;
}

const written = (drawing: Drawing) => ({ json: JSON.parse(writeDrawingJson(drawing)) as unknown, files: [...bodyFiles(drawing).keys()] });

/** The receiver's drawing as the sender's project file writer writes the sender's. */
function expectSame(p: Pair): void {
  const held = p.receiver.stream?.scene?.drawing;
  expect(held).toBeDefined();
  expect(written(held as Drawing)).toEqual(written(p.doc.state));
}

/** A stroke, and the time after it that the sender is given: a change goes out in the next task. */
async function strokeSent(p: Pair, ms = 1): Promise<void> {
  p.stroke();
  await vi.advanceTimersByTimeAsync(ms);
  await p.settle();
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('live sending by change', () => {
  it('sends the drawing whole once, then each stroke as a change the receiver applies', async () => {
    const p = await pair();
    expect(p.carried).toEqual(['live-scene']);
    // Two steps in one task go out as one change at its end, before any timer (and any frame).
    const sent = p.sentTypes().length;
    p.stroke();
    p.stroke();
    await Promise.resolve();
    expect(p.sentTypes().slice(sent)).toEqual(['live-change']);
    await p.settle();
    await p.carry();
    expectSame(p);
    for (let i = 0; i < 4; i++) {
      await strokeSent(p);
      await p.carry();
      expectSame(p);
    }
    p.doc.undo();
    p.sender.sceneChanged();
    await vi.advanceTimersByTimeAsync(1);
    await p.settle();
    await p.carry();
    expectSame(p);
    expect(p.carried).toEqual(['live-scene', 'live-change', 'live-change', 'live-change', 'live-change', 'live-change', 'live-change']);
    expect(p.receiver.stream?.rev).toBe(7);
    await p.sender.stopLive();
  });

  it.each([
    ['a change is lost', (frames: SentMessage[]) => frames.slice(1)],
    ['two changes come the wrong way round', (frames: SentMessage[]) => [frames[1], frames[0]]],
  ])('%s: the receiver asks for the whole drawing and ends with the sender’s', async (_name, mangle) => {
    const p = await pair();
    await strokeSent(p);
    await strokeSent(p);
    expect(p.waiting.map((m) => m.header.t)).toEqual(['live-change', 'live-change']);
    await p.carry(mangle(p.waiting.splice(0)));
    // The receiver's request went back; the sender answers with the whole scene.
    expect(p.waiting.map((m) => m.header.t)).toEqual(['live-scene']);
    await p.carry();
    expectSame(p);
    // And changes follow again from there.
    await strokeSent(p);
    expect(p.waiting.map((m) => m.header.t)).toEqual(['live-change']);
    await p.carry();
    expectSame(p);
    await p.sender.stopLive();
  });

  it('a step of more records than a change carries goes whole', async () => {
    const p = await pair();
    const requests = Array.from({ length: 1001 }, (_, i) => ({ curve: { type: 'line' as const, a: [i, 0] as [number, number], b: [i, 5] as [number, number] }, plane }));
    p.doc.addEntities(requests);
    p.sender.sceneChanged();
    await vi.advanceTimersByTimeAsync(1);
    await p.settle();
    expect(p.waiting.map((m) => m.header.t)).toEqual(['live-scene']);
    await p.carry();
    expectSame(p);
    await strokeSent(p);
    expect(p.waiting.map((m) => m.header.t)).toEqual(['live-change']);
    await p.sender.stopLive();
  });

  it('a change that comes twice is applied once and asks for nothing', async () => {
    const p = await pair();
    await strokeSent(p);
    const [change] = p.waiting.splice(0);
    await p.carry([change, change]);
    expect(p.waiting).toEqual([]);
    expect(p.receiver.stream?.scene?.drawing.entities).toHaveLength(1);
    expectSame(p);
    await p.sender.stopLive();
  });

  it('a receiver that never answers (an older program) gets every drawing whole', async () => {
    const p = await pair(false);
    // Nor does a word in the receiver's name from another address switch the sender to changes.
    p.toSender({ t: 'live-base', from: deviceInfo('tab', 'Tablet', '', 47811, 'android'), to: 'me', rev: 1 }, '192.168.1.66');
    // Whole scenes keep waiting for a burst of changes to end.
    await strokeSent(p, 249);
    expect(p.waiting).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await p.settle();
    await p.carry();
    await strokeSent(p, 250);
    await p.carry();
    expect(p.carried).toEqual(['live-scene', 'live-scene', 'live-scene']);
    expectSame(p);
    await p.sender.stopLive();
  });
});
