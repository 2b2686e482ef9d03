// The page's readers of outside input as fuzz targets, each with seeds of the real format: what
// the program writes itself, and small hand-written files of the kinds it imports.
import { readDxf } from '../exchange/dxf-reader';
import { decodeDxf } from '../exchange/dxf-text';
import { readSvg } from '../exchange/svg-reader';
import { readStlCounting, writeStl } from '../kernel/stl';
import { writeCamFile, writeCamTools, readCamJob } from '../machining/cam-file';
import { defaultCamJob } from '../machining/cam-job';
import { loadToolLibrary } from '../machining/tool-library';
import { readToolList, writeToolList } from '../machining/tool-list-file';
import { readProjectData } from '../project/project-data';
import { createProject } from '../project/project-document';
import { sampleDrawing, sampleHistory } from '../project/testing/project-fixtures';
import { readProjectZip, writeProjectZip } from '../project/project-zip';
import { readPaletteFile } from '../sketching/palette-import';
import { parseDeviceAddress } from '../devicesync/device-address';
import { isSyncDevice, loadSyncConfig, syncSettingName } from '../devicesync/sync-records';
import { serializeHistory } from '../project/history-json';
import type { FuzzTarget } from './mutation-fuzzer';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const text = (value: string): Uint8Array => encoder.encode(value);
const asText = (bytes: Uint8Array): string => decoder.decode(bytes);

const dxfSeed = [
  '0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES',
  '0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50',
  '0\nCIRCLE\n8\nKreise\n10\n50\n20\n50\n40\n25',
  '0\nARC\n8\n0\n10\n0\n20\n0\n40\n10\n50\n0\n51\n90',
  '0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n10\n0\n20\n0\n42\n0.5\n10\n10\n20\n0\n10\n10\n20\n10',
  '0\nELLIPSE\n8\n0\n10\n0\n20\n0\n11\n20\n21\n0\n40\n0.5\n41\n0\n42\n6.283185',
  '0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n8\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n10\n0\n20\n0\n10\n10\n20\n20\n10\n20\n20\n0\n10\n30\n20\n10',
  '0\nENDSEC\n0\nEOF\n',
].join('\n');

const svgSeed = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 200 100">
  <g transform="translate(10,10) rotate(15) scale(2)">
    <path d="M0 0 L50 0 C60 10 60 20 50 30 Q40 40 30 30 A10 10 0 0 1 10 10 Z m5 5 h10 v10 z"/>
    <rect x="5" y="5" width="20" height="10" rx="2"/>
    <circle cx="50" cy="50" r="10"/><ellipse cx="70" cy="20" rx="8" ry="4"/>
    <line x1="0" y1="90" x2="90" y2="90"/><polyline points="0,0 10,10 20,0"/><polygon points="1,1 2,3 4,1"/>
  </g>
  <use href="#a"/><defs><path id="a" d="M1 1 S 5 5 9 1 T 20 1"/></defs>
</svg>`;

const gimpPalette = 'GIMP Palette\nName: Werkstatt\nColumns: 4\n#\n255   0   0 Rot\n  0 128 255 Blau\n 20  20  20\n';
const jsonPalette = JSON.stringify({ name: 'Holz', colors: ['#a0522d', '#deb887', { hex: '#8b4513', name: 'Sattel' }] });
const linePalette = '#ff0000\n#00ff00 Grün\nrgb(0, 0, 255)\n';

function project() {
  const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
  doc.drawing = sampleDrawing();
  return doc;
}

function stlSeeds(): Uint8Array[] {
  const mesh = { positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10]), indices: new Uint32Array([0, 1, 2, 0, 1, 3, 1, 2, 3, 0, 2, 3]) };
  const ascii = 'solid w\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid w\n';
  return [writeStl([mesh]), text(ascii)];
}

export function readerTargets(): FuzzTarget[] {
  const tools = loadToolLibrary();
  const job = defaultCamJob();
  const doc = project();
  return [
    {
      name: 'dxf',
      seeds: [text(dxfSeed)],
      tokens: ['\n0\n', '\n8\n', '\n10\n', '\n20\n', '\n40\n', '\n42\n', '\n70\n', '\n90\n', 'LINE', 'LWPOLYLINE', 'POLYLINE\n', 'VERTEX', 'SEQEND', 'SPLINE', 'ELLIPSE', 'ARC', 'CIRCLE', 'INSERT', 'BLOCK', 'ENDBLK', 'ENDSEC', 'SECTION', 'HATCH', 'TEXT', '\n67\n', '\n210\n', '\n230\n-1\n', '$ACADVER\n1\nAC1009\n', '$DWGCODEPAGE\n3\nANSI_1251\n', '\\U+00E4', '\xe4'],
      // Bytes as the import reads them: decoded by release and code page.
      run: (input) => readDxf(decodeDxf(input)),
    },
    {
      name: 'svg',
      seeds: [text(svgSeed)],
      tokens: ['<path d="', '"/>', '<g transform="', '">', '</g>', 'matrix(', 'rotate(', 'skewX(', ' A', ' C', ' Z', ' M', 'e-', '.5.5', '<use href="#a"/>', '<svg viewBox="', 'mm"', '%"', '<![CDATA[', '<!--'],
      run: (input) => readSvg(asText(input)),
    },
    {
      name: 'palette',
      seeds: [text(gimpPalette), text(jsonPalette), text(linePalette)],
      tokens: ['#', '#fff', 'rgb(', 'hsl(', '{"colors":[', '"hex":', 'Name:', '\n'],
      run: (input) => readPaletteFile(asText(input), 'Farben.gpl', 0),
    },
    {
      name: 'tool-list',
      seeds: [text(writeToolList(tools))],
      tokens: ['"diameter":', '"flutes":', '"cutting":', '"type":', 'null', '-0', '1e999'],
      run: (input) => readToolList(asText(input)),
    },
    {
      name: 'cam.json',
      seeds: [text(writeCamFile(job))],
      tokens: ['"operations":[', '"depth":', '"stepdown":', '"toolId":', '"stock":', '"kind":', '1e999', 'null'],
      run: (input) => readCamJob(asText(input), writeCamTools(tools)),
    },
    {
      name: 'projekt.json',
      seeds: [text(JSON.stringify(doc.data, null, 2))],
      tokens: ['"workAreas":[', '"grid":', '"units":', '"widthMm":', '"id":', 'null', '1e999', '-1'],
      run: (input) => {
        let value: unknown;
        try {
          value = JSON.parse(asText(input));
        } catch {
          return undefined; // not JSON: the project reader refuses it before this reader runs
        }
        return readProjectData(value);
      },
    },
    {
      name: 'project-zip',
      seeds: [writeProjectZip(doc), writeProjectZip(doc, undefined, { drawingDxf: '0\nSECTION\n0\nEOF\n', files: serializeHistory(sampleHistory()) })],
      tokens: ['PK\u0003\u0004', 'PK\u0001\u0002', 'PK\u0005\u0006', 'projekt.json', 'zeichnung.json', '/'],
      run: (input) => readProjectZip(input),
    },
    {
      name: 'stl',
      seeds: stlSeeds(),
      tokens: ['facet normal ', 'vertex ', 'endloop', 'outer loop', 'solid ', 'nan', 'inf'],
      run: (input) => readStlCounting(input),
    },
    {
      name: 'sync-records',
      seeds: [
        text(JSON.stringify({ myId: 'me', myName: 'Büro', enabled: true, devices: [{ id: 'tab', name: 'Tablet', ip: '192.168.1.5', port: 47811, key: 'K', seenAt: '2026-01-01T00:00:00Z' }], trusted: ['tab'], pins: { tab: 'K' }, liveAuto: false })),
        text('192.168.178.47:47812'),
      ],
      tokens: ['"devices":[', '"port":', '"trusted":', '"pins":', '{"__proto__":{}}', '"constructor"', ':', '.'],
      run: (input) => {
        const raw = asText(input);
        localStorage.setItem(`pramo.cad.${syncSettingName}`, raw);
        const cfg = loadSyncConfig();
        if (!cfg.devices.every(isSyncDevice)) throw new TypeError('a device that is not a device was kept');
        return { cfg, address: parseDeviceAddress(raw) };
      },
    },
  ];
}
