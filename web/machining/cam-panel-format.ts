// Texts of the CAM panel that other parts of it share.

/** "–" for nothing, seconds below a minute, whole minutes, and hours with minutes from 60 on. */
export function formatDuration(minutes: number): string {
  if (!(minutes > 0)) return '–';
  if (minutes < 1) return `${Math.max(1, Math.round(minutes * 60))} s`;
  const whole = Math.round(minutes);
  if (whole >= 60) return `${Math.floor(whole / 60)} h ${whole % 60} min`;
  return `${whole} min`;
}
