import { afterEach, describe, expect, it, vi } from 'vitest';
import { FrameScheduler } from './frame-scheduler';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('frame scheduler', () => {
  it('draws any number of requests before the frame once, and books anew for a request made while drawing', () => {
    vi.useFakeTimers();
    let draws = 0;
    const frames: FrameScheduler = new FrameScheduler(() => {
      draws++;
      if (draws === 1) frames.request();
    });
    for (let i = 0; i < 10; i++) frames.request();
    expect(frames.pending).toBe(true);
    vi.advanceTimersByTime(15);
    expect(draws).toBe(0);
    vi.advanceTimersByTime(1);
    expect(draws).toBe(1);
    expect(frames.pending).toBe(true);
    vi.advanceTimersByTime(16);
    expect(draws).toBe(2);
    vi.advanceTimersByTime(100);
    expect([draws, frames.pending]).toEqual([2, false]);
  });

  it('waits for the animation frame where there is one', () => {
    const callbacks: (() => void)[] = [];
    vi.stubGlobal('requestAnimationFrame', (cb: () => void) => callbacks.push(cb));
    let draws = 0;
    const frames = new FrameScheduler(() => draws++);
    frames.request();
    frames.request();
    expect([callbacks.length, draws]).toEqual([1, 0]);
    callbacks[0]();
    expect(draws).toBe(1);
  });

  it('draws nothing once stopped, not even a frame already booked', () => {
    vi.useFakeTimers();
    let draws = 0;
    const frames = new FrameScheduler(() => draws++);
    frames.request();
    frames.stop();
    frames.request();
    vi.advanceTimersByTime(100);
    expect(draws).toBe(0);
  });
});
