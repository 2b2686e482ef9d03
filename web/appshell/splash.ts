// The splash at page start: the logo video (played faster through its middle part), or a card with
// the signature and the word mark when the video cannot play. Once per page session unless the
// query asks for it with the flag `splash`.
import { makeElement } from '../base/element';
import { isSplashShown, markSplashShown } from '../base/page-storage';
import { signatureImage, wordMarkImage } from './brand-marks';

export const splashConfig = {
  video: '/splash/logo.mp4',
  poster: '/splash/logo-poster.jpg',
  background: '#0a0a0a',
  fastFrom: 3.6,
  fastUntil: 7.3,
  fastRate: 2,
  maxDurationMs: 14000,
  fallbackDurationMs: 2600,
  skippable: true,
  oncePerSession: true,
} as const;

const closeMs = 500;

/** Whether the build holds the splash video; the build decides it from the public folder. */
export const splashVideoEmbedded: boolean = typeof __SPLASH_VIDEO__ === 'boolean' && __SPLASH_VIDEO__;

export function splashSkipped(search: string = location.search): boolean {
  if (new URLSearchParams(search).has('splash')) return false;
  if (!splashConfig.oncePerSession) return false;
  try {
    return isSplashShown();
  } catch {
    return false;
  }
}

export function playSplash(): Promise<void> {
  if (splashSkipped()) return Promise.resolve();
  try {
    markSplashShown();
  } catch {
    // Without session storage the splash simply shows again next time.
  }
  return new Promise((resolve) => {
    const timers: number[] = [];
    let finished = false;
    const root = makeElement('div', { class: 'splash', style: `background:${splashConfig.background}` });
    const skip = makeElement('button', { type: 'button', class: 'splash-skip', onClick: () => finish() }, 'Überspringen');

    function onKey(event: KeyboardEvent): void {
      if (event.key === 'Escape' || event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        finish();
      }
    }

    function finish(): void {
      if (finished) return;
      finished = true;
      for (const t of timers) clearTimeout(t);
      document.removeEventListener('keydown', onKey, true);
      root.classList.add('closing');
      setTimeout(() => {
        root.remove();
        resolve();
      }, closeMs);
    }

    let fellBack = false;
    function fallback(): void {
      if (fellBack || finished) return;
      fellBack = true;
      root.replaceChildren(
        makeElement(
          'div',
          { class: 'splash-fallback' },
          makeElement('img', { class: 'splash-signature', src: signatureImage, alt: '' }),
          makeElement('div', { class: 'splash-rule' }),
          makeElement('div', { class: 'splash-name' }, 'Skizzieren. Konstruieren. Fräsen.'),
          makeElement('img', { class: 'splash-app', src: wordMarkImage, alt: 'Quarvel' }),
        ),
        ...(splashConfig.skippable ? [skip] : []),
      );
      timers.push(window.setTimeout(finish, splashConfig.fallbackDurationMs));
    }

    if (!splashVideoEmbedded) {
      // Asking for a file that is not there only fills the console with errors: the card at once.
      document.addEventListener('keydown', onKey, true);
      document.body.appendChild(root);
      fallback();
      return;
    }
    const video = makeElement('video', {
      class: 'splash-video',
      src: splashConfig.video,
      poster: splashConfig.poster,
      preload: 'auto',
      playsinline: true,
      muted: true,
      autoplay: true,
    });
    video.muted = true;
    video.addEventListener('error', fallback);
    video.addEventListener('ended', finish);
    video.addEventListener(
      'playing',
      () => {
        const tick = () => {
          if (finished || fellBack || video.currentTime >= splashConfig.fastUntil) {
            if (!finished) video.playbackRate = 1;
            return;
          }
          const fast = video.currentTime >= splashConfig.fastFrom && video.currentTime < splashConfig.fastUntil;
          video.playbackRate = fast ? splashConfig.fastRate : 1;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      },
      { once: true },
    );
    root.append(video, ...(splashConfig.skippable ? [skip] : []));
    document.addEventListener('keydown', onKey, true);
    timers.push(window.setTimeout(finish, splashConfig.maxDurationMs));
    document.body.appendChild(root);
    const played = video.play();
    if (played && typeof played.catch === 'function') played.catch(fallback);
  });
}
