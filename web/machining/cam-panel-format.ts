// Texts of the CAM panel that other parts of it share.

/** "–" for nothing, seconds below a minute, whole minutes, and hours with minutes from 60 on. */
export function formatDuration(minutes: number): string {
  if (!(minutes > 0)) return '–';
  if (minutes < 1) return `${Math.max(1, Math.round(minutes * 60))} s`;
  const whole = Math.round(minutes);
  if (whole >= 60) return `${Math.floor(whole / 60)} h ${whole % 60} min`;
  return `${whole} min`;
}

/**
 * The durations of the rows and of their sum, rounded so that the rows add up to the total: the
 * total reads as `formatDuration` of the sum; from one minute on every row gets whole minutes,
 * below that whole seconds, handed out by the largest remainder. A row whose share rounds to
 * nothing reads "< 1 min" or "< 1 s". Rows without a positive time read "".
 */
export function durationsAddingUp(minutes: readonly number[]): { rows: string[]; total: string } {
  const sum = minutes.reduce((s, m) => s + (m > 0 ? m : 0), 0);
  const total = formatDuration(sum);
  if (!(sum > 0)) return { rows: minutes.map(() => ''), total };
  const inSeconds = sum < 1;
  const scaled = minutes.map((m) => (m > 0 ? (inSeconds ? m * 60 : m) : 0));
  const whole = scaled.map(Math.floor);
  const target = Math.max(1, Math.round(inSeconds ? sum * 60 : sum));
  let left = target - whole.reduce((s, w) => s + w, 0);
  const byRemainder = scaled.map((v, i) => ({ i, rest: v - whole[i] })).filter((r) => scaled[r.i] > 0).sort((a, b) => b.rest - a.rest || a.i - b.i);
  for (const r of byRemainder) {
    if (left <= 0) break;
    whole[r.i]++;
    left--;
  }
  const rows = whole.map((w, i) => {
    if (!(minutes[i] > 0)) return '';
    if (inSeconds) return w === 0 ? '< 1 s' : `${w} s`;
    if (w === 0) return '< 1 min';
    return w >= 60 ? `${Math.floor(w / 60)} h ${w % 60} min` : `${w} min`;
  });
  return { rows, total };
}
