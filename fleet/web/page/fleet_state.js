// What the page knows of the fleet: every unit's row from the first load,
// kept up to date by the live feed (server-sent events). Views listen for
// changes.

import { api } from './api.js';

export const conditions = ['transmitting', 'inhibited', 'alarm', 'silent', 'unknown'];

export const fleet = {
  units: new Map(), // name -> row object
  counts: {},
  now: 0,
  sequence: 0,
  listeners: new Set(),
};

function rowObject(columns, row) {
  const o = {};
  for (let i = 0; i < columns.length; i++) o[columns[i]] = row[i];
  return o;
}

let columns = [];

export async function loadFleet() {
  const snapshot = await api('fleet');
  performance.mark('tarv-fleet-loaded');
  columns = snapshot.columns;
  fleet.units = new Map();
  for (const r of snapshot.rows) {
    const o = rowObject(columns, r);
    fleet.units.set(o.name, o);
  }
  fleet.counts = snapshot.counts;
  fleet.now = snapshot.now;
  fleet.sequence = snapshot.sequence;
  tell({ kind: 'all' });
}

export function applyUnits(message) {
  const changed = [];
  for (const r of message.rows) {
    const o = rowObject(columns, r);
    fleet.units.set(o.name, o);
    changed.push(o.name);
  }
  for (const name of message.removed) fleet.units.delete(name);
  fleet.counts = message.counts;
  fleet.now = message.now;
  tell({ kind: 'units', changed, removed: message.removed });
}

export function tell(change) {
  for (const listener of fleet.listeners) listener(change);
}

export function listen(listener) {
  fleet.listeners.add(listener);
  return () => fleet.listeners.delete(listener);
}
