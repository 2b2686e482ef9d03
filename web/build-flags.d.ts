// Constants the build puts into the page (vite.config.ts `define`); absent in unit tests.

/** The build holds /splash/logo.mp4. */
declare const __SPLASH_VIDEO__: boolean | undefined;
