// The alarms: open ones (and, when asked, cleared ones), each acknowledged
// by an operator.

import { api, el, utc } from './api.js';
import { listen } from './fleet_state.js';

export function alarmTable(app, alarms, changed) {
  const ack = async (a, button) => {
    button.disabled = true;
    try {
      await api('alarms/' + a.id + '/acknowledge', { method: 'POST' });
      changed();
    } catch (e) {
      app.note('Acknowledge: ' + e.message);
      button.disabled = false;
    }
  };
  return el('table', { class: 'list alarms' },
    el('thead', {}, el('tr', {}, ['Unit', 'Severity', 'Alarm', 'Raised', 'Cleared', 'Acknowledged', ''].map((t) =>
      el('th', { scope: 'col', text: t })))),
    el('tbody', {}, alarms.map((a) => {
      const button = app.may('operator') && a.acknowledged === null
        ? el('button', { type: 'button', class: 'ack', 'data-alarm': String(a.id), text: 'Acknowledge' }) : null;
      if (button) button.addEventListener('click', () => ack(a, button));
      return el('tr', { class: 'severity-' + a.severity.toLowerCase(), 'data-alarm': String(a.id), 'data-kind': a.kind },
        el('td', {}, el('a', { href: '#/vessel/' + encodeURIComponent(a.unit), text: a.unit })),
        el('td', { text: a.severity }), el('td', { text: a.kind + ': ' + a.text }), el('td', { text: utc(a.raised) }),
        el('td', { text: a.cleared ? utc(a.cleared) : '' }),
        el('td', { text: a.acknowledged ? utc(a.acknowledged) + ' by ' + a.acknowledged_by : '' }),
        el('td', {}, button));
    })));
}

export class AlarmsView {
  constructor(app) {
    this.app = app;
    this.all = false;
  }

  async mount(container) {
    this.box = el('div', { id: 'alarm-list' });
    const toggle = el('input', { type: 'checkbox', id: 'alarms-all' });
    toggle.addEventListener('change', () => {
      this.all = toggle.checked;
      this.load();
    });
    container.append(el('section', { class: 'page', 'aria-labelledby': 'h-alarm-view' },
      el('h2', { id: 'h-alarm-view', text: 'Alarms' }),
      el('label', {}, toggle, ' cleared ones too'), this.box));
    await this.load();
    this.unlisten = listen(() => this.later());
  }

  unmount() {
    if (this.unlisten) this.unlisten();
    clearTimeout(this.timer);
  }

  later() {
    if (this.timer) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.load();
    }, 1000);
  }

  async load() {
    const alarms = await api('alarms' + (this.all ? '?all=1' : ''));
    this.box.replaceChildren(alarms.length ? alarmTable(this.app, alarms, () => this.load()) : el('p', { text: 'No alarms.' }));
  }
}
