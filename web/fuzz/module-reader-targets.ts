// Fuzz targets whose readers need a library loaded first (rhino3dm's WebAssembly, the font
// parser), and the drawing and undo-history documents inside a project file. Seeds are files the
// program writes itself, so mutations start from the real format.
import { Font, Glyph, parse, Path } from 'opentype.js';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Body } from '../document/body';
import type { DrawingLayer } from '../document/layer';
import { fontFileLooksSound } from '../drawtools/font-file-check';
import { checkFontOutlines } from '../drawtools/fonts';
import { defaultTextSettings, textOutlines } from '../drawtools/text-layout';
import { read3dm } from '../exchange/rhino3dm-reader';
import { write3dm } from '../exchange/rhino3dm-writer';
import { historyEntryName, readHistoryCounted, serializeHistory } from '../project/history-json';
import { readDrawingJson, writeDrawingJson } from '../project/drawing-json';
import { sampleDrawing, sampleHistory } from '../project/testing/project-fixtures';
import type { FuzzTarget } from './mutation-fuzzer';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function fontBytes(file: string): Uint8Array {
  return new Uint8Array(readFileSync(resolve(process.cwd(), 'web/public/fonts', file)));
}

const layers: DrawingLayer[] = [{ id: 'a', name: 'Ebene 1', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' }];
const body: Body = { id: 'x', layerId: 'a', name: 'Teil', kind: 'mesh' };

/** A font of three glyphs written by the font library: quick to read, every table present. */
function smallFont(): Uint8Array {
  const box = new Path();
  box.moveTo(0, 0);
  box.lineTo(600, 0);
  box.lineTo(700, 350);
  box.lineTo(600, 700);
  box.lineTo(0, 700);
  box.close();
  const glyphs = [
    new Glyph({ name: '.notdef', advanceWidth: 500, path: new Path() }),
    new Glyph({ name: 'A', unicode: 65, advanceWidth: 650, path: box }),
    new Glyph({ name: 'g', unicode: 103, advanceWidth: 650, path: box }),
  ];
  return new Uint8Array(new Font({ familyName: 'Probe', styleName: 'Regular', unitsPerEm: 1000, ascender: 800, descender: -200, glyphs }).toArrayBuffer());
}

export async function moduleReaderTargets(): Promise<FuzzTarget[]> {
  const factory = (await import('rhino3dm/rhino3dm.module.js')).default;
  // From its file: under the page's test environment the library would fetch it from a server.
  const rh = await factory({ wasmBinary: new Uint8Array(readFileSync(resolve(process.cwd(), 'node_modules/rhino3dm/rhino3dm.wasm'))) });
  const model = write3dm(rh, {
    layers,
    curves: [
      { curve: { type: 'circle', center: [10, 20], radius: 5 }, plane: { kind: 'xy', offset: 3 }, layerId: 'a' },
      { curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false }, plane: { kind: 'xz', offset: 20 }, layerId: 'a' },
    ],
    meshes: [{ mesh: { positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0]), indices: new Uint32Array([0, 1, 2]), name: 'Teil', body }, layerId: 'a', name: 'Teil' }],
  });
  const history = serializeHistory(sampleHistory());
  const drawing = sampleDrawing();
  return [
    {
      name: '3dm',
      seeds: [model],
      // The import reads in a worker and refuses a file after 15 s; a slower read is held there.
      inputLimitMs: 30_000,
      tokens: ['3D Geometry File Format ', '\u0000\u0000\u0000\u0000', '\u00ff\u00ff\u00ff\u007f'],
      run: (input) => read3dm(rh, input),
    },
    {
      name: 'font',
      // Mostly the small font: the outline check reads every glyph, 3,000 of them in a real one.
      // And the smallest finding: a character map whose ranges span every code.
      seeds: [smallFont(), smallFont(), fontBytes('DroidSansMono.ttf'), new Uint8Array(readFileSync(resolve(process.cwd(), 'web/drawtools/testdata/cmap-range-bomb.ttf')))],
      tokens: ['glyf', 'loca', 'cmap', 'head', 'hmtx', 'OS/2', '\u0000\u0001\u0000\u0000', 'OTTO', 'wOFF'],
      run: (input) => {
        if (!fontFileLooksSound(input)) return undefined; // refused at import, as below
        let font;
        try {
          font = parse(input.slice().buffer);
        } catch {
          return undefined; // refused at import with the unreadable-font text
        }
        try {
          checkFontOutlines(font);
        } catch {
          return undefined;
        }
        // Passed the check: the text tool must lay out text in it (or say so in German).
        return textOutlines(font, { ...defaultTextSettings, value: 'Ag 1' });
      },
    },
    {
      name: 'drawing-json',
      seeds: [encoder.encode(writeDrawingJson(drawing))],
      tokens: ['"entities":[', '"layers":[', '"bodies":[', '"curve":', '"type":"polyline"', '"points":[', '"plane":', 'null', '1e999', '-0'],
      run: (input) => readDrawingJson(decoder.decode(input), () => undefined),
    },
    {
      name: 'history-json',
      seeds: [history.get(historyEntryName) ?? new Uint8Array()],
      tokens: ['"undo":[', '"redo":[', '"entities":[', '"layerSets":[', '"e":', '"b":', '"l":', '[0,99999]', 'null', '1e999'],
      run: (input) => {
        const entries = new Map(history);
        entries.set(historyEntryName, input);
        return readHistoryCounted(entries);
      },
    },
  ];
}

