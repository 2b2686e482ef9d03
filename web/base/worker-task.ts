// Work on outside input that may take long (reading a damaged file, unpacking a received
// project) runs in a worker of its own, so that the window keeps answering, and is given up after
// a time limit: the worker is ended and the next call starts a fresh one. Where the page has no
// workers (the unit tests in Node) the work runs in place, without a limit.

interface TaskRequest<I> {
  readonly id: number;
  readonly input: I;
}

type TaskReply<O> = { readonly id: number; readonly ok: true; readonly value: O } | { readonly id: number; readonly ok: false; readonly error: string };

export interface WorkerTaskOptions<I, O> {
  /** Starts the worker (a module worker whose script calls `serveWorkerTask`). */
  readonly start: () => Worker;
  /** The same work in place, where there are no workers. */
  readonly inPlace: (input: I) => O | Promise<O>;
  readonly limitMs: number;
  /** The message of the error a call that runs out of time rejects with. */
  readonly tooSlowText: string;
  /** Buffers of the input handed over instead of copied. */
  readonly transfer?: (input: I) => Transferable[];
}

export interface WorkerTask<I, O> {
  run(input: I): Promise<O>;
}

/** One worker for one kind of work; calls wait for each other, each with its own time limit. */
export function workerTask<I, O>(options: WorkerTaskOptions<I, O>): WorkerTask<I, O> {
  let worker: Worker | null = null;
  let nextId = 1;
  let queue: Promise<unknown> = Promise.resolve();

  const runOne = (input: I): Promise<O> =>
    new Promise<O>((resolve, reject) => {
      const current = worker ?? options.start();
      worker = current;
      const id = nextId++;
      const finish = (): void => {
        clearTimeout(timer);
        current.removeEventListener('message', onMessage);
        current.removeEventListener('error', onError);
      };
      const giveUp = (error: Error): void => {
        finish();
        current.terminate();
        if (worker === current) worker = null;
        reject(error);
      };
      const onMessage = (event: MessageEvent<TaskReply<O>>): void => {
        if (event.data?.id !== id) return;
        finish();
        if (event.data.ok) resolve(event.data.value);
        else reject(new Error(event.data.error));
      };
      const onError = (event: ErrorEvent): void => {
        event.preventDefault();
        giveUp(new Error(event.message || 'Der Hintergrundauftrag ist abgebrochen.'));
      };
      const timer = setTimeout(() => giveUp(new Error(options.tooSlowText)), options.limitMs);
      current.addEventListener('message', onMessage);
      current.addEventListener('error', onError);
      const request: TaskRequest<I> = { id, input };
      current.postMessage(request, options.transfer?.(input) ?? []);
    });

  return {
    run(input: I): Promise<O> {
      if (typeof Worker === 'undefined') return Promise.resolve().then(() => options.inPlace(input));
      const result = queue.then(() => runOne(input));
      queue = result.catch(() => undefined);
      return result;
    },
  };
}

/** The worker's side: answers each request with the value of `work` or its error's message. */
export function serveWorkerTask<I, O>(work: (input: I) => O | Promise<O>, transfer?: (value: O) => Transferable[]): void {
  const scope = globalThis as unknown as {
    addEventListener(type: 'message', listener: (event: MessageEvent<TaskRequest<I>>) => void): void;
    postMessage(message: TaskReply<O>, transfer?: Transferable[]): void;
  };
  scope.addEventListener('message', (event) => {
    const { id, input } = event.data;
    Promise.resolve()
      .then(() => work(input))
      .then(
        (value) => scope.postMessage({ id, ok: true, value }, transfer?.(value) ?? []),
        (error: unknown) => scope.postMessage({ id, ok: false, error: error instanceof Error ? error.message : String(error) }),
      );
  });
}
