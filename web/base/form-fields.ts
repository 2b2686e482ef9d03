// Labelled form fields for dialogs and panels. A number field validates what is typed and reports
// only valid numbers.
import { makeElement, type Child } from './element';
import { formatFieldNumber, parseFieldNumber } from './field-number';

export interface NumberFieldOptions {
  readonly label: string;
  readonly value: number;
  readonly min?: number;
  readonly max?: number;
  /** Suffix text after the input, e.g. "mm". */
  readonly unit?: string;
  /** Marks the value as doubtful until a valid one is entered. */
  readonly warn?: boolean;
  readonly hint?: string;
  readonly action?: { readonly label: string; readonly title?: string; onClick(): number };
  onChange(value: number): void;
}

export interface FieldOption {
  readonly v: string;
  readonly label: string;
}

function labelled(label: string, ...content: Child[]): HTMLLabelElement {
  return makeElement('label', { class: 'field form-field' }, makeElement('span', { class: 'field-label' }, label), ...content);
}

export function numberField(options: NumberFieldOptions): HTMLElement {
  const { min, max } = options;
  const startsEmpty = min !== undefined && !(options.value > 0 || options.value >= min);
  const input = makeElement('input', {
    class: options.warn ? 'input warn' : 'input',
    type: 'text',
    inputmode: 'decimal',
    autocomplete: 'off',
    value: startsEmpty ? '' : formatFieldNumber(options.value),
  });
  const error = makeElement('div', { class: 'field-error', role: 'alert' });
  // Enter validates and the engine then fires "change" as well; one typed value is reported once.
  let reportedText: string | null = null;
  input.addEventListener('input', () => {
    reportedText = null;
  });

  const validate = () => {
    const n = parseFieldNumber(input.value);
    let message = '';
    if (n === null) message = 'Bitte eine Zahl eingeben';
    else if (min !== undefined && n < min) message = `mindestens ${formatFieldNumber(min)}`;
    else if (max !== undefined && n > max) message = `höchstens ${formatFieldNumber(max)}`;
    error.textContent = message;
    input.classList.toggle('invalid', message !== '');
    if (message !== '' || n === null) {
      reportedText = null;
      return;
    }
    input.classList.remove('warn');
    if (reportedText === input.value) return;
    reportedText = input.value;
    options.onChange(n);
  };
  input.addEventListener('change', validate);
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') validate();
  });

  const inputBox = options.unit
    ? makeElement('span', { class: 'input-unit' }, input, makeElement('span', { class: 'input-suffix' }, options.unit))
    : input;
  const action = options.action;
  const actionButton = action
    ? makeElement(
        'button',
        {
          type: 'button',
          class: 'btn btn-secondary btn-sm',
          title: action.title,
          onClick: (event: Event) => {
            event.preventDefault();
            input.value = formatFieldNumber(action.onClick());
            reportedText = null;
            validate();
          },
        },
        action.label,
      )
    : null;
  return labelled(
    options.label,
    actionButton ? makeElement('span', { class: 'num-row' }, inputBox, actionButton) : inputBox,
    error,
    options.hint ? makeElement('div', { class: 'field-hint' }, options.hint) : null,
  );
}

export function textField(label: string, value: string, onInput: (text: string) => void): HTMLElement {
  const input = makeElement('input', { class: 'input', type: 'text', value });
  // The attribute only sets the initial text; keep the property in step for callers that read it back.
  input.value = value;
  input.addEventListener('input', () => onInput(input.value));
  return labelled(label, input);
}

export function selectField(
  label: string,
  value: string,
  options: readonly FieldOption[],
  onChange: (v: string) => void,
): HTMLElement {
  const select = makeElement(
    'select',
    { class: 'input' },
    ...options.map((o) => makeElement('option', { value: o.v, selected: o.v === value }, o.label)),
  );
  select.value = value;
  select.addEventListener('change', () => onChange(select.value));
  return labelled(label, select);
}

export function segmentedField(
  label: string,
  value: string,
  options: readonly FieldOption[],
  onChange: (v: string) => void,
): HTMLElement {
  let current = value;
  const group = makeElement('div', { class: 'seg seg-wide', role: 'radiogroup', 'aria-label': label });
  const buttons = options.map((o) =>
    makeElement(
      'button',
      {
        type: 'button',
        role: 'radio',
        class: 'seg-btn seg-text',
        onClick: (event: Event) => {
          event.preventDefault();
          current = o.v;
          redraw();
          onChange(o.v);
        },
      },
      o.label,
    ),
  );
  const redraw = () =>
    buttons.forEach((b, i) => {
      const on = options[i].v === current;
      b.classList.toggle('on', on);
      b.setAttribute('aria-checked', String(on));
    });
  redraw();
  group.append(...buttons);
  // A div, not a label: a label would forward clicks on its text to the first button.
  return makeElement('div', { class: 'field form-field' }, makeElement('span', { class: 'field-label' }, label), group);
}

export function checkboxField(label: string, checked: boolean, onChange: (checked: boolean) => void): HTMLElement {
  const box = makeElement('input', { type: 'checkbox', checked });
  box.checked = checked;
  box.addEventListener('change', () => onChange(box.checked));
  return makeElement('label', { class: 'check form-check' }, box, makeElement('span', { class: 'field-label' }, label));
}

export function formSection(title: string, ...fields: Child[]): HTMLElement {
  return makeElement(
    'section',
    { class: 'form-section' },
    makeElement('h3', { class: 'form-title' }, title),
    makeElement('div', { class: 'form-grid' }, ...fields),
  );
}
