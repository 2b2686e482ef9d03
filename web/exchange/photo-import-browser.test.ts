// The page's photo codec in a real browser (Debian's chromium, headless), with the page modules
// served by Vite's dev server on the loopback address: image decoding and canvas encoding exist
// only there.
import { describe, expect, it } from 'vitest';
import { useBrowserPage } from './testing/browser-page';

describe('readPhoto in the browser', () => {
  const run = useBrowserPage();

  it('scales a large PNG to 4096 px and keeps PNG, re-encodes a small JPEG, keeps a small PNG, refuses junk', async () => {
    type Outcome = { mime: string; px: number[]; decoded: number[]; same?: boolean } | { error: string };
    const result = await run<Outcome[]>(`
      const { readPhoto, pagePhotoCodec } = await import('/exchange/photo-import.ts');
      const picture = async (w, h, type) => {
        const canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#3060c0';
        ctx.fillRect(0, 0, w, h / 2);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, type, 0.9));
        return new Uint8Array(await blob.arrayBuffer());
      };
      const size = async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        return [bitmap.width, bitmap.height];
      };
      const out = [];
      const cases = [
        [await picture(6000, 4000, 'image/png'), 'gross.png'],
        [await picture(300, 200, 'image/jpeg'), 'klein.jpg'],
        [await picture(300, 200, 'image/png'), 'klein.png'],
        [new Uint8Array([1, 2, 3, 4]), 'kaputt.png'],
      ];
      for (const [bytes, name] of cases) {
        try {
          const photo = await readPhoto(bytes, name, pagePhotoCodec);
          const head = photo.src.slice(0, photo.src.indexOf(',') + 1);
          const same = name === 'klein.png' ? photo.src.length === head.length + Math.ceil(bytes.length / 3) * 4 : undefined;
          out.push({ mime: photo.mime, px: photo.px, decoded: await size(photo.src), head, same });
        } catch (e) {
          out.push({ error: e.message });
        }
      }
      return out;
    `);
    expect(result).toEqual([
      { mime: 'image/png', px: [4096, 2731], decoded: [4096, 2731], head: 'data:image/png;base64,' },
      { mime: 'image/jpeg', px: [300, 200], decoded: [300, 200], head: 'data:image/jpeg;base64,' },
      { mime: 'image/png', px: [300, 200], decoded: [300, 200], head: 'data:image/png;base64,', same: true },
      { error: 'Das Bild konnte nicht gelesen werden (PNG, JPG oder WebP).' },
    ]);
  }, 60_000);
});
