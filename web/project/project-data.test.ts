import { describe, expect, it } from 'vitest';
import {
  listWorkAreas,
  newProjectData,
  NewerProjectError,
  nextAreaName,
  placeForNewArea,
  ProjectFileError,
  projectFileName,
  projectNameFromPath,
  readProjectData,
  workAreaOrDefault,
} from './project-data';

function stored(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    ...JSON.parse(JSON.stringify(newProjectData('p-1', 'Regal', 'mm', { widthMm: 600, depthMm: 400 }))),
    ...overrides,
  };
}

function refusal(value: unknown): Error | null {
  try {
    readProjectData(value);
    return null;
  } catch (error) {
    return error as Error;
  }
}

describe('readProjectData', () => {
  it('refuses foreign files, newer versions and bad work areas with their messages', () => {
    const foreign = 'Die Datei ist kein Quarvel-Projekt.';
    const newer = 'Das Projekt wurde mit einer neueren Version von Quarvel gespeichert. Bitte die App aktualisieren.';
    const badArea = 'Die Arbeitsfläche im Projekt ist ungültig.';
    const cases: [unknown, string, boolean][] = [
      [[], foreign, false],
      [null, foreign, false],
      [stored({ format: 'pramo-cam' }), foreign, false],
      [stored({ formatVersion: 2 }), newer, true],
      [stored({ formatVersion: 1.5 }), newer, true],
      [stored({ formatVersion: undefined }), newer, true],
      [stored({ formatVersion: '1' }), newer, true],
      [stored({ workArea: undefined }), badArea, false],
      [stored({ workArea: { widthMm: 0, depthMm: 200 } }), badArea, false],
      [stored({ workArea: { widthMm: -1, depthMm: -1 } }), badArea, false],
      [stored({ workArea: { widthMm: '300', depthMm: 200 } }), badArea, false],
      [JSON.parse('{"format":"pramo-cad-projekt","formatVersion":1,"workArea":{"widthMm":1e999,"depthMm":5}}'), badArea, false],
    ];
    for (const [value, message, isNewer] of cases) {
      const error = refusal(value);
      expect(error).toBeInstanceOf(ProjectFileError);
      expect(error?.message).toBe(message);
      expect(error instanceof NewerProjectError).toBe(isNewer);
    }
  });

  it('accepts a project without a work area', () => {
    expect(readProjectData(stored({ workArea: { widthMm: 0, depthMm: 0 } })).workArea).toEqual({ widthMm: 0, depthMm: 0 });
  });

  it('repairs units, grid, extra areas and name and keeps everything else', () => {
    const data = readProjectData(
      stored({
        name: '',
        units: { internal: 'inch', display: 'inch' },
        grid: { spacingMm: 5, majorEvery: 4.6 },
        extraAreas: [
          { id: 'a', widthMm: 100, depthMm: 50, x: 400, y: 0, name: '', templateId: 7, extra: 1 },
          { id: 'b', widthMm: 0, depthMm: 50, x: 0, y: 0 },
          { widthMm: 10, depthMm: 10, x: 0, y: 0 },
          'kaputt',
        ],
        zukunft: { kommt: true },
      }),
    );
    expect(data.name).toBe('Unbenannt');
    expect(data.units).toEqual({ internal: 'mm', display: 'mm' });
    expect(data.grid).toEqual({ spacingMm: 5, majorEvery: 5 });
    expect(data.extraAreas).toEqual([{ id: 'a', name: 'Fläche', widthMm: 100, depthMm: 50, templateId: null, x: 400, y: 0 }]);
    expect((data as unknown as Record<string, unknown>).zukunft).toEqual({ kommt: true });
    expect(data.id).toBe('p-1');
    expect(Object.keys(data).slice(0, 4)).toEqual(['format', 'formatVersion', 'id', 'name']);

    const grids: [unknown, unknown][] = [
      [{ spacingMm: 0, majorEvery: 10 }, { spacingMm: 10, majorEvery: 10 }],
      [{ spacingMm: 10001, majorEvery: 10 }, { spacingMm: 10, majorEvery: 10 }],
      [{ spacingMm: 2, majorEvery: 1.5 }, { spacingMm: 10, majorEvery: 10 }],
      [{ spacingMm: 2, majorEvery: 100 }, { spacingMm: 2, majorEvery: 100 }],
      ['x', { spacingMm: 10, majorEvery: 10 }],
    ];
    for (const [grid, expected] of grids) expect(readProjectData(stored({ grid })).grid).toEqual(expected);
    expect(readProjectData(stored({ extraAreas: {} })).extraAreas).toEqual([]);
  });
});

describe('project helpers', () => {
  it('creates a pixel project with a 10 px grid', () => {
    const data = newProjectData('x', '  Skizze  ', 'px', { widthMm: 0, depthMm: 0 }, new Date('2026-01-02T03:04:05.678Z'));
    expect(data.name).toBe('Skizze');
    expect(data.grid.spacingMm).toBeCloseTo(2.6458, 4);
    expect(data.createdAt).toBe('2026-01-02T03:04:05.678Z');
    expect(data.modifiedAt).toBe(data.createdAt);
    expect(data.app).toEqual({ name: 'Quarvel', version: '0.17.2' });
    expect(newProjectData('x', ' ', 'mm', { widthMm: 0, depthMm: 0 }).name).toBe('Unbenannt');
  });

  it('turns names into file names and paths back into names', () => {
    expect(projectFileName('  Regal: links?  ')).toBe('Regal links.prcad');
    expect(projectFileName('???')).toBe('Unbenannt.prcad');
    expect(projectFileName('a<b>c"d/e\\f|g*h\u0001')).toBe('abcdefgh.prcad');
    const paths: [string, string][] = [
      ['C:\\Users\\anna\\Regal.PRCAD', 'Regal'],
      ['/home/anna/Küche.prcad', 'Küche'],
      ['content://com.android.providers/document/primary%3ADownload%2FRegal.prcad', 'Regal'],
      ['content://x/document/%E0%A4%A', '%E0%A4%A'],
      ['Schrank.prcad.bak', 'Schrank.prcad.bak'],
    ];
    for (const [path, name] of paths) expect(projectNameFromPath(path)).toBe(name);
  });

  it('lists, places and names work areas', () => {
    const data = {
      workArea: { widthMm: 300, depthMm: 200 },
      extraAreas: [
        { id: 'a', name: 'Fläche 1', widthMm: 100, depthMm: 100, templateId: null, x: 350, y: -20 },
        { id: 'b', name: 'Fläche 3', widthMm: 100, depthMm: 100, templateId: null, x: 500, y: 0 },
      ],
    };
    const areas = listWorkAreas(data);
    expect(areas.map((a) => [a.id, a.x, a.y])).toEqual([['haupt', 0, 0], ['a', 350, -20], ['b', 500, 0]]);
    expect(placeForNewArea(areas.slice(0, 1))).toEqual({ x: 350, y: 0 });
    expect(placeForNewArea(areas)).toEqual({ x: 650, y: -20 });
    expect(placeForNewArea([])).toEqual({ x: 0, y: 0 });
    expect(nextAreaName(data.extraAreas)).toBe('Fläche 4');
    expect(listWorkAreas({ ...data, workArea: { widthMm: 0, depthMm: 0 } }).map((a) => a.id)).toEqual(['a', 'b']);
    expect(workAreaOrDefault({ widthMm: 0, depthMm: 0 })).toEqual({ widthMm: 300, depthMm: 200 });
  });
});
