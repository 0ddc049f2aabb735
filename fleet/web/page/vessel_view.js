// One vessel: its state, alarms, events, the decision trace (why this beam:
// the candidates and why each was passed over), the last day's track on
// the map with handoffs and mute stretches marked, and the look-ahead when
// the unit gives one.

/* global L */

import { api, ago, el, utc } from './api.js';
import { listen } from './fleet_state.js';
import { beamColour, boundsLayer, inhibitRed, makeMap, stateColours, trackLayer } from './map_layers.js';
import { alarmTable } from './alarms_view.js';

function definitions(pairs) {
  return el('dl', { class: 'facts' }, pairs.map(([k, v]) => [el('dt', { text: k }), el('dd', { text: v })]));
}

// The beam in use at a time, from the decisions that moved the unit.
function beamTimeline(decisions, current) {
  const moves = decisions.filter((d) => (d.kind === 'handoff' || d.kind === 'bound-transition') && d.outcome === 'done')
    .sort((a, b) => a.time - b.time);
  return (time) => {
    let area = moves.length > 0 ? moves[0].from.area : current;
    for (const m of moves) {
      if (m.time <= time) area = m.to.area;
      else break;
    }
    return area;
  };
}

export class VesselView {
  constructor(app, name) {
    this.app = app;
    this.name = name;
  }

  async mount(container) {
    this.container = container;
    const d = await api('units/' + encodeURIComponent(this.name));
    this.mapBox = el('div', { id: 'vessel-map', class: 'map', role: 'region', 'aria-label': 'The last day\'s track' });
    this.details = el('div', { class: 'vessel-details' });
    container.append(el('div', { class: 'vessel' },
      el('div', { class: 'vessel-head' },
        el('a', { href: '#/fleet', class: 'back', text: '← Fleet' }),
        el('h2', { id: 'vessel-title', text: (d.vessel || d.name) + ' (' + d.name + ')' })),
      el('div', { class: 'vessel-body' }, this.mapBox, this.details)));
    this.map = await makeMap(this.mapBox);
    if (this.gone) {
      this.map.remove();
      return;
    }
    await this.show(d);
    this.fit(d);
    this.askAhead();
    this.unlisten = listen((change) => {
      if ((change.changed || []).includes(this.name)) this.later();
    });
  }

  unmount() {
    this.gone = true;
    if (this.unlisten) this.unlisten();
    clearTimeout(this.timer);
    clearTimeout(this.aheadTimer);
    if (this.map) this.map.remove();
    delete window.tarvVesselMap;
  }

  // The unit's look-ahead, asked of the unit itself every 30 s while the
  // view is open; a unit without the command shows no such section.
  async askAhead() {
    try {
      const a = await api('units/' + encodeURIComponent(this.name) + '/ahead');
      if (this.gone) return;
      this.ahead = a.present ? a : null;
      this.placeAhead();
    } catch (e) {
      // Asked again later.
    }
    if (!this.gone) this.aheadTimer = setTimeout(() => this.askAhead(), 30000);
  }

  placeAhead() {
    const old = this.details.querySelector('#look-ahead');
    if (old) old.remove();
    if (!this.ahead) return;
    const section = this.lookahead(this.ahead.lines);
    const trace = this.details.querySelector('#decision-trace');
    if (trace) this.details.insertBefore(section, trace);
    else this.details.append(section);
  }

  // A changing vessel is read again at most every two seconds.
  later() {
    if (this.timer) return;
    this.timer = setTimeout(async () => {
      this.timer = null;
      try {
        this.show(await api('units/' + encodeURIComponent(this.name)));
      } catch (e) {
        this.app.note(e.message);
      }
    }, 1000);
  }

  fit(d) {
    const points = d.track.filter((t) => t.position_valid).map((t) => [t.latitude, t.longitude]);
    if (d.state) points.push([d.state.latitude, d.state.longitude]);
    if (points.length > 0) this.map.fitBounds(L.latLngBounds(points).pad(0.5), { maxZoom: 9 });
  }

  async show(d) {
    const s = d.state;
    const areaAt = beamTimeline(d.decisions, s ? s.area : 0);
    const handoffs = d.decisions.filter((x) => x.kind === 'handoff' && x.outcome === 'done');
    if (this.track) this.track.remove();
    this.track = trackLayer(d.track, handoffs, areaAt).addTo(this.map);
    window.tarvVesselMap = { map: this.map, track: this.track.drawn };
    if (this.here) this.here.remove();
    if (s) {
      this.here = L.circleMarker([s.latitude, s.longitude], {
        radius: 8, color: '#111111', weight: 2, fillColor: stateColours[d.condition], fillOpacity: 1,
      }).bindTooltip((d.vessel || d.name) + ': ' + (s.area_text || 'no beam')).addTo(this.map);
      if (s.area !== this.boundsArea) {
        this.boundsArea = s.area;
        if (this.bounds) this.bounds.remove();
        const b = await boundsLayer(s.area, d.name, s.bound);
        this.bounds = b.layer.addTo(this.map);
        this.boundsKnown = b.known;
      }
    }
    const parts = [];
    parts.push(el('section', { 'aria-labelledby': 'h-status' }, el('h3', { id: 'h-status', text: 'Status' }),
      el('p', { class: 'badge state-' + d.condition, id: 'vessel-condition', text: d.condition }),
      s ? definitions([
        ['Beam', s.area_text || 'none'],
        ['Transmission', s.transmit ? 'allowed' : 'inhibited: ' + (s.reason || '?')],
        ['Position', s.latitude.toFixed(4) + ', ' + s.longitude.toFixed(4)],
        ['Heading', s.heading.toFixed(1) + '°'],
        ['Last poll', utc(s.polled) + ' (' + ago(s.polled, Date.now() / 1000) + ')'],
        ['Automatic handoff', s.automatic ? 'on' : 'off'],
        ['Started', utc(s.started)],
        ['Configuration', s.configuration],
        ['Last handoff', s.handoff.outcome ? s.handoff.outcome + ' ' + utc(s.handoff.time) + (s.handoff.text ? ': ' + s.handoff.text : '') : '-'],
        ['Address', d.address + ' (' + d.link + ')'],
        ['Group', d.group || '-'],
      ]) : el('p', { text: 'Not polled yet.' }),
      this.boundsKnown === false && s && s.area ? el('p', { class: 'hint', text: 'The fleet has not pushed this beam\'s bounds: none drawn.' }) : null));
    parts.push(this.legend(d, areaAt));
    parts.push(el('section', { 'aria-labelledby': 'h-alarms' }, el('h3', { id: 'h-alarms', text: 'Open alarms' }),
      d.alarms.length ? alarmTable(this.app, d.alarms.map((a) => ({ ...a, unit: d.name })), () => this.later()) : el('p', { text: 'None.' })));
    if (this.ahead) parts.push(this.lookahead(this.ahead.lines));
    parts.push(this.trace(d.decisions));
    parts.push(el('section', { 'aria-labelledby': 'h-events' }, el('h3', { id: 'h-events', text: 'Events' }),
      el('table', { class: 'list', id: 'vessel-events' },
        el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Time' }), el('th', { scope: 'col', text: 'Severity' }),
          el('th', { scope: 'col', text: 'Category' }), el('th', { scope: 'col', text: 'Event' }))),
        el('tbody', {}, d.events.map((e) => el('tr', { class: 'severity-' + e.severity.toLowerCase() },
          el('td', { text: utc(e.time) }), el('td', { text: e.severity }), el('td', { text: e.category }), el('td', { text: e.text })))))));
    this.details.replaceChildren(...parts);
  }

  legend(d, areaAt) {
    const beams = [...new Set(d.track.filter((t) => t.position_valid).map((t) => areaAt(t.time)))];
    const swatch = (colour, kind) => el('span', { class: 'swatch ' + kind, 'aria-hidden': 'true', style: null, dataset: { colour } });
    const items = beams.map((a) => el('li', {}, swatch(beamColour(a), 'line'), 'beam ' + (a || 'none')));
    items.push(el('li', {}, swatch(inhibitRed, 'band'), 'transmit inhibited'));
    items.push(el('li', {}, swatch('#ffffff', 'ring'), 'handoff'));
    const list = el('ul', { class: 'legend', id: 'track-legend' }, items);
    // Colours set here, not in the markup: the page allows no inline styles.
    for (const s of list.querySelectorAll('.swatch')) s.style.setProperty('--swatch', s.dataset.colour);
    return el('section', { 'aria-labelledby': 'h-track' }, el('h3', { id: 'h-track', text: 'The last day' }),
      el('p', { text: d.track.length + ' positions' }), list);
  }

  trace(decisions) {
    const section = el('section', { 'aria-labelledby': 'h-trace', id: 'decision-trace' },
      el('h3', { id: 'h-trace', text: 'Why this beam: the decisions' }));
    if (decisions.length === 0) {
      section.append(el('p', { text: 'No decisions read yet.' }));
      return section;
    }
    for (const d of decisions.slice(0, 8)) {
      const head = d.utc + ': ' + d.kind + ' ' + d.from.area + '(' + d.from.bound + ') → ' + d.to.area + '(' + d.to.bound + '), ' +
        d.outcome + (d.outcome_text ? ' (' + d.outcome_text + ')' : '');
      section.append(el('details', { class: 'decision' },
        el('summary', { text: head }),
        el('p', { text: 'Rule: ' + d.rule_text + (d.detail ? ' ' + d.detail : '') }),
        d.candidates.length ? el('table', { class: 'list' },
          el('thead', {}, el('tr', {}, el('th', { scope: 'col', text: 'Candidate' }), el('th', { scope: 'col', text: 'Usable' }),
            el('th', { scope: 'col', text: 'Why' }))),
          el('tbody', {}, d.candidates.map((c) => el('tr', { class: c.chosen ? 'chosen' : '' },
            el('td', { text: c.area + '(' + c.bound + ')' }), el('td', { text: c.usable ? 'yes' : 'no' }),
            el('td', { text: c.chosen ? 'chosen' : c.note })))))
          : null,
        d.candidates_left_out ? el('p', { text: d.candidates_left_out + ' more candidates not kept' }) : null));
    }
    section.querySelector('details').open = true;
    return section;
  }

  // The unit's own lines: the course, the satellite, then what it expects.
  lookahead(lines) {
    return el('section', { 'aria-labelledby': 'h-ahead', id: 'look-ahead' }, el('h3', { id: 'h-ahead', text: 'Look-ahead' }),
      el('ul', {}, lines.map((line) => el('li', { text: line }))));
  }
}
