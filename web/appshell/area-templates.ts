// Work-area templates for the new-project wizard: the built-in paper, bed and screen formats and
// the user's own sizes, stored in the settings.
import { mmPerPx, mmToPixels, type LengthUnit } from '../geometry/length';
import { loadSetting } from '../base/page-storage';
import { noAreaTemplateId } from '../project/project-data';
import { saveUserSetting } from '../base/storage-report';

export type TemplateKind = 'metric' | 'pixel';

export interface AreaTemplate {
  readonly id: string;
  readonly name: string;
  readonly widthMm: number;
  readonly depthMm: number;
  readonly builtIn: boolean;
  readonly kind: TemplateKind;
  readonly hint?: string;
}

export { noAreaTemplateId };
export const customTemplateId = 'frei';
export const minAreaSizeMm = 0.1;
export const maxAreaSizeMm = 100000;

export const unitChoices: readonly { unit: LengthUnit; label: string; hint: string }[] = [
  { unit: 'mm', label: 'Millimeter', hint: 'Fräsen, Bauteile' },
  { unit: 'cm', label: 'Zentimeter', hint: 'Möbel, grobe Maße' },
  { unit: 'm', label: 'Meter', hint: 'Räume, große Flächen' },
];

export const sizePlaceholders: Readonly<Record<LengthUnit, string>> = { mm: '600', cm: '60', m: '0,6', px: '1080' };

export function isValidAreaSize(mm: unknown): mm is number {
  return typeof mm === 'number' && Number.isFinite(mm) && mm >= minAreaSizeMm && mm <= maxAreaSizeMm;
}

const metric = (id: string, name: string, widthMm: number, depthMm: number): AreaTemplate => ({
  id,
  name,
  widthMm,
  depthMm,
  builtIn: true,
  kind: 'metric',
});

const pixels = (id: string, name: string, w: number, h: number, hint: string): AreaTemplate => ({
  id,
  name,
  widthMm: w * mmPerPx,
  depthMm: h * mmPerPx,
  builtIn: true,
  kind: 'pixel',
  hint,
});

// Print formats at 300 dpi: the pixel size of the paper, stored back in mm at screen resolution.
const print = (id: string, name: string, wMm: number, hMm: number): AreaTemplate =>
  pixels(id, name, mmToPixels(wMm, 300), mmToPixels(hMm, 300), '300 dpi');

export const builtInTemplates: readonly AreaTemplate[] = [
  metric('fraesbett', 'Mein Fräsbett', 1000, 600),
  metric('a4-quer', 'DIN A4 quer', 297, 210),
  metric('a4-hoch', 'DIN A4 hoch', 210, 297),
  metric('a3-quer', 'DIN A3 quer', 420, 297),
  metric('a3-hoch', 'DIN A3 hoch', 297, 420),
  metric('a5-quer', 'DIN A5 quer', 210, 148),
  metric('a5-hoch', 'DIN A5 hoch', 148, 210),
  metric('a2-quer', 'DIN A2 quer', 594, 420),
  metric('visitenkarte', 'Visitenkarte', 85, 55),
  pixels('px-insta-story', 'Insta Story', 1080, 1920, '9:16'),
  pixels('px-insta-reel', 'Insta Reel', 1080, 1920, '9:16'),
  pixels('px-insta-post', 'Insta Post', 1080, 1080, '1:1'),
  pixels('px-insta-hoch', 'Insta Post hoch', 1080, 1350, '4:5'),
  pixels('px-youtube', 'YouTube-Vorschau', 1280, 720, '16:9'),
  pixels('px-fullhd', 'Full HD', 1920, 1080, '16:9'),
  pixels('px-4k', '4K UHD', 3840, 2160, '16:9'),
  print('px-a4-hoch', 'DIN A4 hoch', 210, 297),
  print('px-a4-quer', 'DIN A4 quer', 297, 210),
  print('px-a3-hoch', 'DIN A3 hoch', 297, 420),
  print('px-a3-quer', 'DIN A3 quer', 420, 297),
  print('px-a5-hoch', 'DIN A5 hoch', 148, 210),
  print('px-visitenkarte', 'Visitenkarte', 85, 55),
];

export const defaultTemplateIds: Readonly<Record<TemplateKind, string>> = {
  metric: 'fraesbett',
  pixel: 'px-insta-story',
};

function userTemplateOf(value: unknown): AreaTemplate | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string' || !isValidAreaSize(v.widthMm) || !isValidAreaSize(v.depthMm)) return null;
  return {
    id: v.id,
    name: typeof v.name === 'string' && v.name.trim() !== '' ? v.name : 'Eigene Vorlage',
    widthMm: v.widthMm,
    depthMm: v.depthMm,
    builtIn: false,
    kind: v.kind === 'pixel' ? 'pixel' : 'metric',
  };
}

export function loadUserTemplates(): AreaTemplate[] {
  const stored = loadSetting('templates', []);
  if (!Array.isArray(stored)) return [];
  return (stored as unknown[]).map(userTemplateOf).filter((t): t is AreaTemplate => t !== null);
}

export function listAreaTemplates(kind?: TemplateKind): AreaTemplate[] {
  const all = [...builtInTemplates, ...loadUserTemplates()];
  return kind ? all.filter((t) => t.kind === kind) : all;
}

function randomId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

export function saveUserTemplate(name: string, widthMm: number, depthMm: number, kind: TemplateKind = 'metric'): AreaTemplate {
  const template: AreaTemplate = {
    id: `eigen-${randomId()}`,
    name: name.trim() || 'Eigene Vorlage',
    widthMm,
    depthMm,
    builtIn: false,
    kind,
  };
  saveUserSetting('templates', [...loadUserTemplates(), template], 'Die eigene Vorlage');
  return template;
}

export function deleteUserTemplate(id: string): void {
  saveUserSetting(
    'templates',
    loadUserTemplates().filter((t) => t.id !== id),
    'Die Liste der eigenen Vorlagen',
  );
}
