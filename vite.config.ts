import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

// The splash video is not in every checkout; the page asks for it only when the build holds it.
const splashVideo = existsSync(fileURLToPath(new URL('./web/public/splash/logo.mp4', import.meta.url)));

// The page runs inside Qt WebEngine 6.4 (Chromium 102); everything is built for that engine.
export default defineConfig({
  root: 'web',
  base: './',
  publicDir: 'public',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'chrome102',
    cssTarget: 'chrome102',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 8000,
  },
  worker: { format: 'es' },
  define: { __SPLASH_VIDEO__: JSON.stringify(splashVideo) },
});
