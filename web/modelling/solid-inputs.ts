// The input steps the 3D commands share: numbers with a remembered default,
// heights, yes/no switches beside a number or a point, and radius previews.
import type { Vec2, Vec3 } from '../geometry/vec';
import { vec3Normalize, vec3Scale } from '../geometry/vec';
import type { Plane } from '../geometry/plane';
import { planeBasis, planeToWorld, xyPlane } from '../geometry/plane';
import { circleCurve } from '../geometry/shapes';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandOption, NumberOptions } from '../commands/command-types';

/** Sizes below this are refused (mm). */
export const zeroSize = 1e-6;

export const heightPrompt = 'Höhe (negativ = Gegenrichtung)';
export const zeroHeightText = 'Die Höhe darf nicht 0 sein.';

/** A yes/no switch of a request, shown as "Ja" or "Nein". */
export interface Toggle {
  readonly key: string;
  readonly label: string;
  readonly initial: boolean;
}

export type ToggleValues = Readonly<Record<string, boolean>>;

/** Asks a number with the remembered value of key (else fallback) as default, and remembers the answer. */
export async function numberWithMemory(
  ctx: CommandContext,
  key: string,
  prompt: string,
  fallback: number,
  extra: Partial<NumberOptions> = {},
): Promise<number> {
  const value = await ctx.number({ ...extra, prompt, default: ctx.remember(key, fallback) });
  ctx.store(key, value);
  return value;
}

/** A height with the default 20; a height of zero ends the command with an error. */
export async function heightInput(ctx: CommandContext, key: string): Promise<number> {
  const h = await numberWithMemory(ctx, key, heightPrompt, 20);
  if (Math.abs(h) < zeroSize) throw new Error(zeroHeightText);
  return h;
}

function readToggles(ctx: CommandContext, key: string, toggles: readonly Toggle[]): Record<string, boolean> {
  const values: Record<string, boolean> = {};
  for (const t of toggles) values[t.key] = ctx.remember(`${key}.${t.key}`, t.initial);
  return values;
}

function toggleOptions(toggles: readonly Toggle[], values: ToggleValues): CommandOption[] {
  return toggles.map((t) => ({ key: t.key, label: t.label, value: values[t.key] ? 'Ja' : 'Nein' }));
}

/** Flips a switch and remembers it; false when the key is no switch of the list. */
function flip(ctx: CommandContext, key: string, toggles: readonly Toggle[], values: Record<string, boolean>, option: string): boolean {
  if (!toggles.some((t) => t.key === option)) return false;
  values[option] = !values[option];
  ctx.store(`${key}.${option}`, values[option]);
  return true;
}

/** A number with yes/no switches beside it; the number ends the step, anything else cancels. */
export async function numberWithToggles(
  ctx: CommandContext,
  prompt: string,
  key: string,
  fallback: number,
  toggles: readonly Toggle[],
): Promise<{ value: number; toggles: ToggleValues }> {
  const values = readToggles(ctx, key, toggles);
  for (;;) {
    const r = await ctx.getNumber({ prompt, default: ctx.remember(key, fallback), options: toggleOptions(toggles, values) });
    if (r.t === 'number') {
      ctx.store(key, r.v);
      return { value: r.v, toggles: values };
    }
    if (r.t === 'option' && flip(ctx, key, toggles, values, r.key)) continue;
    throw new CommandCancelled();
  }
}

/** Switches to check before the command goes on; Enter or a point ends the step. */
export async function pointWithToggles(
  ctx: CommandContext,
  prompt: string,
  key: string,
  toggles: readonly Toggle[],
): Promise<{ point: Vec2 | null; toggles: ToggleValues }> {
  const values = readToggles(ctx, key, toggles);
  for (;;) {
    const r = await ctx.getPoint({ prompt, allowEnter: true, enterHint: 'Enter = weiter', options: toggleOptions(toggles, values) });
    if (r.t === 'point') return { point: r.p, toggles: values };
    if (r.t === 'enter') return { point: null, toggles: values };
    if (r.t === 'option' && flip(ctx, key, toggles, values, r.key)) continue;
    throw new CommandCancelled();
  }
}

/** Number options for a radius about center: click distance, smallest value, a circle while choosing. */
export function radiusPreview(center: Vec2): Partial<NumberOptions> {
  return { base: center, min: zeroSize, preview: (r) => [circleCurve(center, Math.max(r, zeroSize))] };
}

/** The command's sketch plane (set by its first point); the top view when it has none. */
export function commandPlane(ctx: CommandContext): Plane {
  return ctx.plane ?? xyPlane;
}

/** A plane point of the command in world coordinates. */
export function toWorld(ctx: CommandContext, p: Vec2): Vec3 {
  return planeToWorld(commandPlane(ctx), p);
}

/** The unit normal of the command's plane, times length. */
export function planeNormal(ctx: CommandContext, length = 1): Vec3 {
  return vec3Scale(vec3Normalize(planeBasis(commandPlane(ctx)).n), length);
}
