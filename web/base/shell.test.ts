import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Answer = (callId: number, ok: boolean, payload: string) => void;
type HostEvent = (name: string, payloadJson: string) => void;

interface Sent {
  slot: string;
  args: unknown[];
}

// A stand-in for the host's bridge object behind QWebChannel: records every slot call and lets
// the test answer it.
function fakeHost(answer: (sent: Sent) => { ok: boolean; payload: string } | null, { inLaterTask = false, onAnswer = () => {} } = {}) {
  const sent: Sent[] = [];
  let answered: Answer = () => {};
  let hostEvent: HostEvent = () => {};
  const record =
    (slot: string) =>
    (...args: unknown[]) => {
      const call = { slot, args };
      sent.push(call);
      const reply = answer(call);
      if (!reply) return;
      // The real channel answers in a task of its own.
      if (inLaterTask)
        setTimeout(() => {
          onAnswer();
          answered(args[0] as number, reply.ok, reply.payload);
        }, 0);
      else queueMicrotask(() => answered(args[0] as number, reply.ok, reply.payload));
    };
  const bridge = {
    invoke: record('invoke'),
    uploadBegin: record('uploadBegin'),
    uploadPart: record('uploadPart'),
    invokeUploaded: record('invokeUploaded'),
    service: record('service'),
    test: record('test'),
    hello: () => sent.push({ slot: 'hello', args: [] }),
    answered: { connect: (h: Answer) => (answered = h) },
    hostEvent: { connect: (h: HostEvent) => (hostEvent = h) },
  };
  const g = globalThis as Record<string, unknown>;
  g.qt = { webChannelTransport: {} };
  g.QWebChannel = class {
    objects = { quarvel: bridge };
    constructor(_transport: unknown, ready: (channel: unknown) => void) {
      ready(this);
    }
  };
  return {
    sent,
    emit: (name: string, payload: unknown) => hostEvent(name, JSON.stringify(payload)),
    answer: (callId: number, ok: boolean, payload: string) => answered(callId, ok, payload),
  };
}

async function loadShell() {
  vi.resetModules();
  return import('./shell');
}

afterEach(() => {
  const g = globalThis as Record<string, unknown>;
  delete g.qt;
  delete g.QWebChannel;
});

describe('invoke', () => {
  it('sends JSON arguments, or a raw body as Base64 with lower-case headers, and resolves the parsed result', async () => {
    const host = fakeHost(() => ({ ok: true, payload: '{"port":47811}' }));
    const shell = await loadShell();
    expect(shell.isAppShell).toBe(true);
    await expect(shell.invoke('sync_local')).resolves.toEqual({ port: 47811 });
    const body = new Uint8Array([0, 1, 2, 253, 254, 255]);
    await shell.invoke('save_file', {}, { body, headers: { Path: '%2Ftmp%2Fa.prcad' } });
    // A body made Base64 beforehand travels as it is.
    await shell.invoke('save_file', {}, { bodyBase64: 'AAEC/f7/', headers: { Path: '%2Ftmp%2Fb.prcad' } });
    const [local, save, saveMade] = host.sent.filter((s) => s.slot === 'invoke');
    expect(local.args.slice(1)).toEqual(['sync_local', '{}', '', false, '{}']);
    expect(save.args.slice(1)).toEqual(['save_file', '{}', 'AAEC/f7/', true, '{"path":"%2Ftmp%2Fa.prcad"}']);
    expect(saveMade.args.slice(1)).toEqual(['save_file', '{}', 'AAEC/f7/', true, '{"path":"%2Ftmp%2Fb.prcad"}']);
  });

  it('rejects with an Error whose message is the host’s German text', async () => {
    fakeHost(() => ({ ok: false, payload: 'Ungültige Daten' }));
    const shell = await loadShell();
    await expect(shell.invoke('save_file', { a: 1 })).rejects.toThrow(/^Ungültige Daten$/);
  });

  it('answers each call by its own id when answers come out of order', async () => {
    const host = fakeHost(() => null);
    const shell = await loadShell();
    const first = shell.invoke('sync_stop');
    const second = shell.invoke('sync_local');
    await vi.waitFor(() => expect(host.sent.filter((s) => s.slot === 'invoke')).toHaveLength(2));
    const [a, b] = host.sent.filter((s) => s.slot === 'invoke').map((s) => s.args[0] as number);
    host.answer(b, true, '"zweiter"');
    host.answer(a, false, 'erster abgelehnt');
    await expect(second).resolves.toBe('zweiter');
    await expect(first).rejects.toThrow('erster abgelehnt');
    expect(host.sent[0].slot).toBe('hello');
  });

  it('is refused with a German text outside the application shell', async () => {
    const shell = await loadShell();
    expect(shell.isAppShell).toBe(false);
    await expect(shell.invoke('sync_local')).rejects.toThrow('Diese Funktion gibt es nur in der Desktop-Anwendung.');
  });
});

describe('uploads in parts', () => {
  // The host's side as the page sees it: parts decoded one by one, in the order they came.
  function gatheringHost({ refusePart = -1 } = {}) {
    let answers = 0;
    const gathered = new Map<string, Buffer[]>();
    const partsSent: { index: number; answersBefore: number; length: number }[] = [];
    const host = fakeHost(
      ({ slot, args }) => {
        const reply = (ok: boolean, payload: string) => ({ ok, payload });
        if (slot === 'uploadBegin') {
          const token = `t${gathered.size}`;
          gathered.set(token, []);
          return reply(true, JSON.stringify(token));
        }
        if (slot === 'uploadPart') {
          const [, token, index, text] = args as [number, string, number, string];
          partsSent.push({ index, answersBefore: answers, length: text.length });
          if (index === refusePart) return reply(false, 'Die Datenübergabe kam durcheinander an: Teil 3 statt Teil 2.');
          gathered.get(token)!.push(Buffer.from(text, 'base64'));
          return reply(true, 'null');
        }
        return reply(true, 'null');
      },
      { inLaterTask: true, onAnswer: () => answers++ },
    );
    return { host, gathered, partsSent };
  }

  it.each([
    ['several parts and a short last one', 10_000, 4000],
    ['exactly whole parts', 9000, 4000],
    ['one part', 10, 4000],
    ['nothing', 0, 4000],
  ])('hands %s over in order, each part in the task of an answer, with at most two parts unanswered', async (_, size, partChars) => {
    const { host, gathered, partsSent } = gatheringHost();
    const shell = await loadShell();
    const bytes = Uint8Array.from({ length: size }, (_, i) => (i * 7919 + (i >> 8)) % 256);
    const token = await shell.uploadToHost(Buffer.from(bytes).toString('base64'), partChars);
    const begin = host.sent.find((s) => s.slot === 'uploadBegin')!;
    expect(begin.args[1]).toBe(size);
    expect(Buffer.compare(Buffer.concat(gathered.get(token)!), bytes)).toBe(0);
    expect(partsSent.map((p) => p.index)).toEqual(partsSent.map((_, i) => i));
    expect(partsSent.length).toBe(Math.ceil(Math.ceil(size / 3) * 4 / partChars));
    // Parts 0 and 1 go out in the task that brought the answer to the begin; every later part i
    // in the task that brought the answer to part i-2, while part i-1 is still on its way.
    expect(partsSent.map((p) => p.answersBefore)).toEqual(partsSent.map((_, i) => Math.max(1, i)));
    expect(partsSent.every((p) => p.length <= partChars && p.length % 4 === 0)).toBe(true);

    await shell.invoke('save_file', {}, { uploaded: token, headers: { Path: '%2Ftmp%2Fa.prcad' } });
    const save = host.sent.find((s) => s.slot === 'invokeUploaded')!;
    expect(save.args.slice(1)).toEqual(['save_file', '{}', token, '{"path":"%2Ftmp%2Fa.prcad"}']);
    expect(host.sent.some((s) => s.slot === 'invoke')).toBe(false);
  });

  it('stops at a part the host refuses and rejects with its German text', async () => {
    const { partsSent } = gatheringHost({ refusePart: 1 });
    const shell = await loadShell();
    const text = Buffer.from(new Uint8Array(12_000)).toString('base64');
    await expect(shell.uploadToHost(text, 4000)).rejects.toThrow(/^Die Datenübergabe kam durcheinander an: Teil 3 statt Teil 2\.$/);
    // The part after it was on its way already; none went out after the refusal.
    expect(partsSent.map((p) => p.index)).toEqual([0, 1, 2]);
  });
});

describe('window close request', () => {
  it('destroys the window unless a handler prevents it', async () => {
    const host = fakeHost(() => ({ ok: true, payload: 'null' }));
    const shell = await loadShell();
    await shell.invoke('sync_stop'); // brings the channel up
    const destroys = () => host.sent.filter((s) => s.slot === 'service' && s.args[2] === 'destroy').length;

    let veto = true;
    const unlisten = shell.appWindow.onCloseRequested(async (event) => {
      await Promise.resolve();
      if (veto) event.preventDefault();
    });
    host.emit('close-requested', {});
    await new Promise((r) => setTimeout(r, 10));
    expect(destroys()).toBe(0);

    veto = false;
    host.emit('close-requested', {});
    await vi.waitFor(() => expect(destroys()).toBe(1));

    unlisten();
    host.emit('close-requested', {});
    await vi.waitFor(() => expect(destroys()).toBe(2));
  });
});

describe('listen', () => {
  it('delivers parsed payloads to every handler of the event until unlistened', async () => {
    const host = fakeHost(() => ({ ok: true, payload: 'null' }));
    const shell = await loadShell();
    const seen: unknown[] = [];
    const unlisten = shell.listen('sync-message', (p) => seen.push(p));
    await vi.waitFor(() => expect(host.sent.some((s) => s.slot === 'service' && s.args[2] === 'listen')).toBe(true));
    host.emit('sync-message', { id: 4, ip: '10.0.0.2', size: 0, header: '{}' });
    host.emit('other', { id: 5 });
    unlisten();
    host.emit('sync-message', { id: 6 });
    expect(seen).toEqual([{ id: 4, ip: '10.0.0.2', size: 0, header: '{}' }]);
    await vi.waitFor(() => expect(host.sent.some((s) => s.slot === 'service' && s.args[2] === 'unlisten')).toBe(true));
  });
});

describe('fetch shim', () => {
  interface FakeXhr {
    method: string;
    url: string;
    responseType: string;
    status: number;
    statusText: string;
    response: ArrayBuffer | null;
    headers: Record<string, string>;
    onload: (() => void) | null;
    onerror: (() => void) | null;
    onabort: (() => void) | null;
  }
  let requests: FakeXhr[];
  let serve: (xhr: FakeXhr) => void;

  beforeEach(() => {
    requests = [];
    serve = (xhr) => {
      xhr.status = 0;
      xhr.response = new TextEncoder().encode(`inhalt von ${xhr.url}`).buffer;
      xhr.onload?.();
    };
    class Xhr {
      method = '';
      url = '';
      responseType = '';
      status = 0;
      statusText = '';
      response: ArrayBuffer | null = null;
      headers: Record<string, string> = {};
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      onabort: (() => void) | null = null;
      open(method: string, url: string) {
        this.method = method;
        this.url = url;
      }
      setRequestHeader(name: string, value: string) {
        this.headers[name] = value;
      }
      getResponseHeader(name: string) {
        return name === 'content-type' ? 'text/plain' : null;
      }
      send() {
        requests.push(this);
        queueMicrotask(() => serve(this));
      }
      abort() {
        this.onabort?.();
      }
    }
    vi.stubGlobal('XMLHttpRequest', Xhr);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('sends quarvel: URLs, also relative ones, over XMLHttpRequest and passes others on', async () => {
    const shell = await loadShell();
    const original = vi.fn(async () => new Response('vom Netz'));
    const scope = { fetch: original as unknown as typeof fetch, location: { href: 'quarvel://app/index.html' } };
    shell.installFetchShim(scope);
    shell.installFetchShim(scope); // a second install does not wrap twice

    const own = await scope.fetch('./fonts/DroidSans.ttf');
    expect(own.status).toBe(200);
    expect(own.headers.get('content-type')).toBe('text/plain');
    expect(await own.text()).toBe('inhalt von quarvel://app/fonts/DroidSans.ttf');
    expect(requests[0].responseType).toBe('arraybuffer');

    expect(await (await scope.fetch('https://example.invalid/x')).text()).toBe('vom Netz');
    expect(original).toHaveBeenCalledTimes(1);
    expect(requests).toHaveLength(1);
  });

  it('rejects like fetch: TypeError for a failed request, AbortError when aborted', async () => {
    const shell = await loadShell();
    const scope = { fetch: (async () => new Response('')) as typeof fetch, location: { href: 'quarvel://app/' } };
    shell.installFetchShim(scope);
    serve = (xhr) => xhr.onerror?.();
    await expect(scope.fetch('/fehlt.txt')).rejects.toBeInstanceOf(TypeError);

    serve = () => {};
    const controller = new AbortController();
    const pending = scope.fetch('/langsam.bin', { signal: controller.signal });
    await Promise.resolve();
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
  });
});
