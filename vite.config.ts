import { defineConfig } from 'vite';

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
});
