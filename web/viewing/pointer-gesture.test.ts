// The pointer gesture as a table: a sequence of presses, moves and releases (mouse, pen, fingers)
// and the state it ends in with everything it asked of the views and their owner, in order.
import { describe, expect, it } from 'vitest';
import { PointerGesture, type GestureHost, type GesturePointer, type Modifiers } from './pointer-gesture';
import type { ViewInteraction, ViewPointer } from './view-interaction';

type Step = readonly [
  'down' | 'move' | 'up' | 'cancel' | 'wait',
  Partial<Omit<GesturePointer, 'mods'>> & { mods?: Partial<Modifiers>; ms?: number; merged?: [number, number][] },
];

interface Case {
  readonly name: string;
  readonly steps: readonly Step[];
  /** The owner's answers; every case has a left click, a right click and a window unless it says otherwise. */
  readonly ia?: Partial<ViewInteraction> | null;
  /** Slots whose camera is flat (the others are perspective). */
  readonly ortho?: readonly number[];
  readonly state: string;
  readonly actions: readonly string[];
}

function run(c: Case): { state: string; actions: string[] } {
  const actions: string[] = [];
  let time = 1000;
  const xy = (x: number, y: number) => `${x},${y}`;
  const pointerAt = (x: number, y: number): ViewPointer =>
    ({ screen: [x, y], point: [x, y, 0], free: [x, y, 0], slot: 0, plane: 'xy' }) as unknown as ViewPointer;
  const base: ViewInteraction = {
    onLeftDown: () => (actions.push('leftDown'), false),
    onLeftClick: (p) => actions.push(`click ${xy(p.screen[0], p.screen[1])}`),
    onRightClick: () => actions.push('right'),
    onMiddleClick: (slot, at) => actions.push(`middle ${slot} ${xy(at[0], at[1])}`),
    wantsWindow: () => true,
    onDrag: (p) => actions.push(`drag ${xy(p.screen[0], p.screen[1])}`),
    onDragEnd: (p) => actions.push(`dragEnd ${xy(p.screen[0], p.screen[1])}`),
    onDragCancel: () => actions.push('dragCancel'),
    onErase: (slot, at) => actions.push(`erase ${xy(at[0], at[1])}`),
    onEraseEnd: () => actions.push('eraseEnd'),
  };
  const host: GestureHost = {
    interaction: c.ia === null ? undefined : { ...base, ...c.ia },
    setActive: (slot) => actions.push(`active ${slot}`),
    cursor: (x, y, _mods, notify) => (actions.push(`cursor${notify ? '' : '?'} ${xy(x, y)}`), pointerAt(x, y)),
    rawPointer: (_slot, x, y) => (actions.push(`raw ${xy(x, y)}`), pointerAt(x, y)),
    capture: (id) => actions.push(`capture ${id}`),
    isOrtho: (slot) => (c.ortho ?? []).includes(slot),
    navigationStarted: (kind) => actions.push(`${kind} start`),
    navigationEnded: (kind) => actions.push(`${kind} end`),
    navigate: (kind, _slot, dx, dy) => actions.push(`${kind} ${xy(dx, dy)}`),
    touchMoved: (_slot, m) => actions.push(`fingers ${m.count} ${xy(m.dx, m.dy)}${m.pinch === null ? '' : ` pinch ${m.pinch}`}`),
    showWindow: (a, b) => actions.push(`window ${xy(a[0], a[1])}-${xy(b[0], b[1])}`),
    hideWindow: () => actions.push('hide window'),
    selectWindow: (_slot, a, b, mods) => actions.push(`select ${xy(a[0], a[1])}-${xy(b[0], b[1])}${mods.shift ? ' shift' : ''}`),
    focusAt: (slot, x, y) => actions.push(`focus ${slot} ${xy(x, y)}`),
    hover: (x, y) => actions.push(`hover ${xy(x, y)}`),
  };
  const gesture = new PointerGesture(host, () => time);
  for (const [what, init] of c.steps) {
    if (what === 'wait') {
      time += init.ms ?? 0;
      continue;
    }
    time += 10;
    const { mods, merged, ...rest } = init;
    const p: GesturePointer = {
      id: 1,
      type: 'mouse',
      button: what === 'move' ? -1 : 0,
      buttons: what === 'down' || what === 'move' ? 1 : 0,
      x: 100,
      y: 100,
      slot: 0,
      pressure: 0.5,
      ...rest,
      mods: { shift: false, ctrl: false, alt: false, ...mods },
    };
    const withSamples: GesturePointer = merged ? { ...p, samples: () => merged.map(([x, y]) => ({ ...p, x, y })) } : p;
    if (what === 'down') gesture.press(withSamples);
    else if (what === 'move') gesture.move(withSamples);
    else gesture.release(withSamples, what === 'cancel');
  }
  return { state: gesture.state.kind, actions };
}

const down = (init: Step[1] = {}): Step => ['down', init];
const move = (x: number, y = 100, init: Step[1] = {}): Step => ['move', { x, y, ...init }];
const up = (x = 100, y = 100, init: Step[1] = {}): Step => ['up', { x, y, ...init }];
const right = { button: 2, buttons: 2 };
const pen = { type: 'pen', id: 2 };
const finger = (id: number, x = 100, y = 100): Step[1] => ({ type: 'touch', id, x, y });

const cases: Case[] = [
  {
    name: 'a left press moved 3 px is a click at the release',
    steps: [down(), move(103), up(103)],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'cursor 103,100', 'click 103,100'],
  },
  {
    name: 'a left press moved 5 px opens a window that follows and selects at the release',
    steps: [down(), move(105), move(150, 120), up(150, 120, { mods: { shift: true } })],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'window 100,100-105,100', 'window 100,100-150,120', 'hide window', 'select 100,100-150,120 shift'],
  },
  {
    name: 'a window still open is only a window while the button is held',
    steps: [down(), move(150)],
    state: 'window',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'window 100,100-150,100'],
  },
  {
    name: 'a left press moved far stays a click when no window is wanted',
    ia: { wantsWindow: () => false },
    steps: [down(), move(150), up(150)],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'cursor 150,100', 'click 150,100'],
  },
  {
    name: 'a cancelled window selects nothing, and a click released off the views is no click',
    steps: [down(), move(150), ['cancel', { x: 150, y: 100 }], down(), up(100, 100, { slot: null })],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'window 100,100-150,100', 'hide window', 'active 0', 'cursor 100,100', 'leftDown'],
  },
  {
    name: 'a press the owner takes is a snapped drag, captured, ending where released',
    ia: { onLeftDown: () => true },
    steps: [down(), move(120), up(130)],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'capture 1', 'cursor 120,100', 'drag 120,100', 'cursor 130,100', 'dragEnd 130,100'],
  },
  {
    name: 'a taken drag released off the views is cancelled',
    ia: { onLeftDown: () => true },
    steps: [down(), up(130, 100, { slot: null })],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'capture 1', 'dragCancel'],
  },
  {
    name: 'a raw stroke hands on every merged move unsnapped',
    ia: { onLeftDown: () => 'raw' },
    steps: [down(), move(130, 100, { merged: [[110, 100], [120, 100], [130, 100]] }), move(140), up(150)],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'capture 1', 'raw 110,100', 'drag 110,100', 'raw 120,100', 'drag 120,100', 'raw 130,100', 'drag 130,100', 'raw 140,100', 'drag 140,100', 'raw 150,100', 'dragEnd 150,100'],
  },
  {
    name: 'a grabbed handle takes the press before the owner is asked for a left press',
    ia: { grabHandle: () => true },
    steps: [down(), move(110), up(110)],
    state: 'idle',
    actions: ['active 0', 'cursor? 100,100', 'capture 1', 'cursor 110,100', 'drag 110,100', 'cursor 110,100', 'dragEnd 110,100'],
  },
  {
    name: 'a second finger while one finger drags a handle is left alone',
    ia: { grabHandle: () => true },
    steps: [down(finger(3)), down(finger(4, 300)), move(320, 100, finger(4, 320)), up(320, 100, finger(4)), move(110, 100, finger(3, 110)), up(110, 100, finger(3, 110))],
    state: 'idle',
    actions: ['active 0', 'cursor? 100,100', 'capture 3', 'hover 320,100', 'cursor 110,100', 'drag 110,100', 'cursor 110,100', 'dragEnd 110,100'],
  },
  {
    name: 'an unmoved right press is a right click; a right drag orbits a perspective view',
    steps: [down(right), move(103, 101, right), up(103, 101, right), down(right), move(160, 100, right), up(160, 100, right)],
    state: 'idle',
    actions: ['active 0', 'capture 1', 'orbit start', 'orbit 3,1', 'orbit end', 'right', 'active 0', 'capture 1', 'orbit start', 'orbit 60,0', 'orbit end'],
  },
  {
    name: 'Shift and a flat view pan, Ctrl zooms, the middle button pans and clicks',
    ortho: [1],
    steps: [
      down({ ...right, mods: { shift: true } }),
      up(100, 100, right),
      down({ ...right, slot: 1 }),
      up(100, 100, { ...right, slot: 1 }),
      down({ ...right, mods: { ctrl: true } }),
      move(100, 110, right),
      up(100, 110, right),
      down({ button: 1, buttons: 4 }),
      up(100, 100, { button: 1 }),
    ],
    state: 'idle',
    actions: [
      'active 0', 'capture 1', 'pan start', 'pan end', 'right',
      'active 1', 'capture 1', 'pan start', 'pan end', 'right',
      'active 0', 'capture 1', 'zoom start', 'zoom 0,10', 'zoom end',
      'active 0', 'capture 1', 'pan start', 'pan end', 'middle 0 100,100',
    ],
  },
  {
    name: 'without an owner (the live viewer) the left button orbits',
    ia: null,
    steps: [down(), move(130), up(130)],
    state: 'idle',
    actions: ['active 0', 'capture 1', 'orbit start', 'orbit 30,0', 'orbit end'],
  },
  {
    name: 'the pen eraser erases while held and over a view, and ends with any release',
    steps: [down({ ...pen, button: 5, buttons: 32 }), move(110, 100, { ...pen, buttons: 32 }), move(120, 100, { ...pen, slot: null, buttons: 32 }), move(130, 100, { ...pen, buttons: 0 }), up(130, 100, pen)],
    state: 'idle',
    actions: ['active 0', 'capture 2', 'erase 100,100', 'erase 110,100', 'eraseEnd'],
  },
  {
    name: 'a finger orbits a perspective view and two fingers pan and pinch',
    steps: [
      down(finger(3)),
      move(110, 100, finger(3, 110)),
      move(120, 100, finger(3, 120)),
      down(finger(4, 220)),
      move(120, 100, finger(4, 220)),
      move(120, 100, finger(4, 320)),
      up(120, 100, finger(3, 120)),
      up(320, 100, finger(4, 320)),
    ],
    state: 'idle',
    actions: ['active 0', 'capture 3', 'fingers 1 10,0', 'active 0', 'capture 4', 'fingers 2 50,0 pinch 0.5'],
  },
  {
    name: 'a short tap is a click, the third quick tap in a perspective view moves the orbit centre',
    steps: [down(finger(3)), up(102, 100, finger(3, 102)), down(finger(3)), up(100, 100, finger(3)), down(finger(3)), up(100, 100, finger(3))],
    state: 'idle',
    actions: ['active 0', 'capture 3', 'cursor 102,100', 'click 102,100', 'active 0', 'capture 3', 'cursor 100,100', 'click 100,100', 'active 0', 'capture 3', 'focus 0 100,100'],
  },
  {
    name: 'taps in a flat view stay clicks, and a long or moved touch is no tap',
    ortho: [0],
    steps: [
      down(finger(3)), up(100, 100, finger(3)), down(finger(3)), up(100, 100, finger(3)), down(finger(3)), up(100, 100, finger(3)),
      down(finger(3)), ['wait', { ms: 400 }], up(100, 100, finger(3)),
      down(finger(3)), up(115, 100, finger(3, 115)),
    ],
    state: 'idle',
    actions: [
      'active 0', 'capture 3', 'cursor 100,100', 'click 100,100',
      'active 0', 'capture 3', 'cursor 100,100', 'click 100,100',
      'active 0', 'capture 3', 'cursor 100,100', 'click 100,100',
      'active 0', 'capture 3',
      'active 0', 'capture 3',
    ],
  },
  {
    name: 'a finger within 700 ms of the pen is the palm and ignored; later it counts',
    steps: [move(100, 100, pen), down(finger(3)), up(100, 100, finger(3)), ['wait', { ms: 700 }], down(finger(3))],
    state: 'touch',
    actions: ['hover 100,100', 'active 0', 'capture 3'],
  },
  {
    name: 'a finger while the pen draws is ignored, however long the stroke',
    ia: { onLeftDown: () => 'raw' },
    steps: [down(pen), ['wait', { ms: 2000 }], down(finger(3)), up(100, 100, finger(3))],
    state: 'capturing',
    actions: ['active 0', 'cursor 100,100', 'capture 2'],
  },
  {
    name: 'the pen ends what the fingers did',
    steps: [down(finger(3)), down(pen)],
    state: 'pressed',
    actions: ['active 0', 'capture 3', 'active 0', 'cursor 100,100', 'leftDown'],
  },
  {
    name: 'a press after a window whose release was lost starts afresh',
    steps: [down(), move(150), down(), up(100)],
    state: 'idle',
    actions: ['active 0', 'cursor 100,100', 'leftDown', 'window 100,100-150,100', 'active 0', 'cursor 100,100', 'leftDown', 'hide window', 'cursor 100,100', 'click 100,100'],
  },
  {
    name: 'moves that no press holds hover, and a press off the views is nothing',
    steps: [move(100), down({ slot: null }), move(120)],
    state: 'idle',
    actions: ['hover 100,100', 'hover 120,100'],
  },
];

describe('pointer gesture transitions', () => {
  it.each(cases)('$name', (c) => {
    expect(run(c)).toEqual({ state: c.state, actions: c.actions });
  });
});

describe('the pointer a record carries', () => {
  it('is the kind and pressure of the last press, 0.5 for a pen that reports none', () => {
    const seen: [string, number][] = [];
    let gesture: PointerGesture;
    const host = {
      interaction: { onLeftDown: () => (seen.push([gesture.pointerType, gesture.pressure]), false) },
      setActive: () => undefined,
      cursor: () => ({}) as ViewPointer,
    } as unknown as GestureHost;
    gesture = new PointerGesture(host, () => 0);
    const press = (type: string, pressure: number) =>
      gesture.press({ id: 1, type, button: 0, buttons: 1, x: 0, y: 0, slot: 0, pressure, mods: { shift: false, ctrl: false, alt: false } });
    press('pen', 0.8);
    press('pen', 0);
    press('mouse', 0.3);
    expect(seen).toEqual([['pen', 0.8], ['pen', 0.5], ['mouse', 0.5]]);
  });
});
