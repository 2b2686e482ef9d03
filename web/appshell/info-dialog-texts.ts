// The texts of the info dialog, as HTML. They may hold comments and links for the people who edit
// them; the dialog removes both before showing a text.
import { appName, appVersion } from '../project/project-data';

const rightsHolder = 'pramo';
const sourceHint = 'Der Quelltext liegt der Download-Seite bei und ist dort für jede veröffentlichte Version abrufbar.';

/** The four points of the first-start notice, repeated on the program page. */
export const shortNotice: readonly [string, string][] = [
  ['Kostenlos und Open Source.', `${appName} darf frei genutzt, weitergegeben und verändert werden.`],
  ['Beta-Version.', 'Manches ist noch unfertig – bitte wichtige Arbeit regelmäßig speichern.'],
  ['Keine Daten.', `${appName} sammelt nichts und sendet nichts ins Internet; deine Zeichnungen bleiben auf deinem Gerät.`],
  ['Ohne Gewähr.', 'Maße und G-Code vor dem Fräsen selbst prüfen.'],
];

export function aboutHtml(year: number): string {
  return `
<h2 class="info-product">${appName} <span class="badge info-beta">Beta</span></h2>
<p class="info-version">Version ${appVersion} · kostenlos und Open Source unter der GNU General Public License, Version 3 (GPL 3) · © ${year} ${rightsHolder}</p>
<p>${appName} verbindet Skizzieren, Konstruieren und Fräsen: freihand zeichnen, maßgenau in 2D und 3D konstruieren und daraus Werkzeugwege und G-Code für die Fräse erzeugen. Das Programm arbeitet vollständig auf deinem Gerät und sammelt keine Daten.</p>
<h3>Fehler melden</h3>
<p>Wenn etwas nicht klappt, schreib bitte eine E-Mail an die im Impressum genannte Adresse. Nenne dabei die Version (${appVersion}), dein Gerät und was du zuletzt getan hast; eine Zeichnung, bei der der Fehler auftritt, hilft sehr.</p>
<h3>Mitmachen</h3>
<p>Die GPL 3 erlaubt allen, ${appName} zu verändern und weiterzugeben – auch in veränderter Form, solange der Quelltext mitgegeben wird und die Lizenz erhalten bleibt. ${sourceHint}</p>
<h3>Texte im Netz</h3>
<p>Download, Lizenz, Datenschutzerklärung und Impressum werden zusammen mit dem Programm auf der Download-Seite veröffentlicht; dieselben Texte findest du hier in den anderen Reitern.</p>
<h3>Open CASCADE</h3>
<p>Für Volumenkörper, STEP und IGES verwendet ${appName} Open CASCADE Technology unter der GNU Lesser General Public License 2.1 (LGPL 2.1) mit der Ausnahme von Open CASCADE. Einzelheiten unter „Verwendete Software“.</p>
<h3>Das Wichtigste in Kürze</h3>
<ul class="notice-short">
${shortNotice.map(([lead, rest]) => `<li><strong>${lead}</strong> ${rest}</li>`).join('\n')}
</ul>`;
}

export const termsHtml = `
<h3>1. ${appName} ist Open Source</h3>
<p>${appName} ist freie Software. Du darfst das Programm ohne Kosten nutzen, privat wie beruflich, es weitergeben und verändern.</p>
<h3>2. Lizenzhinweis</h3>
<p>${appName} – Copyright © ${rightsHolder}. Dieses Programm ist freie Software: Sie können es unter den Bedingungen der GNU General Public License, wie von der Free Software Foundation veröffentlicht, weitergeben und/oder verändern, entweder gemäß Version 3 der Lizenz oder (nach Ihrer Wahl) jeder späteren Version. Es wird in der Hoffnung verbreitet, dass es nützlich ist, aber OHNE JEDE GEWÄHRLEISTUNG; sogar ohne die implizite Gewährleistung der MARKTFÄHIGKEIT oder EIGNUNG FÜR EINEN BESTIMMTEN ZWECK. Maßgeblich ist der unten stehende englische Originaltext.</p>
<h3>3. Logo und Signatur</h3>
<p>Name, Logo und Signatur von ${appName} sind nicht Teil der freien Lizenz. Veränderte Fassungen dürfen sie nicht so verwenden, dass der Eindruck entsteht, sie stammten vom ursprünglichen Entwickler.</p>
<h3>4. Verwendete Open-Source-Software</h3>
<p>${appName} enthält Open-Source-Software anderer Urheber, jeweils unter ihrer eigenen Lizenz. Die vollständige Liste mit Lizenztexten steht unter „Verwendete Software“.</p>
<h3>5. Bitte beachten: Beta-Version</h3>
<p>Dies ist eine Beta-Version. Funktionen können sich ändern oder noch fehlerhaft sein. Speichere wichtige Arbeit regelmäßig und prüfe Maße und G-Code, bevor du fräst.</p>
<h3>6. Haftung</h3>
<p>Das Programm wird ohne Gewähr zur Verfügung gestellt. Für Schäden an Maschinen, Werkzeugen, Werkstücken oder Daten, die aus der Nutzung entstehen, wird im gesetzlich zulässigen Rahmen keine Haftung übernommen; unberührt bleibt die Haftung für Vorsatz und grobe Fahrlässigkeit sowie für Schäden an Leben, Körper und Gesundheit.</p>
<h3>7. Mitmachen</h3>
<p>Verbesserungen, Fehlermeldungen und Übersetzungen sind willkommen. ${sourceHint}</p>
<h3>8. Kontakt und ältere Versionen</h3>
<p>Die Kontaktdaten stehen im Impressum. Ältere Versionen samt Quelltext bleiben auf der Download-Seite erhalten, solange die GPL es verlangt.</p>
<h3>Lizenztext (Original, englisch)</h3>`;

export const privacyHtml = `
<h3>1. Verantwortlicher</h3>
<p>Verantwortlich im Sinne der Datenschutz-Grundverordnung ist der im Impressum genannte Entwickler.</p>
<h3>2. Kurz gesagt</h3>
<p>${appName} erhebt keine personenbezogenen Daten, enthält keine Werbung, keine Analyse- oder Tracking-Dienste und sendet nichts an den Entwickler oder an Dritte.</p>
<h3>3. Daten auf Ihrem Gerät</h3>
<p>Zeichnungen, Sicherungen, Einstellungen, Profile und eigene Schriften speichert ${appName} nur auf Ihrem Gerät. Sie können sie jederzeit löschen.</p>
<h3>4. Speichern in Ihrer eigenen Cloud</h3>
<p>Wenn Sie Dateien in einem Cloud-Ordner (z. B. OneDrive) speichern, gelten die Bedingungen dieses Anbieters. ${appName} hat darauf keinen Einfluss und erhält keine Daten davon.</p>
<h3>5. Android: Sicherung der Einstellungen über Google</h3>
<p>Unter Android kann das System die Einstellungen der App in Ihrer Google-Sicherung ablegen, wenn Sie das in den Android-Einstellungen eingeschaltet haben. Das geschieht durch Google, nicht durch ${appName}.</p>
<h3>6. Sync zwischen eigenen Geräten (optional, ab Werk aus)</h3>
<p>Schalten Sie den Sync ein, tauschen Ihre Geräte Zeichnungen direkt im eigenen lokalen Netz aus. Es gibt keinen Server; nichts verlässt Ihr Netz.</p>
<h3>7. Berechtigungen unter Android</h3>
<p>Die App fragt nur nach Berechtigungen, die sie für ihre Funktionen braucht, etwa den Zugriff auf das lokale Netz für den Sync.</p>
<h3>8. Systembestandteile von Google und Microsoft</h3>
<p>${appName} nutzt Bestandteile des Betriebssystems (z. B. die Web-Ansicht). Deren Datenverarbeitung richtet sich nach den Bedingungen des jeweiligen Herstellers.</p>
<h3>9. Wenn Sie mir schreiben (Fehlermeldungen, Feedback)</h3>
<p>Schreiben Sie mir eine E-Mail, verwende ich Ihre Angaben nur, um Ihre Nachricht zu beantworten und den Fehler zu beheben, und lösche sie, wenn sie dafür nicht mehr gebraucht werden.</p>
<h3>10. Ihre Rechte</h3>
<p>Sie haben das Recht auf Auskunft, Berichtigung, Löschung, Einschränkung der Verarbeitung, Datenübertragbarkeit und Widerspruch sowie das Recht, sich bei einer Datenschutz-Aufsichtsbehörde zu beschweren.</p>
<h3>11. Veränderte Fassungen von anderen</h3>
<p>Für veränderte Fassungen, die andere auf Grundlage des Quelltexts verbreiten, ist deren Herausgeber verantwortlich; diese Erklärung gilt nur für die Originalfassung.</p>`;

export const impressumHtml = `
<h3>Entwickler und Kontakt</h3>
<p>${rightsHolder}</p>
<!-- Name, Anschrift und E-Mail-Adresse des Entwicklers vor einer Veröffentlichung hier eintragen. -->
<p>Anschrift und E-Mail-Adresse werden mit jeder veröffentlichten Version auf der Download-Seite genannt.</p>
<h3>Impressum</h3>
<p>Angaben gemäß § 5 DDG. Verantwortlich für den Inhalt: ${rightsHolder}.</p>`;

export const licensesHtml = `
<p>${appName} enthält Open-Source-Software anderer Urheber. Jeder Teil steht unter seiner eigenen Lizenz. Aufgeführt sind jeweils Version, Lizenz, Quelle und der vollständige Lizenztext.</p>`;
