// The product's pictures drawn as SVG: the hand-written signature and the word mark.
const svgUrl = (svg: string): string => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;

export const signatureImage = svgUrl(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 360 90"><path d="M14 62c18-40 40-52 52-40s-16 44-30 38 20-40 50-36 4 34 24 30 22-30 36-28-6 26 8 26 18-24 30-22-4 22 10 22 26-30 40-26 0 24 16 22 30-14 46-20 40-4 52-6" fill="none" stroke="#e6e6e6" stroke-width="4" stroke-linecap="round" stroke-linejoin="round"/></svg>',
);

export const wordMarkImage = svgUrl(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 64"><text x="0" y="48" font-family="Segoe UI, system-ui, sans-serif" font-size="52" font-weight="700" letter-spacing="2" fill="#e6e6e6">Quarv<tspan fill="#f0a83a">el</tspan></text></svg>',
);
