// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createOffsetCommand, createOffsetPanel } from '../drawtools/offset-command';
import { camCommands } from '../machining/cam-commands';
import { sketchCommands } from '../sketching/sketch-commands';
import { buildCommandList, commandListConflicts, tabOfCommand, toolbarTabsFor } from './command-registry';
import { ownCommands } from './workspace-commands';

const nothing = () => undefined;
const own = ownCommands({
  toggleDetails: () => true,
  toggleObjectInfo: () => true,
  openFillColor: nothing,
  openStrokeColor: nothing,
  insertImage: nothing,
  showGrips: () => 0,
  hideGrips: nothing,
});
const sketch = sketchCommands({ brushBar: () => null, smoothingPanel: () => document.createElement('div'), setLiveStroke: nothing, previewGuide: nothing });
const cam = camCommands({ addOperation: async () => undefined, openStock: nothing, openTools: nothing, simulate: nothing, exportGcode: nothing });
const offset = createOffsetCommand({ offsetPanel: createOffsetPanel('mm') });

const desktop = buildCommandList([...own, offset, ...sketch, ...cam]);
const android = buildCommandList([...own, offset, ...sketch]);
const ids = desktop.map((d) => d.id);

describe('command list', () => {
  it('has every command once, 126 with CAM and 114 without', () => {
    expect(desktop).toHaveLength(126);
    expect(android).toHaveLength(114);
    expect(commandListConflicts(desktop).ids).toEqual([]);
  });

  it('keeps the fixed order of the lists', () => {
    const order = [
      ['line', 'star'],
      ['dimLinear', 'dimDiameter'],
      ['move', 'delete'],
      ['group', 'splitBody'],
      ['area', 'pf-exclude'],
      ['text', 'textToCurves'],
      ['quarvel', 'section'],
      ['freeformSrf', 'freeformEdit'],
      ['details', 'selectAll'],
      ['offset', 'offset'],
      ['sketch', 'brush-spray'],
      ['camOutside', 'camGcode'],
    ];
    const spans = order.map(([first, last]) => [ids.indexOf(first), ids.indexOf(last)]);
    for (const [a, b] of spans) expect(a).toBeGreaterThanOrEqual(0), expect(b).toBeGreaterThanOrEqual(a);
    for (let i = 1; i < spans.length; i++) expect(spans[i][0]).toBe(spans[i - 1][1] + 1);
    expect(ids.slice(ids.indexOf('quarvel'), ids.indexOf('quarvel') + 17)).toEqual([
      'quarvel', 'extrude', 'revolve', 'loft', 'sweep', 'box', 'cylinder', 'sphere', 'union', 'difference', 'intersection',
      'filletEdge', 'chamferEdge', 'planarSrf', 'edgeSrf', 'networkSrf', 'booleanSplit',
    ]);
  });

  it('gives every brush but "Pinsel" its own command', () => {
    const brushes = desktop.filter((d) => d.id.startsWith('brush-'));
    expect(brushes).toHaveLength(20);
    expect(brushes.some((d) => d.label === 'Pinsel')).toBe(false);
    expect(brushes[0].id).toBe('brush-graphite');
  });

  it('reports repeated ids and typed names claimed twice', () => {
    const def = (id: string, label: string, aliases: string[]) => ({ ...desktop[0], id, label, aliases });
    const a = def('a', 'Alpha', ['X']);
    const b = def('b', 'Beta', ['x']);
    expect(commandListConflicts([a, b, a])).toEqual({ ids: ['a'], names: ['x: a / b', 'x: b / a'] });
    expect(commandListConflicts(desktop).names).toEqual([]);
  });
});

describe('toolbar tabs', () => {
  it('list only registered commands, each tab id once', () => {
    for (const withCam of [true, false]) {
      const tabs = toolbarTabsFor(withCam);
      expect(tabs.map((t) => t.label)).toEqual(['Zeichnen', 'Bearbeiten', '3D', '3D ändern', 'Fräsen'].slice(0, withCam ? 5 : 4));
      const known = new Set((withCam ? desktop : android).map((d) => d.id));
      for (const tab of tabs) for (const id of tab.ids) expect(known.has(id), `${tab.id}: ${id}`).toBe(true);
    }
    expect(toolbarTabsFor(true)[4].ids).toEqual(cam.map((d) => d.id));
  });

  it('find the first tab of a command, none for untabbed ones', () => {
    const tabs = toolbarTabsFor(true);
    expect([tabOfCommand('offset', tabs), tabOfCommand('camDrill', tabs), tabOfCommand('dimLinear', tabs), tabOfCommand('splitBody', tabs)]).toEqual([
      'edit',
      'cam',
      null,
      'solidEdit',
    ]);
  });
});
