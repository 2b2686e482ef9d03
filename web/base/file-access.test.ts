// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The shell and the platform flags are fixed at load in the page; here each case sets them.
const env = vi.hoisted(() => ({
  isAppShell: true,
  isAndroid: false,
  dialogOpen: null as string | string[] | null,
  dialogSave: null as string | null,
  files: new Map<string, Uint8Array>(),
  calls: [] as { what: string; args: unknown[] }[],
  saveFailure: null as string | null,
  uploadFailure: null as string | null,
  uploads: new Map<string, Uint8Array>(),
}));

vi.mock('./shell', () => ({
  get isAppShell() {
    return env.isAppShell;
  },
  dialog: {
    open: async (options: unknown) => (env.calls.push({ what: 'dialog.open', args: [options] }), env.dialogOpen),
    save: async (options: unknown) => (env.calls.push({ what: 'dialog.save', args: [options] }), env.dialogSave),
  },
  fs: {
    exists: async (path: string) => {
      if (path === '/kaputt') throw new Error('Kein Zugriff');
      return env.files.has(path);
    },
    readFile: async (path: string) => {
      const bytes = env.files.get(path);
      if (!bytes) throw new Error('Die Datei gibt es nicht.');
      return bytes;
    },
    writeFile: async (path: string, data: Uint8Array) => {
      env.calls.push({ what: 'fs.writeFile', args: [path, data] });
      env.files.set(path, data);
      return null;
    },
  },
  // The host's gathering of an upload: decoded whole, kept under a token until a command takes it.
  uploadToHost: async (text: string) => {
    env.calls.push({ what: 'uploadToHost', args: [text.length] });
    if (env.uploadFailure) throw new Error(env.uploadFailure);
    const token = `t${env.uploads.size + 1}`;
    env.uploads.set(token, new Uint8Array(Buffer.from(text, 'base64')));
    return token;
  },
  invoke: async (name: string, args: unknown, options: { body?: Uint8Array; uploaded?: string; headers: Record<string, string> }) => {
    env.calls.push({ what: `invoke ${name}`, args: [args, options] });
    if (env.saveFailure) throw new Error(env.saveFailure);
    const body = options.uploaded === undefined ? options.body : env.uploads.get(options.uploaded);
    if (!body) throw new Error('Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.');
    env.uploads.delete(options.uploaded ?? '');
    env.files.set(decodeURIComponent(options.headers.path), body);
    return null;
  },
}));
vi.mock('./platform', () => ({
  get isAndroid() {
    return env.isAndroid;
  },
}));

import {
  chooserCancelWaitMs,
  downloadBytes,
  offThreadBytes,
  fileExists,
  pickProjectSaveTarget,
  pickProjectToOpen,
  readChosenFile,
  readFileAt,
  writeChosenFile,
  writeFileAt,
} from './file-access';
import { bridgeCanWrite } from './phone-file-bridge';
import { bytesToBase64 } from './base64';

type Globals = { QuarvFiles?: unknown; __quarvFile?: (id: number, uri: string, name: string) => void };
const globals = globalThis as unknown as Globals;
const bytes = (...b: number[]) => new Uint8Array(b);

beforeEach(() => {
  env.isAppShell = true;
  env.isAndroid = false;
  env.dialogOpen = null;
  env.dialogSave = null;
  env.files = new Map();
  env.calls = [];
  env.saveFailure = null;
  env.uploadFailure = null;
  env.uploads = new Map();
});
afterEach(() => {
  delete globals.QuarvFiles;
  delete globals.__quarvFile;
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('in the desktop host', () => {
  it('opens a project through the dialog with the project filter and reads the chosen file', async () => {
    env.files.set('/home/ana/Plan.prcad', bytes(1, 2));
    env.dialogOpen = '/home/ana/Plan.prcad';
    expect(await pickProjectToOpen()).toEqual({ bytes: bytes(1, 2), path: '/home/ana/Plan.prcad', fileName: 'Plan.prcad' });
    expect(env.calls[0].args[0]).toEqual({
      multiple: false,
      directory: false,
      filters: [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }],
    });
    env.dialogOpen = null;
    expect(await readChosenFile('Zeichnung', ['dxf', 'svg'])).toBeNull();
    expect(env.calls[1].args[0]).toMatchObject({ filters: [{ name: 'Zeichnung', extensions: ['dxf', 'svg'] }] });
  });

  it.each([
    ['Projekt', '/home/ana/Projekt.prcad'],
    ['Projekt.PRCAD', '/home/ana/Projekt.PRCAD'],
  ])('saving under the name %s writes %s through save_file', async (name, written) => {
    env.dialogSave = `/home/ana/${name}`;
    const target = await pickProjectSaveTarget('Projekt');
    expect(target).toBe(written);
    expect(env.calls[0].args[0]).toEqual({ defaultPath: 'Projekt', filters: [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }] });
    await writeFileAt(target!, bytes(9));
    expect(env.files.get(written)).toEqual(bytes(9));
  });

  it('sends the target path percent-encoded in the header path and the bytes as the body', async () => {
    await writeFileAt('/home/ana/Pläne & Co/a b(1).prcad', bytes(3));
    const [args, options] = env.calls[0].args as [unknown, { body: Uint8Array; headers: Record<string, string> }];
    expect(env.calls[0].what).toBe('invoke save_file');
    expect(args).toEqual({});
    expect(options.headers).toEqual({ path: '%2Fhome%2Fana%2FPl%C3%A4ne%20%26%20Co%2Fa%20b(1).prcad' });
    expect(options.body).toEqual(bytes(3));
  });

  it('hands a big file to the host as an upload first, and the save names it', async () => {
    const big = Uint8Array.from({ length: 3 << 20 }, (_, i) => (i * 7919) % 251);
    await writeFileAt('/home/ana/gross.prcad', big);
    expect(env.calls.map((c) => c.what)).toEqual(['uploadToHost', 'invoke save_file']);
    const [, options] = env.calls[1].args as [unknown, { body?: Uint8Array; uploaded?: string; headers: Record<string, string> }];
    expect(options.body).toBeUndefined();
    expect(options.uploaded).toBe('t1');
    expect(options.headers).toEqual({ path: '%2Fhome%2Fana%2Fgross.prcad' });
    expect(Buffer.compare(env.files.get('/home/ana/gross.prcad')!, big)).toBe(0);
    // Just under the size a file still goes in one call.
    await writeFileAt('/home/ana/klein.prcad', big.subarray(0, offThreadBytes - 1));
    expect(env.calls.slice(2).map((c) => c.what)).toEqual(['invoke save_file']);
  });

  it('writes nothing when the host refuses the upload, and passes its German text on', async () => {
    const old = bytes(7, 7, 7);
    env.files.set('/home/ana/alt.prcad', old);
    env.uploadFailure = 'Die Daten sind zu groß für die Übergabe an die Desktop-Anwendung (höchstens 1024 MB auf einmal).';
    await expect(writeFileAt('/home/ana/alt.prcad', new Uint8Array(2 << 20))).rejects.toThrow(env.uploadFailure);
    expect(env.calls.map((c) => c.what)).toEqual(['uploadToHost']);
    expect(env.files.get('/home/ana/alt.prcad')).toBe(old);
  });

  it("passes the host's error text on", async () => {
    env.saveFailure = 'Speichern fehlgeschlagen: Zugriff verweigert';
    await expect(writeFileAt('/x.prcad', bytes(1))).rejects.toThrow('Speichern fehlgeschlagen: Zugriff verweigert');
  });

  it('writeChosenFile adds the extension, writes text as UTF-8 and gives the path; cancel gives null', async () => {
    env.dialogSave = '/home/ana/zeichnung';
    expect(await writeChosenFile('zeichnung.svg', { name: 'SVG', extension: 'svg' }, '<svg>ä</svg>')).toBe('/home/ana/zeichnung.svg');
    expect(new TextDecoder().decode(env.files.get('/home/ana/zeichnung.svg'))).toBe('<svg>ä</svg>');
    env.dialogSave = null;
    expect(await writeChosenFile('a.svg', { name: 'SVG', extension: 'svg' }, 'x')).toBeNull();
  });

  it('fileExists answers true and false and never throws', async () => {
    env.files.set('/da.prcad', bytes(1));
    expect(await fileExists('/da.prcad')).toBe(true);
    expect(await fileExists('/weg.prcad')).toBe(false);
    expect(await fileExists('/kaputt')).toBe(false);
  });

  it('readFileAt reads through the file-system service and passes its error on', async () => {
    env.files.set('/a.prcad', bytes(4));
    expect(await readFileAt('/a.prcad')).toEqual(bytes(4));
    await expect(readFileAt('/b.prcad')).rejects.toThrow('Die Datei gibt es nicht.');
  });
});

describe('in the phone shell without the file bridge', () => {
  it('gives the dialogs no filters at all and writes through the file-system service', async () => {
    env.isAndroid = true;
    env.dialogSave = '/sdcard/Plan';
    await pickProjectToOpen();
    await readChosenFile('Bild', ['png']);
    await pickProjectSaveTarget('Plan');
    await writeChosenFile('x.csv', { name: 'CSV', extension: 'csv' }, 'a;b');
    for (const call of env.calls.filter((c) => c.what.startsWith('dialog'))) {
      expect((call.args[0] as { filters?: unknown }).filters).toBeUndefined();
    }
    expect(env.calls.some((c) => c.what === 'fs.writeFile')).toBe(true);
    expect(env.calls.some((c) => c.what.startsWith('invoke'))).toBe(false);
  });
});

describe('with the phone file bridge', () => {
  function installBridge(read: (uri: string) => string | null = () => bytesToBase64(bytes(8, 9))) {
    const bridge = {
      picks: [] as unknown[][],
      writes: [] as [string, string][],
      writeAnswer: '' as string | undefined,
      pickOpen: (...args: unknown[]) => bridge.picks.push(['open', ...args]),
      pickCreate: (...args: unknown[]) => bridge.picks.push(['create', ...args]),
      read,
      write: (uri: string, b64: string) => (bridge.writes.push([uri, b64]), bridge.writeAnswer),
      canWrite: (uri: string) => {
        if (uri === 'boom') throw new Error('x');
        return uri.startsWith('content://');
      },
    };
    globals.QuarvFiles = bridge;
    return bridge;
  }
  const answer = async (id: number, uri: string, name: string) => {
    await Promise.resolve();
    globals.__quarvFile!(id, uri, name);
  };

  it('picks and reads a document, naming it from the URI when the answer has no name', async () => {
    const bridge = installBridge();
    localStorage.setItem('pramo.cad.lastDocument', 'content://docs/alt');
    const chosen = pickProjectToOpen();
    const [, id, lastUri] = bridge.picks[0] as [string, number, string];
    expect(lastUri).toBe('content://docs/alt');
    await answer(id, 'content://docs/tree/Dokumente%2FPlan.prcad', '');
    expect(await chosen).toEqual({ bytes: bytes(8, 9), path: 'content://docs/tree/Dokumente%2FPlan.prcad', fileName: 'Plan.prcad' });
    expect(localStorage.getItem('pramo.cad.lastDocument')).toBe('content://docs/tree/Dokumente%2FPlan.prcad');
    expect(env.calls).toEqual([]);
  });

  it('a cancelled pick gives null, and each pick has its own rising id', async () => {
    const bridge = installBridge();
    const first = readChosenFile('Bild', ['png']);
    const second = pickProjectSaveTarget('Plan.prcad');
    const [[, id1], [kind, id2, name, mime]] = bridge.picks as [string, number, ...unknown[]][];
    expect([kind, name, mime]).toEqual(['create', 'Plan.prcad', 'application/octet-stream']);
    expect(id2).toBe(id1 + 1);
    await answer(id2, 'content://docs/neu', 'Plan.prcad');
    await answer(id1, '', '');
    expect(await first).toBeNull();
    expect(await second).toBe('content://docs/neu');
  });

  it('writes a chosen file through the bridge and reports a bridge error', async () => {
    const bridge = installBridge();
    const written = writeChosenFile('plan.json', { name: 'JSON', extension: 'json' }, '{}');
    const [, id, , mime] = bridge.picks[0] as [string, number, string, string];
    expect(mime).toBe('application/json');
    await answer(id, 'content://docs/plan.json', 'plan.json');
    expect(await written).toBe('plan.json');
    expect(bridge.writes).toEqual([['content://docs/plan.json', bytesToBase64(new TextEncoder().encode('{}'))]]);
    bridge.writeAnswer = 'Kein Platz';
    await expect(writeFileAt('content://docs/plan.json', bytes(1))).rejects.toThrow('Speichern fehlgeschlagen: Kein Platz');
  });

  it('reads a content URI through the bridge, and says so when the document is gone', async () => {
    installBridge(() => null);
    await expect(readFileAt('CONTENT://docs/weg')).rejects.toThrow('Die Datei ist nicht mehr erreichbar.');
  });

  it('a content URI without the bridge cannot be written', async () => {
    await expect(writeFileAt('content://docs/x', bytes(1))).rejects.toThrow('Speichern ist hier nicht möglich.');
  });

  it('bridgeCanWrite is false on any error and without the bridge', () => {
    expect(bridgeCanWrite('content://x')).toBe(false);
    installBridge();
    expect(bridgeCanWrite('content://x')).toBe(true);
    expect(bridgeCanWrite('boom')).toBe(false);
  });
});

describe('in a plain browser', () => {
  beforeEach(() => {
    env.isAppShell = false;
  });

  it('exports at once as a download under the default name and gives that name', async () => {
    const clicked: { name: string; href: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, href: this.href });
    });
    const create = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:zeichnung');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    vi.useFakeTimers();
    try {
      expect(await writeChosenFile('zeichnung.dxf', { name: 'DXF', extension: 'dxf' }, '0\nEOF')).toBe('zeichnung.dxf');
      expect(clicked).toEqual([{ name: 'zeichnung.dxf', href: 'blob:zeichnung' }]);
      expect((create.mock.calls[0][0] as Blob).type).toBe('application/octet-stream');
      vi.advanceTimersByTime(9999);
      expect(revoke).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(revoke).toHaveBeenCalledWith('blob:zeichnung');
      downloadBytes('p.zip', bytes(1));
      expect((create.mock.calls[1][0] as Blob).type).toBe('application/zip');
    } finally {
      vi.useRealTimers();
    }
    expect(env.calls).toEqual([]);
  });

  it('has no save target', async () => {
    expect(await pickProjectSaveTarget('Plan')).toBeNull();
  });

  it('opens through a file input that accepts the extensions, and gives null on cancel', async () => {
    const inputs: HTMLInputElement[] = [];
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      inputs.push(this);
    });
    const project = pickProjectToOpen();
    const image = readChosenFile('Bild', ['png', 'jpg']);
    expect(inputs.map((i) => [i.type, i.accept])).toEqual([
      ['file', '.prcad'],
      ['file', '.png,.jpg'],
    ]);
    inputs[1].dispatchEvent(new Event('cancel'));
    expect(await image).toBeNull();
    const file = new File([bytes(1, 2, 3)], 'Plan.prcad');
    Object.defineProperty(inputs[0], 'files', { value: [file] });
    inputs[0].dispatchEvent(new Event('change'));
    expect(await project).toEqual({ bytes: bytes(1, 2, 3), path: null, fileName: 'Plan.prcad' });
    expect(document.body.contains(inputs[0])).toBe(false);
  });

  it('counts a chooser as cancelled when the window has the focus back and no file came (Chromium 102)', async () => {
    const inputs: HTMLInputElement[] = [];
    vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      inputs.push(this);
    });
    vi.useFakeTimers();
    try {
      const cancelled = readChosenFile('Bild', ['png']);
      let answer: unknown = 'pending';
      void cancelled.then((v) => (answer = v));
      window.dispatchEvent(new Event('focus'));
      await vi.advanceTimersByTimeAsync(chooserCancelWaitMs - 1);
      expect(answer).toBe('pending');
      await vi.advanceTimersByTimeAsync(1);
      expect(answer).toBeNull();

      // A file announced shortly after the focus returned still counts.
      const chosen = readChosenFile('Bild', ['png']);
      window.dispatchEvent(new Event('focus'));
      await vi.advanceTimersByTimeAsync(chooserCancelWaitMs / 2);
      Object.defineProperty(inputs[1], 'files', { value: [new File([bytes(7)], 'a.png')] });
      inputs[1].dispatchEvent(new Event('change'));
      await vi.advanceTimersByTimeAsync(chooserCancelWaitMs);
      expect(await chosen).toEqual({ bytes: bytes(7), path: null, fileName: 'a.png' });
    } finally {
      vi.useRealTimers();
    }
  });
});
