// The fleet view: every vessel on the map, coloured by state, and the table
// beside it (sortable, filtered by group, state and beam), both live.

/* global L */

import { ago, el } from './api.js';
import { conditions, fleet, listen } from './fleet_state.js';
import { VesselLayer, boundsLayer, makeMap } from './map_layers.js';

const columnsShown = [
  { key: 'vessel', title: 'Vessel', text: (u) => u.vessel || u.name },
  { key: 'name', title: 'Unit', text: (u) => u.name },
  { key: 'group', title: 'Group', text: (u) => u.group },
  { key: 'area_text', title: 'Beam', text: (u) => u.area_text || '-' },
  { key: 'condition', title: 'State', text: (u) => u.condition },
  { key: 'polled', title: 'Last poll', text: (u) => ago(u.polled, fleet.now) },
  { key: 'alarms', title: 'Alarms', text: (u) => (u.alarms ? u.alarms + (u.worst ? ' (' + u.worst + ')' : '') : '') },
];
const rowHeight = 30;

// Names as people sort them: "sim-2" before "sim-10".
const collator = new Intl.Collator(undefined, { numeric: true });

function compare(key, direction) {
  return (a, b) => {
    let x = a[key];
    let y = b[key];
    if (key === 'condition') {
      x = conditions.indexOf(x);
      y = conditions.indexOf(y);
    }
    if (x === null || x === undefined) x = typeof y === 'number' ? -Infinity : '';
    if (y === null || y === undefined) y = typeof x === 'number' ? -Infinity : '';
    const order = typeof x === 'number' && typeof y === 'number' ? x - y : collator.compare(String(x), String(y));
    return direction * (order || collator.compare(a.name, b.name));
  };
}

export class FleetView {
  constructor(app) {
    this.app = app;
    this.sort = { key: 'vessel', direction: 1 };
    this.filter = { group: '', condition: app.stateFilter || '', beam: '', text: '' };
    this.shown = [];
    this.active = -1;
    this.selected = null;
    this.bounds = null;
  }

  async mount(container) {
    const mapBox = el('div', { id: 'fleet-map', class: 'map', role: 'region', 'aria-label': 'Map of the fleet' });
    this.groupSelect = el('select', { id: 'filter-group', onchange: () => this.setFilter('group', this.groupSelect.value) });
    this.stateSelect = el('select', { id: 'filter-state', onchange: () => this.setFilter('condition', this.stateSelect.value) },
      el('option', { value: '', text: 'every state' }), conditions.map((c) => el('option', { value: c, text: c })));
    this.stateSelect.value = this.filter.condition;
    this.beamSelect = el('select', { id: 'filter-beam', onchange: () => this.setFilter('beam', this.beamSelect.value) });
    this.search = el('input', { id: 'filter-text', type: 'search', placeholder: 'vessel or unit',
      oninput: () => this.setFilter('text', this.search.value.trim().toLowerCase()) });
    const filters = el('div', { class: 'filters', role: 'search' },
      el('label', {}, 'Group ', this.groupSelect), el('label', {}, 'State ', this.stateSelect),
      el('label', {}, 'Beam ', this.beamSelect), el('label', {}, 'Find ', this.search));
    this.header = el('div', { class: 'grid-row grid-head', role: 'row' },
      columnsShown.map((c) => el('div', { role: 'columnheader', class: 'cell cell-' + c.key, 'aria-sort': 'none' },
        el('button', { type: 'button', 'data-key': c.key, onclick: () => this.sortBy(c.key) }, c.title))));
    this.rowsBox = el('div', { class: 'grid-rows' });
    this.spacer = el('div', { class: 'grid-spacer' }, this.rowsBox);
    this.body = el('div', { id: 'fleet-table-body', class: 'grid-body', role: 'rowgroup', tabindex: '0',
      'aria-label': 'Vessels: arrow keys move, Enter opens the vessel',
      onscroll: () => this.renderRows(), onkeydown: (e) => this.key(e) }, this.spacer);
    this.summary = el('p', { class: 'shown', 'aria-live': 'polite' });
    this.grid = el('div', { id: 'fleet-table', class: 'grid', role: 'grid', 'aria-label': 'Vessels', 'aria-rowcount': '0' },
      this.header, this.body);
    container.append(el('div', { class: 'fleet' }, mapBox, el('section', { class: 'side', 'aria-label': 'Vessels' },
      filters, this.summary, this.grid)));

    this.map = await makeMap(mapBox);
    if (this.gone) {
      this.map.remove();
      return;
    }
    this.vessels = new VesselLayer({ onSelect: (name) => this.choose(name, true) }).addTo(this.map);
    window.tarvFleetMap = { map: this.map, vessels: this.vessels };
    this.unlisten = listen((change) => this.changed(change));
    this.refresh(true);
    this.fitFleet();
    // The first paint of the fleet, for whoever measures the page: after
    // the frame that drew it.
    requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('tarv-fleet-painted')));
  }

  unmount() {
    this.gone = true;
    if (this.unlisten) this.unlisten();
    if (this.map) this.map.remove();
    delete window.tarvFleetMap;
  }

  fitFleet() {
    const placed = [...fleet.units.values()].filter((u) => u.latitude !== null);
    if (placed.length === 0) return;
    const bounds = L.latLngBounds(placed.map((u) => [u.latitude, u.longitude]));
    this.map.fitBounds(bounds.pad(0.3), { maxZoom: 7 });
  }

  changed(change) {
    if (this.pending) return;
    // Many changes in a moment make one redraw.
    this.pending = requestAnimationFrame(() => {
      this.pending = null;
      this.refresh(change.kind === 'all');
    });
  }

  refresh(options) {
    if (options) this.fillOptions();
    const all = [...fleet.units.values()];
    this.vessels.setVessels(all);
    const f = this.filter;
    this.shown = all.filter((u) => (!f.group || u.group === f.group) && (!f.condition || u.condition === f.condition) &&
      (!f.beam || String(u.area) === f.beam) &&
      (!f.text || u.name.toLowerCase().includes(f.text) || (u.vessel || '').toLowerCase().includes(f.text)));
    this.shown.sort(compare(this.sort.key, this.sort.direction));
    if (this.selected) this.active = this.shown.findIndex((u) => u.name === this.selected);
    this.summary.textContent = this.shown.length + ' of ' + all.length + ' vessels';
    this.grid.setAttribute('aria-rowcount', String(this.shown.length + 1));
    this.spacer.style.height = this.shown.length * rowHeight + 'px';
    for (const c of this.header.children) {
      const key = c.firstChild.dataset.key;
      c.setAttribute('aria-sort', key === this.sort.key ? (this.sort.direction > 0 ? 'ascending' : 'descending') : 'none');
    }
    this.renderRows();
    if (this.selected) {
      const u = fleet.units.get(this.selected);
      if (u && (u.area !== this.boundsArea || u.bound !== this.boundsBound)) this.showBounds(u);
    }
  }

  fillOptions() {
    const keep = (select, values, label) => {
      const was = select.value;
      select.replaceChildren(el('option', { value: '', text: label }), values.map(([v, t]) => el('option', { value: v, text: t })));
      select.value = values.some(([v]) => v === was) ? was : '';
    };
    const groups = [...new Set([...fleet.units.values()].map((u) => u.group))].sort();
    keep(this.groupSelect, groups.map((g) => [g, g || '(none)']), 'every group');
    const beams = new Map();
    for (const u of fleet.units.values()) if (u.area) beams.set(String(u.area), u.area_text.replace(/^\d+\(\d+\)\s*/, u.area + ' '));
    keep(this.beamSelect, [...beams.entries()].sort((a, b) => a[0] - b[0]), 'every beam');
  }

  setFilter(key, value) {
    this.filter[key] = value;
    this.refresh(false);
  }

  sortBy(key) {
    this.sort = { key, direction: this.sort.key === key ? -this.sort.direction : 1 };
    this.refresh(false);
  }

  // Only the rows in sight are made: ten thousand would take seconds.
  renderRows() {
    const first = Math.max(0, Math.floor(this.body.scrollTop / rowHeight) - 5);
    const count = Math.ceil(this.body.clientHeight / rowHeight) + 10;
    const rows = [];
    for (let i = first; i < Math.min(this.shown.length, first + count); i++) {
      const u = this.shown[i];
      const row = el('div', {
        id: 'row-' + u.name, role: 'row', class: 'grid-row state-' + u.condition + (i === this.active ? ' active' : ''),
        'aria-rowindex': String(i + 2), 'aria-selected': u.name === this.selected ? 'true' : 'false',
        dataset: { unit: u.name, condition: u.condition },
        onclick: () => { this.active = i; this.choose(u.name, false); this.body.focus(); },
        ondblclick: () => this.open(u.name),
      }, columnsShown.map((c) => el('div', { role: 'gridcell', class: 'cell cell-' + c.key + (c.key === 'condition' ? ' badge' : ''),
        text: c.text(u) })));
      row.style.top = i * rowHeight + 'px';
      rows.push(row);
    }
    this.rowsBox.replaceChildren(...rows);
    if (this.active >= 0 && this.active < this.shown.length) {
      this.body.setAttribute('aria-activedescendant', 'row-' + this.shown[this.active].name);
    } else {
      this.body.removeAttribute('aria-activedescendant');
    }
  }

  key(e) {
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (e.key in moves || e.key === 'Home' || e.key === 'End') {
      e.preventDefault();
      if (this.shown.length === 0) return;
      let next = this.active < 0 ? 0 : this.active + (moves[e.key] || 0);
      if (e.key === 'Home') next = 0;
      if (e.key === 'End') next = this.shown.length - 1;
      this.active = Math.max(0, Math.min(this.shown.length - 1, next));
      const top = this.active * rowHeight;
      if (top < this.body.scrollTop) this.body.scrollTop = top;
      if (top + rowHeight > this.body.scrollTop + this.body.clientHeight) this.body.scrollTop = top + rowHeight - this.body.clientHeight;
      this.choose(this.shown[this.active].name, false);
    } else if (e.key === 'Enter' && this.active >= 0) {
      e.preventDefault();
      this.open(this.shown[this.active].name);
    }
  }

  choose(name, fromMap) {
    this.selected = name;
    this.vessels.select(name);
    const u = fleet.units.get(name);
    if (fromMap) {
      this.active = this.shown.findIndex((x) => x.name === name);
      if (this.active >= 0) this.body.scrollTop = Math.max(0, this.active * rowHeight - this.body.clientHeight / 2);
    }
    this.renderRows();
    if (u) this.showBounds(u);
  }

  async showBounds(u) {
    this.boundsArea = u.area;
    this.boundsBound = u.bound;
    if (this.bounds) this.bounds.remove();
    this.bounds = null;
    try {
      const b = await boundsLayer(u.area, u.name, u.bound);
      if (this.boundsArea !== u.area || this.selected !== u.name) return;
      this.bounds = b.layer.addTo(this.map);
    } catch (e) {
      this.app.note('The beam\'s bounds: ' + e.message);
    }
  }

  open(name) {
    location.hash = '#/vessel/' + encodeURIComponent(name);
  }
}
