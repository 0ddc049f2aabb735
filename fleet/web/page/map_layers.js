// The map's layers: the land of the coastline (filled, from the server: no
// tiles from anywhere), the vessels drawn on one canvas (ten thousand at
// once), the service bounds of a beam and the track of a vessel, coloured
// as tarv-replay colours them.

/* global L */

import { api } from './api.js';

// The state colours: green transmitting, amber inhibited or blocked, red
// alarm, grey silent; white for a unit not yet polled.
export const stateColours = {
  transmitting: '#2ca02c',
  inhibited: '#ffb000',
  alarm: '#d62728',
  silent: '#8c8c8c',
  unknown: '#ffffff',
};

const drawOrder = { transmitting: 0, unknown: 1, inhibited: 2, silent: 3, alarm: 4 };

// A beam's colour by its area's number, tarv-replay's palette.
const palette = ['#1f77b4', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#17becf', '#bcbd22'];
export function beamColour(area) {
  if (!area) return '#808080';
  return palette[(area - 1) % palette.length];
}
export const inhibitRed = '#d62728';

let landRings = null;
let landLoading = null;

// The land, asked for as soon as the page knows its session, beside the
// fleet's rows: the two largest answers come at once.
export function preloadLand() {
  if (!landLoading) {
    landLoading = api('land').then((flat) => {
      landRings = flat.map((r) => {
        const ring = new Array(r.length / 2);
        for (let i = 0; i < r.length; i += 2) ring[i / 2] = [r[i + 1], r[i]];
        return ring;
      });
      return landRings;
    });
    landLoading.catch(() => { landLoading = null; });
  }
  return landLoading;
}

// A map over the land, the whole world in view unless told.
export async function makeMap(element, options = {}) {
  const map = L.map(element, {
    preferCanvas: true,
    worldCopyJump: false,
    minZoom: 1,
    maxZoom: 12,
    zoomSnap: 0.5,
    maxBounds: [[-90, -200], [90, 200]],
    attributionControl: false,
    keyboard: true,
    ...options,
  });
  map.setView([20, 0], 2);
  L.control.scale({ imperial: false }).addTo(map);
  await preloadLand();
  // One path over every ring, filled even-odd: lakes are holes in the land.
  L.polygon(landRings, {
    renderer: L.canvas({ padding: 0.2 }),
    stroke: true,
    color: '#e6dfc8',
    weight: 0.6,
    fillColor: '#e6dfc8',
    fillOpacity: 1,
    interactive: false,
    smoothFactor: 1.5,
  }).addTo(map);
  performance.mark('tarv-land-drawn');
  return map;
}

// The vessels: each an arrow along its heading in its state's colour, on
// one canvas. Hover tells the vessel and its beam; a click selects it.
export const VesselLayer = L.Layer.extend({
  initialize(options) {
    L.setOptions(this, options);
    this._vessels = [];
    this._selected = null;
    this._grid = new Map();
  },

  onAdd(map) {
    this._canvas = L.DomUtil.create('canvas', 'vessel-canvas');
    this._canvas.setAttribute('aria-hidden', 'true');
    map.getPane('overlayPane').appendChild(this._canvas);
    this._tip = L.DomUtil.create('div', 'vessel-tip', map.getContainer());
    this._tip.hidden = true;
    map.on('moveend zoomend resize viewreset', this._reset, this);
    map.on('zoomstart', this._hide, this);
    map.on('mousemove', this._hover, this);
    map.on('mouseout', this._leave, this);
    map.on('click', this._click, this);
    this._reset();
  },

  onRemove(map) {
    map.off('moveend zoomend resize viewreset', this._reset, this);
    map.off('zoomstart', this._hide, this);
    map.off('mousemove', this._hover, this);
    map.off('mouseout', this._leave, this);
    map.off('click', this._click, this);
    this._canvas.remove();
    this._tip.remove();
  },

  // vessels: [{name, vessel, latitude, longitude, heading, condition, area_text}]
  setVessels(vessels) {
    this._vessels = vessels;
    this._draw();
  },

  select(name) {
    this._selected = name;
    this._draw();
  },

  // Where a vessel is on the screen (the tests read its pixel there).
  screenPoint(name) {
    const v = this._vessels.find((x) => x.name === name);
    if (!v || v.latitude === null) return null;
    const p = this._map.latLngToContainerPoint([v.latitude, v.longitude]);
    const box = this._map.getContainer().getBoundingClientRect();
    return { x: box.left + p.x, y: box.top + p.y, inside: p.x >= 0 && p.y >= 0 && p.x < box.width && p.y < box.height };
  },

  drawnCount() {
    return this._drawn || 0;
  },

  _hide() {
    this._canvas.style.visibility = 'hidden';
  },

  _reset() {
    const map = this._map;
    const size = map.getSize();
    const ratio = window.devicePixelRatio || 1;
    L.DomUtil.setPosition(this._canvas, map.containerPointToLayerPoint([0, 0]));
    this._canvas.width = size.x * ratio;
    this._canvas.height = size.y * ratio;
    this._canvas.style.width = size.x + 'px';
    this._canvas.style.height = size.y + 'px';
    this._canvas.style.visibility = 'visible';
    this._draw();
  },

  _draw() {
    if (!this._map) return;
    const ctx = this._canvas.getContext('2d');
    const ratio = window.devicePixelRatio || 1;
    const size = this._map.getSize();
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, size.x, size.y);
    this._grid = new Map();
    let drawn = 0;
    const selected = [];
    const r = 7;
    // Trouble on top: a vessel in alarm is never hidden under green ones.
    const order = [...this._vessels].sort((a, b) => (drawOrder[a.condition] || 0) - (drawOrder[b.condition] || 0));
    for (const v of order) {
      if (v.latitude === null || v.longitude === null) continue;
      const p = this._map.latLngToContainerPoint([v.latitude, v.longitude]);
      if (p.x < -r || p.y < -r || p.x > size.x + r || p.y > size.y + r) continue;
      drawn++;
      const key = Math.floor(p.x / 16) + ',' + Math.floor(p.y / 16);
      if (!this._grid.has(key)) this._grid.set(key, []);
      this._grid.get(key).push({ v, x: p.x, y: p.y });
      if (v.name === this._selected) selected.push(p);
      const a = ((v.heading || 0) * Math.PI) / 180;
      const s = Math.sin(a);
      const c = Math.cos(a);
      // The arrow's tip ahead along the heading, its tail split behind.
      ctx.beginPath();
      ctx.moveTo(p.x + s * r, p.y - c * r);
      ctx.lineTo(p.x - s * r * 0.7 + c * r * 0.6, p.y + c * r * 0.7 + s * r * 0.6);
      ctx.lineTo(p.x - s * r * 0.3, p.y + c * r * 0.3);
      ctx.lineTo(p.x - s * r * 0.7 - c * r * 0.6, p.y + c * r * 0.7 - s * r * 0.6);
      ctx.closePath();
      ctx.fillStyle = stateColours[v.condition] || stateColours.unknown;
      ctx.fill();
      ctx.lineWidth = 1;
      ctx.strokeStyle = '#1a1a1a';
      ctx.stroke();
    }
    for (const p of selected) {
      ctx.beginPath();
      ctx.arc(p.x, p.y, r + 5, 0, 2 * Math.PI);
      ctx.lineWidth = 3;
      ctx.strokeStyle = '#000000';
      ctx.stroke();
      ctx.lineWidth = 1.5;
      ctx.strokeStyle = '#ffffff';
      ctx.stroke();
    }
    this._drawn = drawn;
  },

  _nearest(point) {
    let best = null;
    let bestDistance = 10 * 10;
    const gx = Math.floor(point.x / 16);
    const gy = Math.floor(point.y / 16);
    for (let dx = -1; dx <= 1; dx++) {
      for (let dy = -1; dy <= 1; dy++) {
        for (const h of this._grid.get(gx + dx + ',' + (gy + dy)) || []) {
          const d = (h.x - point.x) ** 2 + (h.y - point.y) ** 2;
          if (d <= bestDistance) {
            best = h;
            bestDistance = d;
          }
        }
      }
    }
    return best;
  },

  _hover(e) {
    const hit = this._nearest(e.containerPoint);
    if (!hit) {
      this._leave();
      return;
    }
    const v = hit.v;
    this._tip.textContent = '';
    const title = document.createElement('strong');
    title.textContent = v.vessel || v.name;
    this._tip.append(title, document.createElement('br'), 'Beam: ' + (v.area_text || 'none'), document.createElement('br'),
      v.name + ' · ' + v.condition);
    this._tip.style.left = hit.x + 14 + 'px';
    this._tip.style.top = hit.y + 14 + 'px';
    this._tip.hidden = false;
    this._map.getContainer().style.cursor = 'pointer';
  },

  _leave() {
    this._tip.hidden = true;
    this._map.getContainer().style.cursor = '';
  },

  _click(e) {
    const hit = this._nearest(e.containerPoint);
    if (hit && this.options.onSelect) this.options.onSelect(hit.v.name);
  },
});

// The service bounds of an area as the fleet knows them, dashed in the
// beam's colour, the bound in use drawn solid.
export async function boundsLayer(area, unit, bound) {
  const group = L.layerGroup();
  if (!area) return { layer: group, known: false };
  const beams = await api('beams/' + area + (unit ? '?unit=' + encodeURIComponent(unit) : ''));
  for (const b of beams.bounds) {
    const inUse = b.id === bound;
    L.polygon(b.points.map(([lon, lat]) => [lat, lon]), {
      color: beamColour(area),
      weight: inUse ? 3 : 2,
      dashArray: inUse ? null : '6 5',
      fillColor: beamColour(area),
      fillOpacity: inUse ? 0.12 : 0.05,
      interactive: false,
      className: 'beam-bound',
    }).addTo(group);
  }
  return { layer: group, known: beams.bounds.length > 0, source: beams.source };
}

// A vessel's track as tarv-replay draws it: coloured by the beam in use,
// a red band under the stretches with transmission inhibited, white rings
// at the handoffs. areaAt(time) tells the beam at a time.
export function trackLayer(track, handoffs, areaAt) {
  const group = L.layerGroup();
  // What was drawn, for whoever checks the map.
  group.drawn = { segments: 0, inhibited: 0, handoffs: handoffs.length };
  const points = track.filter((t) => t.position_valid);
  // The stretches first, under the line.
  let stretch = [];
  const flush = () => {
    if (stretch.length === 1) {
      L.circleMarker(stretch[0], { radius: 5.5, stroke: false, fillColor: inhibitRed, fillOpacity: 0.55, color: inhibitRed,
        interactive: false }).addTo(group);
      group.drawn.inhibited += 1;
    } else if (stretch.length > 1) {
      L.polyline(stretch, { color: inhibitRed, weight: 11, opacity: 0.55, lineCap: 'round', interactive: false,
        className: 'track-inhibited' }).addTo(group);
      group.drawn.inhibited += 1;
    }
    stretch = [];
  };
  for (const t of points) {
    if (!t.transmit) stretch.push([t.latitude, t.longitude]);
    else flush();
  }
  flush();
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    L.polyline([[a.latitude, a.longitude], [b.latitude, b.longitude]], {
      color: beamColour(areaAt(a.time)), weight: 3.5, lineCap: 'round', interactive: false, className: 'track-line',
    }).addTo(group);
    group.drawn.segments += 1;
  }
  for (const h of handoffs) {
    L.circleMarker([h.latitude, h.longitude], {
      radius: 5, color: '#000000', weight: 1.5, fillColor: '#ffffff', fillOpacity: 1, className: 'track-handoff',
    }).bindTooltip('Handoff to ' + h.to.area + ' at ' + h.utc).addTo(group);
  }
  return group;
}
