// The stock and machine dialog: its fields change the job directly; closing
// it tells the panel once.
import { makeElement } from '../base/element';
import { checkboxField, formSection, numberField, segmentedField, selectField } from '../base/form-fields';
import { openModal } from '../base/modal';
import type { CamJob } from './cam-job';
import type { Material } from './tools';
import { materialLabels, materials } from './tools';

export function openStockDialog(job: CamJob, onClose: () => void): void {
  const modal = openModal('Werkstück und Maschine', { onClose });
  const { stock, machine } = job;
  modal.body.append(
    formSection(
      'Werkstück',
      numberField({ label: 'Materialdicke', value: stock.thickness, min: 0.1, unit: 'mm', onChange: (v) => (stock.thickness = v) }),
      selectField(
        'Material',
        stock.material,
        materials.map((m) => ({ v: m, label: materialLabels[m] })),
        (v) => (stock.material = v as Material),
      ),
      segmentedField(
        'Nullpunkt Z0',
        stock.zZero,
        [
          { v: 'top', label: 'Oberfläche' },
          { v: 'bottom', label: 'Unterseite' },
        ],
        (v) => (stock.zZero = v === 'bottom' ? 'bottom' : 'top'),
      ),
      makeElement(
        'p',
        { class: 'field-hint' },
        'X0/Y0 = vordere linke Ecke der Arbeitsfläche (wie im Programm). Z0 an der Oberfläche ist üblich (wie Estlcam) – der Fräser wird dann auf das Material genullt.',
      ),
    ),
    formSection(
      'Maschine (WinPC-NC)',
      numberField({
        label: 'Sicherheitshöhe',
        value: machine.safeZ,
        min: 0.5,
        unit: 'mm',
        hint: 'über der Oberfläche',
        onChange: (v) => (machine.safeZ = v),
      }),
      numberField({
        label: 'Eilgang',
        value: machine.rapidFeed,
        min: 1,
        unit: 'mm/min',
        hint: 'nur für die Zeitschätzung',
        onChange: (v) => (machine.rapidFeed = v),
      }),
      checkboxField('Bögen als G2/G3 (sonst kurze Geraden)', machine.arcs, (on) => (machine.arcs = on)),
      checkboxField('Spindel mit M3/M5 schalten', machine.spindle, (on) => (machine.spindle = on)),
      checkboxField('Satznummern (N10, N20 …)', machine.lineNumbers, (on) => (machine.lineNumbers = on)),
      checkboxField('Je Werkzeug eine eigene Datei (sicherer Werkzeugwechsel)', machine.splitByTool, (on) => (machine.splitByTool = on)),
    ),
  );
  modal.foot.append(
    makeElement('div', { class: 'spacer' }),
    makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-primary',
        onClick: () => {
          // A value still being typed is committed before the dialog goes.
          const active = document.activeElement;
          if (active instanceof HTMLInputElement) active.dispatchEvent(new Event('change'));
          modal.close();
        },
      },
      'Fertig',
    ),
  );
}
