// The simulation player: a bar over the views that replays the stock
// simulation in slices per animation frame, with pause, speed, seeking and a
// jump to the result.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { CamLayer } from './cam-layer';
import { formatDuration } from './cam-panel-format';
import type { StockSimulation } from './simulation';

export interface FrameScheduler {
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

const browserFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export interface PlayerOptions {
  readonly sim: StockSimulation;
  readonly layer: CamLayer;
  readonly overlayHost: HTMLElement;
  /** The stock thickness: the preview's top. */
  readonly top: number;
  /** Summed estimate of the simulated operations. */
  readonly minutes: number;
  readonly frames?: FrameScheduler;
  /** Called once after the player closed. */
  readonly onClose?: () => void;
}

export interface SimulationPlayer {
  readonly bar: HTMLElement;
  readonly playing: boolean;
  /** Closes the player: stops the frame loop, removes the bar, hides stock and cutter. */
  stop(): void;
}

export const speeds: readonly number[] = [1, 4, 16, 64];
/** A whole run lasts about this long at 1× (ms per 20,000 steps … scaled to the step count). */
const stepsPerMsAtOnce = 1 / 20000;
const maxFrameMs = 100;
const throughBottomMessage = 'Achtung: Es wird durch die Unterseite gefräst (Opferplatte!).';

/** Steps to apply for a frame of dt milliseconds. */
export function stepsPerFrame(steps: number, dt: number, speed: number): number {
  return Math.max(1, Math.round(steps * stepsPerMsAtOnce * Math.min(maxFrameMs, Math.max(0, dt)) * speed));
}

export function startSimulationPlayer(options: PlayerOptions): SimulationPlayer {
  const { sim, layer } = options;
  const frames = options.frames ?? browserFrames;
  const total = sim.steps.length;
  let playing = true;
  let speed = 1;
  let handle: number | null = null;
  let last: number | null = null;
  let closed = false;

  const playButton = makeElement('button', { type: 'button', class: 'btn btn-secondary btn-sm', onClick: () => (playing ? pause() : play()) });
  const speedSelect = makeElement(
    'select',
    { class: 'input', 'aria-label': 'Geschwindigkeit' },
    ...speeds.map((s) => makeElement('option', { value: String(s), selected: s === speed }, `${s}×`)),
  );
  speedSelect.addEventListener('change', () => (speed = Number(speedSelect.value) || 1));
  const slider = makeElement('input', { type: 'range', min: 0, max: total, step: 1, value: 0, 'aria-label': 'Fortschritt' });
  slider.addEventListener('input', () => {
    const target = Number(slider.value);
    pause();
    seek(target);
  });
  const status = makeElement('span', { class: 'sim-status' });
  const bar = makeElement(
    'div',
    { class: 'sim-bar', role: 'group', 'aria-label': 'Simulation' },
    makeElement('b', {}, 'Simulation'),
    playButton,
    speedSelect,
    slider,
    status,
    makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-secondary btn-sm',
        onClick: () => {
          pause();
          seek(total);
        },
      },
      'Ergebnis',
    ),
    makeElement(
      'button',
      { type: 'button', class: 'icon-btn', title: 'Simulation beenden', 'aria-label': 'Simulation beenden', onClick: () => stop() },
      makeIcon('close', 18),
    ),
  );
  options.overlayHost.append(bar);

  function showTool(): void {
    if (sim.done >= total) {
      layer.setTool(null);
      return;
    }
    const step = sim.steps[Math.max(0, sim.done - 1)] ?? sim.steps[0];
    if (!step) return;
    layer.setTool(sim.pos, step.tool.diameter, Math.min(40, step.tool.fluteLength) + 10);
  }

  function updateBar(): void {
    playButton.textContent = playing ? 'Pause' : 'Weiter';
    slider.value = String(sim.done);
    const share = total > 0 ? sim.done / total : 1;
    // At the end there is nothing left to estimate: say that the run is through.
    status.textContent =
      sim.done >= total ? '100 % · fertig' : `${Math.floor(share * 100)} % · ca. ${formatDuration(options.minutes * (1 - share))} übrig`;
  }

  function seek(n: number): void {
    const target = Math.max(0, Math.min(total, Math.round(n)));
    if (target < sim.done) sim.reset();
    sim.runTo(target);
    layer.refreshSimulation();
    showTool();
    updateBar();
    if (sim.done >= total) finished();
  }

  function finished(): void {
    pause();
    if (sim.belowBottom() > 0) toast(throughBottomMessage, 'error');
  }

  function frame(time: number): void {
    handle = null;
    if (closed || !playing) return;
    const dt = last === null ? 16 : time - last;
    last = time;
    sim.runTo(sim.done + stepsPerFrame(total, dt, speed));
    layer.refreshSimulation();
    showTool();
    if (sim.done >= total) {
      finished();
      updateBar();
      return;
    }
    updateBar();
    handle = frames.request(frame);
  }

  function play(): void {
    if (closed) return;
    if (sim.done >= total) seek(0);
    playing = true;
    last = null;
    updateBar();
    if (handle === null) handle = frames.request(frame);
  }

  function pause(): void {
    playing = false;
    if (handle !== null) frames.cancel(handle);
    handle = null;
    updateBar();
  }

  function stop(): void {
    if (closed) return;
    pause();
    closed = true;
    bar.remove();
    layer.setSimulation(null, options.top);
    options.onClose?.();
  }

  layer.setSimulation(sim.field, options.top);
  showTool();
  updateBar();
  handle = frames.request(frame);

  return {
    bar,
    get playing() {
      return playing;
    },
    stop,
  };
}
