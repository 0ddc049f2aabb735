// Operations, for operators: push a configuration to a group (checked
// first; each unit's progress live), fetch the group's logs, export the
// compliance record; the newest batches and their reports.

import { api, el, utc } from './api.js';

function targetFields(groups, id) {
  return [
    el('label', {}, 'Group ', el('select', { name: 'group', id: id + '-group' }, el('option', { value: '', text: '(none)' }),
      groups.map((g) => el('option', { value: g.group, text: (g.group || '(no group)') + ' · ' + g.units.length + ' units' })))),
    el('label', {}, 'and units ', el('input', { name: 'units', id: id + '-units', placeholder: 'name, name, ...' })),
  ];
}

function unitsOf(form) {
  return form.elements.units.value.split(',').map((s) => s.trim()).filter((s) => s);
}

export class OperationsView {
  constructor(app) {
    this.app = app;
    this.batch = null;
    this.progress = new Map();
  }

  async mount(container) {
    if (!this.app.may('operator')) {
      container.append(el('p', { class: 'error', text: 'Operations need the operator role.' }));
      return;
    }
    const groups = await api('groups');
    const push = el('form', { class: 'form', id: 'push-form' },
      el('h3', { text: 'Push a configuration' }),
      el('label', {}, 'Document ', el('input', { type: 'file', name: 'document', id: 'push-document', required: true, accept: '.tarv-config' })),
      ...targetFields(groups, 'push'),
      el('label', {}, el('input', { type: 'checkbox', name: 'whole' }), ' the whole set to every unit'),
      el('label', {}, el('input', { type: 'checkbox', name: 'ignore_findings' }), ' send despite the check\'s findings'),
      el('label', {}, 'At once ', el('input', { type: 'number', name: 'parallel', min: '1', max: '64', value: '4' })),
      el('label', {}, 'Attempts ', el('input', { type: 'number', name: 'attempts', min: '1', max: '100', value: '3' })),
      el('label', {}, 'Seconds between ', el('input', { type: 'number', name: 'retry_delay', min: '0', value: '30' })),
      el('button', { type: 'submit', id: 'push-send', text: 'Check and push' }));
    push.addEventListener('submit', (e) => this.push(e, push));
    const fetchForm = el('form', { class: 'form', id: 'fetch-form' },
      el('h3', { text: 'Fetch logs' }), ...targetFields(groups, 'fetch'), el('button', { type: 'submit', text: 'Fetch' }));
    fetchForm.addEventListener('submit', (e) => this.fetchLogs(e, fetchForm));
    const today = new Date().toISOString().slice(0, 10);
    const monthAgo = new Date(Date.now() - 30 * 86400e3).toISOString().slice(0, 10);
    const exportForm = el('form', { class: 'form', id: 'compliance-form' },
      el('h3', { text: 'Export compliance' }), ...targetFields(groups, 'compliance'),
      el('label', {}, 'From ', el('input', { type: 'date', name: 'from', value: monthAgo, required: true })),
      el('label', {}, 'To ', el('input', { type: 'date', name: 'to', value: today, required: true })),
      el('button', { type: 'submit', text: 'Export' }));
    exportForm.addEventListener('submit', (e) => this.exportCompliance(e, exportForm));
    this.findings = el('div', { id: 'push-findings', role: 'status' });
    this.report = el('section', { id: 'batch-report', 'aria-live': 'polite', 'aria-labelledby': 'h-report' });
    this.exports = el('div', { id: 'compliance-files' });
    this.list = el('div', { id: 'batch-list' });
    container.append(el('div', { class: 'page operations' },
      el('h2', { text: 'Operations' }),
      el('div', { class: 'forms' }, push, fetchForm, exportForm),
      this.findings, this.report, this.exports,
      el('section', { 'aria-labelledby': 'h-batches' }, el('h3', { id: 'h-batches', text: 'Batches' }), this.list)));
    this.unlisten = this.app.onFeed((kind, data) => this.fed(kind, data));
    await this.loadList();
  }

  unmount() {
    if (this.unlisten) this.unlisten();
  }

  fed(kind, data) {
    if (kind === 'job') {
      this.progress.set(data.batch + '/' + data.unit, data);
      if (this.batch && this.batch.id === data.batch) this.showReport(this.batch);
    } else if (kind === 'batch') {
      if (this.batch && this.batch.id === data.id) this.showReport(data);
      this.loadList();
    }
  }

  async push(e, form) {
    e.preventDefault();
    this.findings.replaceChildren();
    const data = new FormData();
    data.append('document', form.elements.document.files[0]);
    data.append('group', form.elements.group.value);
    data.append('units', unitsOf(form).join(','));
    for (const name of ['whole', 'ignore_findings']) data.append(name, form.elements[name].checked ? '1' : '0');
    for (const name of ['parallel', 'attempts', 'retry_delay']) data.append(name, form.elements[name].value);
    try {
      const created = await api('push', { method: 'POST', form: data });
      this.findings.append(el('p', { text: 'Push ' + created.batch + ': ' + created.files + ' files to ' + created.units + ' units.' }));
      await this.follow(created.batch);
    } catch (failure) {
      if (failure.status === 422 && failure.value) {
        this.findings.append(el('p', { class: 'error', text: 'The check found ' + failure.value.findings.length + ' things; nothing sent.' }),
          el('ul', {}, failure.value.findings.map((f) => el('li', { text: f.check + ': ' + f.where + ': ' + f.text }))));
      } else {
        this.findings.append(el('p', { class: 'error', text: failure.message }));
      }
    }
  }

  async fetchLogs(e, form) {
    e.preventDefault();
    try {
      const created = await api('fetch', { method: 'POST', body: { group: form.elements.group.value, units: unitsOf(form) } });
      await this.follow(created.batch);
    } catch (failure) {
      this.app.note('Fetch: ' + failure.message);
    }
  }

  async exportCompliance(e, form) {
    e.preventDefault();
    try {
      const r = await api('compliance', { method: 'POST', body: { group: form.elements.group.value, units: unitsOf(form),
        from: form.elements.from.value, to: form.elements.to.value } });
      this.exports.replaceChildren(el('h3', { text: 'Compliance export' }), el('table', { class: 'list' },
        el('thead', {}, el('tr', {}, ['Unit', 'Vessel', 'Positions', 'Inhibited', 'Gaps', 'Files'].map((t) => el('th', { scope: 'col', text: t })))),
        el('tbody', {}, r.files.map((f) => el('tr', {}, el('td', { text: f.unit }), el('td', { text: f.vessel }),
          el('td', { text: String(f.positions) }), el('td', { text: String(f.inhibited) }), el('td', { text: String(f.gaps) }),
          el('td', {}, el('a', { href: f.csv, download: true, text: 'CSV' }), ' ', el('a', { href: f.kml, download: true, text: 'KML' })))))));
    } catch (failure) {
      this.app.note('Compliance: ' + failure.message);
    }
  }

  async follow(id) {
    this.showReport(await api('batches/' + id));
    await this.loadList();
  }

  showReport(r) {
    this.batch = r;
    const c = r.counts;
    const rows = r.units.map((j) => {
      const p = this.progress.get(r.id + '/' + j.unit);
      // The feed's word on a job that runs here is newer than the store's.
      const state = p && j.state !== 'done' && j.state !== 'failed' ? p.state : j.state;
      const fraction = state === 'done' ? 1 : p && p.total ? p.done / p.total : 0;
      const bar = el('progress', { max: '1', value: String(fraction), 'aria-label': j.unit + ' progress' });
      const logs = r.kind === 'fetch' && j.state === 'done'
        ? [el('a', { href: 'api/batches/' + r.id + '/logs/' + encodeURIComponent(j.unit) + '/events.csv', text: 'events' }), ' ',
          el('a', { href: 'api/batches/' + r.id + '/logs/' + encodeURIComponent(j.unit) + '/track.csv', text: 'track' })]
        : [];
      return el('tr', { class: 'job job-' + state, 'data-unit': j.unit, 'data-state': state },
        el('td', { text: j.unit }), el('td', { class: 'job-state', text: state }), el('td', {}, bar),
        el('td', { text: (j.sent.length ? j.sent.length + ' items, ' + j.bytes + ' bytes; ' : '') + (p && p.state === state && p.reason ? p.reason : j.reason) }),
        el('td', {}, logs));
    });
    this.report.replaceChildren(
      el('h3', { id: 'h-report', text: r.kind + ' ' + r.id + (r.finished ? ' (finished ' + utc(r.finished) + ')' : ' (running)') }),
      el('p', { id: 'batch-counts', text: c.done + ' done, ' + c.failed + ' failed, ' + c.queued + ' queued (' + r.waiting + ' waiting for their unit), ' + c.sending + ' sending' }),
      el('table', { class: 'list', id: 'batch-jobs' },
        el('thead', {}, el('tr', {}, ['Unit', 'State', 'Progress', 'How', ''].map((t) => el('th', { scope: 'col', text: t })))),
        el('tbody', {}, rows)));
  }

  async loadList() {
    const list = await api('batches');
    this.list.replaceChildren(el('table', { class: 'list' },
      el('thead', {}, el('tr', {}, ['Batch', 'Kind', 'Group', 'Made', 'Done', ''].map((t) => el('th', { scope: 'col', text: t })))),
      el('tbody', {}, list.map((b) => {
        const open = el('button', { type: 'button', text: 'Report' });
        open.addEventListener('click', () => this.follow(b.id));
        return el('tr', {}, el('td', { text: String(b.id) }), el('td', { text: b.kind }), el('td', { text: b.group || '-' }),
          el('td', { text: utc(b.created) }), el('td', { text: b.counts.done + ' of ' + Object.values(b.counts).reduce((x, y) => x + y, 0) + (b.finished ? '' : ' (running)') }),
          el('td', {}, open));
      }))));
  }
}
