// The page: the login, the header with the count of units per state, the
// views by the address's fragment (#/fleet, #/vessel/NAME, #/alarms,
// #/operations, #/users), the live feed and the sound of new Major alarms.

import { RequestError, api, el, setCsrf } from './api.js';
import { AlarmsView } from './alarms_view.js';
import { applyUnits, conditions, fleet, listen, loadFleet } from './fleet_state.js';
import { FleetView } from './fleet_view.js';
import { preloadLand } from './map_layers.js';
import { OperationsView } from './operations_view.js';
import { UsersView } from './users_view.js';
import { VesselView } from './vessel_view.js';

const app = {
  session: null,
  view: null,
  stream: null,
  feedListeners: new Set(),
  stateFilter: '',
  alertsSounded: 0,
  alertsShown: 0,
  openAlarms: 0,

  may(role) {
    const order = ['viewer', 'operator', 'admin'];
    return this.session && order.indexOf(this.session.role) >= order.indexOf(role);
  },

  // Messages of the live feed other than the units' ("batch", "job").
  onFeed(listener) {
    this.feedListeners.add(listener);
    return () => this.feedListeners.delete(listener);
  },

  note(text) {
    const box = document.getElementById('alert');
    box.textContent = text;
    box.hidden = false;
    clearTimeout(this.noteTimer);
    this.noteTimer = setTimeout(() => { box.hidden = true; }, 15000);
  },
};
window.tarvApp = app;

// --- sound ------------------------------------------------------------------------

let audio = null;
function muted() {
  return localStorage.getItem('tarv-muted') === '1';
}
function showMute() {
  const b = document.getElementById('mute');
  b.setAttribute('aria-pressed', muted() ? 'true' : 'false');
  b.textContent = muted() ? 'Sound off' : 'Sound on';
}
// Browsers let a page make sound once a person has clicked or typed in it.
function wakeAudio() {
  if (!audio && window.AudioContext) audio = new AudioContext();
  if (audio && audio.state === 'suspended') audio.resume();
}
function alertSound() {
  wakeAudio();
  if (!audio) return;
  const start = audio.currentTime;
  for (const [at, pitch] of [[0, 880], [0.25, 660], [0.5, 880]]) {
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = pitch;
    gain.gain.setValueAtTime(0.25, start + at);
    gain.gain.exponentialRampToValueAtTime(0.001, start + at + 0.22);
    tone.connect(gain).connect(audio.destination);
    tone.start(start + at);
    tone.stop(start + at + 0.23);
  }
}

function newAlarms(list) {
  const serious = list.filter((a) => a.severity === 'Major' || a.severity === 'Critical');
  if (serious.length === 0) return;
  app.alertsShown += serious.length;
  document.body.dataset.alertsShown = String(app.alertsShown);
  const a = serious[0];
  app.note('New ' + a.severity + ' alarm: ' + a.unit + ': ' + a.text + (serious.length > 1 ? ' (and ' + (serious.length - 1) + ' more)' : ''));
  if (!muted()) {
    alertSound();
    app.alertsSounded += 1;
    document.body.dataset.alertsSounded = String(app.alertsSounded);
  }
}

// --- header -----------------------------------------------------------------------

function showCounts() {
  const list = document.getElementById('counts');
  list.replaceChildren(...conditions.map((c) => el('li', {},
    el('button', { type: 'button', class: 'count state-' + c + (app.stateFilter === c ? ' chosen' : ''), id: 'count-' + c,
      'aria-pressed': app.stateFilter === c ? 'true' : 'false',
      title: 'Show only the ' + c + ' units',
      onclick: () => { app.stateFilter = app.stateFilter === c ? '' : c; showCounts(); if (location.hash !== '#/fleet') location.hash = '#/fleet'; else route(); } },
    el('span', { class: 'number', text: String(fleet.counts[c] || 0) }), ' ' + c))));
  let open = 0;
  for (const u of fleet.units.values()) open += u.alarms;
  const pill = document.getElementById('alarm-count');
  pill.textContent = String(open);
  pill.hidden = open === 0;
}

function setWall(on) {
  document.body.classList.toggle('wall', on);
  const b = document.getElementById('wall');
  b.setAttribute('aria-pressed', on ? 'true' : 'false');
  localStorage.setItem('tarv-wall', on ? '1' : '0');
  window.dispatchEvent(new Event('resize'));
}

// --- views ------------------------------------------------------------------------

let routed = 0;
async function route() {
  const hash = location.hash || '#/fleet';
  const [, name, ...rest] = hash.split('/');
  const current = ++routed;
  delete document.body.dataset.ready;
  if (app.view) app.view.unmount();
  const container = document.getElementById('view');
  container.replaceChildren();
  const views = {
    fleet: () => new FleetView(app),
    vessel: () => new VesselView(app, decodeURIComponent(rest.join('/'))),
    alarms: () => new AlarmsView(app),
    operations: () => new OperationsView(app),
    users: () => new UsersView(app),
  };
  const make = views[name] || views.fleet;
  app.view = make();
  for (const a of document.querySelectorAll('nav a')) {
    if (a.dataset.view === (views[name] ? name : 'fleet')) a.setAttribute('aria-current', 'page');
    else a.removeAttribute('aria-current');
  }
  document.body.dataset.view = views[name] ? name : 'fleet';
  try {
    await app.view.mount(container);
    // Ready once the view has what it shows (the tests wait for this).
    if (current === routed) document.body.dataset.ready = document.body.dataset.view;
  } catch (e) {
    if (e instanceof RequestError && e.status === 401) return showLogin();
    container.append(el('p', { class: 'error', role: 'alert', text: e.message }));
  }
}

// --- the live feed ----------------------------------------------------------------

function connect() {
  if (app.stream) app.stream.close();
  app.stream = new EventSource('api/live?after=' + fleet.sequence);
  app.stream.addEventListener('units', (e) => {
    fleet.sequence = Number(e.lastEventId);
    applyUnits(JSON.parse(e.data));
    showCounts();
  });
  app.stream.addEventListener('alarms', (e) => {
    fleet.sequence = Number(e.lastEventId);
    newAlarms(JSON.parse(e.data).alarms);
  });
  for (const kind of ['batch', 'job']) {
    app.stream.addEventListener(kind, (e) => {
      fleet.sequence = Number(e.lastEventId);
      const data = JSON.parse(e.data);
      for (const l of app.feedListeners) l(kind, data);
    });
  }
  app.stream.addEventListener('resync', async () => {
    await loadFleet();
    showCounts();
  });
  app.stream.onerror = async () => {
    // The browser tries again by itself; a session that ended needs a login.
    try {
      await api('session');
    } catch (e) {
      if (e.status === 401) showLogin();
    }
  };
}

// --- login ------------------------------------------------------------------------

function showLogin() {
  if (app.stream) app.stream.close();
  if (app.view) app.view.unmount();
  app.view = null;
  document.getElementById('view').replaceChildren();
  document.getElementById('top').hidden = true;
  const form = document.getElementById('login');
  form.hidden = false;
  form.elements.name.focus();
}

async function start(session) {
  app.session = session;
  setCsrf(session.csrf);
  document.getElementById('login').hidden = true;
  document.getElementById('top').hidden = false;
  document.body.dataset.role = session.role;
  document.getElementById('who').textContent = session.user + ' (' + session.role + ')';
  for (const a of document.querySelectorAll('nav a[data-needs]')) a.hidden = !app.may(a.dataset.needs);
  preloadLand().catch(() => {});
  await loadFleet();
  showCounts();
  connect();
  await route();
}

async function init() {
  showMute();
  setWall(localStorage.getItem('tarv-wall') === '1' || new URLSearchParams(location.search).has('wall'));
  document.getElementById('mute').addEventListener('click', () => {
    localStorage.setItem('tarv-muted', muted() ? '0' : '1');
    showMute();
    wakeAudio();
  });
  document.getElementById('wall').addEventListener('click', () => setWall(!document.body.classList.contains('wall')));
  document.getElementById('logout').addEventListener('click', async () => {
    try {
      await api('logout', { method: 'POST' });
    } finally {
      showLogin();
    }
  });
  document.addEventListener('keydown', wakeAudio, { once: true });
  document.addEventListener('click', wakeAudio, { once: true });
  document.getElementById('login').addEventListener('submit', async (e) => {
    e.preventDefault();
    const form = e.target;
    const error = document.getElementById('login-error');
    error.textContent = '';
    try {
      wakeAudio();
      const session = await api('login', { method: 'POST', body: { name: form.elements.name.value, password: form.elements.password.value } });
      form.elements.password.value = '';
      await start(session);
    } catch (failure) {
      error.textContent = failure.message;
    }
  });
  window.addEventListener('hashchange', route);
  listen(() => showCounts());
  // Keeps the session of a wall screen that nobody touches.
  setInterval(() => { if (app.session) api('session').catch(() => {}); }, 10 * 60 * 1000);
  try {
    await start(await api('session'));
  } catch (e) {
    showLogin();
  }
}

init();
