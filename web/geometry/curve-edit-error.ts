// The one error type of curve editing; commands catch it and show its message.

export const curveEditMessages = {
  linesAndArcsOnly:
    'Verrunden und Fasen gehen mit Linien und Bögen. Polylinien vorher auflösen oder „EckenVerrunden“ nutzen.',
  filletImpossible: 'Mit diesem Radius ist keine Verrundung möglich.',
  chamferLinesOnly: 'Fasen geht mit zwei Linien.',
  noMeeting: 'Die Kurven treffen sich nicht (parallel?).',
  cornerRadiusTooLarge: 'Der Radius ist für mindestens eine Ecke zu groß.',
} as const;

export class CurveEditError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CurveEditError';
  }
}
