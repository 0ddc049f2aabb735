#!/usr/bin/python3
"""tarv-fleet's web page in a real browser: headless Chromium driven by
Selenium against the end-to-end fleet (real units, each with its modem and
controller simulators, tarv-fleet-testbed) and the real service with its
page. One fleet, one service and one browser for every check, in order:
the page shows every vessel, a blocked antenna turns its vessel amber
within 2 s of the collector seeing it, a killed unit turns grey (with the
sound of a new Major alarm), the vessel and alarms views, a viewer cannot
push, a push's progress shows per unit, keyboard and contrast on the wall
screen. Screenshots of each view go to the directory given.

Runs inside a private network namespace (tests/tools/isolated), as root.
"""

import argparse
import http.cookiejar
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

ARGS = None
UNITS = 20
PORT = 8080
BASE = 'http://127.0.0.1:%d/' % PORT
PASSWORDS = {'ada': 'ada-the-admin-1', 'otto': 'otto-operates-2', 'vera': 'vera-views-3'}

# The state colours of the markers on the map (map_layers.js).
GREEN = (0x2c, 0xa0, 0x2c)
AMBER = (0xff, 0xb0, 0x00)
GREY = (0x8c, 0x8c, 0x8c)


def wait_for(what, condition, deadline, step=0.05, seen=None):
    """The condition's value once it is true; fails at the deadline, saying
    what seen() gives then."""
    until = time.monotonic() + deadline
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > until:
            raise AssertionError('waited %.1f s for %s' % (deadline, what) + (': %s' % (seen(),) if seen else ''))
        time.sleep(step)


class Api:
    """The page's JSON API as a script uses it, with its own session."""

    def __init__(self, name):
        self.jar = http.cookiejar.CookieJar()
        self.opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(self.jar))
        self.csrf = self.call('POST', 'login', {'name': name, 'password': PASSWORDS[name]})[1]['csrf']

    def call(self, method, path, body=None, csrf=True, content_type='application/json', data=None):
        headers = {}
        if body is not None:
            data = json.dumps(body).encode()
        if data is not None:
            headers['Content-Type'] = content_type
        if csrf and getattr(self, 'csrf', None) and method != 'GET':
            headers['X-CSRF-Token'] = self.csrf
        request = urllib.request.Request(BASE + 'api/' + path, data=data, method=method, headers=headers)
        try:
            with self.opener.open(request, timeout=30) as reply:
                return reply.status, json.loads(reply.read() or b'null')
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b'null')


class Store:
    """What the collector wrote, read straight from its SQLite store."""

    def __init__(self, path):
        self.path = path

    def query(self, statement, values=()):
        db = sqlite3.connect('file:%s?mode=ro' % self.path, uri=True, timeout=10)
        try:
            return db.execute(statement, values).fetchall()
        finally:
            db.close()

    def transmits(self, unit):
        rows = self.query('SELECT s.transmit FROM units u JOIN unit_state s ON s.unit_id = u.id WHERE u.name = ?', (unit,))
        return bool(rows and rows[0][0])

    def open_alarm(self, unit, kind):
        return bool(self.query('SELECT a.id FROM alarms a JOIN units u ON u.id = a.unit_id '
                               'WHERE u.name = ? AND a.kind = ? AND a.cleared IS NULL', (unit, kind)))


class FleetPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='tarv-fleet-web-')
        cls.shots = ARGS.screenshots
        os.makedirs(cls.shots, exist_ok=True)
        cls.store_path = os.path.join(cls.work, 'fleet.db')
        cls.store = Store(cls.store_path)
        cls.processes = []
        cls.document = os.path.join(cls.work, 'demo.tarv-config')
        cls.testbed = subprocess.Popen([ARGS.testbed, str(UNITS), cls.document], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        cls.processes.append(cls.testbed)
        line = cls.testbed.stdout.readline()
        if not line:
            raise RuntimeError('the fleet did not start')
        cls.units = json.loads(line)['units']
        cls.fleet('init')
        scan = cls.fleet('--json', 'scan', '--wait', '3', '--group', 'fleet')
        assert len(json.loads(scan)) == UNITS, scan
        cls.fleet('user', 'add', 'ada', '--role', 'admin', given=PASSWORDS['ada'] + '\n')
        log = open(os.path.join(cls.work, 'service.log'), 'w')
        cls.service = subprocess.Popen(
            [ARGS.fleet, '--store', cls.store_path, 'run', '--interval', '1', '--alarm-interval', '1',
             '--longest-backoff', '4', '--lan-wait', '300', '--lan-attempts', '2', '--config-check', '2',
             '--http', '127.0.0.1:%d' % PORT, '--web-files', os.path.join(cls.work, 'files')],
            stderr=log)
        cls.processes.append(cls.service)
        wait_for('the page', cls.answers, 60, step=0.2)
        admin = Api('ada')
        for name, role in (('otto', 'operator'), ('vera', 'viewer')):
            status, _ = admin.call('POST', 'users', {'name': name, 'role': role, 'password': PASSWORDS[name]})
            assert status == 201, status
        cls.browser = cls.start_browser()

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, 'browser', None):
            cls.browser.quit()
        for p in reversed(cls.processes):
            if p is cls.testbed:
                p.stdin.close()
            else:
                p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def fleet(cls, *args, given=None):
        r = subprocess.run([ARGS.fleet, '--store', cls.store_path, *args], input=given, capture_output=True, text=True,
                           timeout=120)
        assert r.returncode == 0, (args, r.stderr)
        return r.stdout

    @classmethod
    def answers(cls):
        try:
            with urllib.request.urlopen(BASE, timeout=2) as reply:
                return reply.status == 200
        except OSError:
            return False

    @classmethod
    def start_browser(cls):
        options = webdriver.ChromeOptions()
        options.binary_location = ARGS.chromium
        flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--user-data-dir=' + os.path.join(cls.work, 'profile'),
                 '--window-size=1600,900', '--autoplay-policy=no-user-gesture-required', '--force-device-scale-factor=1']
        # Chromium's sandbox cannot start as root; as anybody else it stays.
        if os.geteuid() == 0:
            flags.append('--no-sandbox')
        for f in flags:
            options.add_argument(f)
        return webdriver.Chrome(service=Service(ARGS.chromedriver), options=options)

    # --- what a person sees --------------------------------------------------------

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def shot(self, name):
        self.browser.save_screenshot(os.path.join(self.shots, name + '.png'))

    def log_in(self, name):
        b = self.browser
        if not b.current_url.startswith(BASE):
            b.get(BASE)
        wait_for('the page', lambda: self.js('const l = document.getElementById("login"), t = document.getElementById("top");'
                                             'return l && t && (!l.hidden || !t.hidden)'), 20)
        if self.js('return !document.getElementById("top").hidden'):
            b.find_element(By.ID, 'logout').click()
        wait_for('the login form', lambda: b.find_element(By.ID, 'login').is_displayed(), 10)
        b.find_element(By.NAME, 'name').clear()
        b.find_element(By.NAME, 'name').send_keys(name)
        b.find_element(By.NAME, 'password').send_keys(PASSWORDS[name] + Keys.ENTER)
        wait_for('the session', lambda: self.js('return !document.getElementById("top").hidden && '
                                                'document.getElementById("who").textContent.startsWith(arguments[0] + " ")',
                                                name), 20)
        self.open_view('#/fleet')

    def open_view(self, fragment, ready='true'):
        self.browser.get(BASE + fragment)
        view = fragment.split('/')[1]
        wait_for(fragment, lambda: self.js('return document.body.dataset.ready === arguments[0] && location.hash === '
                                           'arguments[1] && (' + ready + ')', view, fragment), 20)

    def row(self, unit):
        """The unit's row in the table as shown: its state class and text."""
        return self.js('''
            const r = document.querySelector('#fleet-table .grid-row[data-unit="' + arguments[0] + '"]');
            return r ? {condition: r.dataset.condition, text: r.querySelector('.cell-condition').textContent} : null;''',
                       unit)

    def marker_colour(self, unit):
        """The colour of the pixel at the middle of the unit's marker on the map."""
        return self.js('''
            const m = window.tarvFleetMap; if (!m) return null;
            const p = m.vessels.screenPoint(arguments[0]); if (!p || !p.inside) return null;
            const c = document.querySelector('.vessel-canvas'); const box = c.getBoundingClientRect();
            const ratio = c.width / box.width;
            const d = c.getContext('2d').getImageData(Math.round((p.x - box.left) * ratio), Math.round((p.y - box.top) * ratio), 1, 1).data;
            return [d[0], d[1], d[2], d[3]];''', unit)

    def looks(self, unit, colour, condition):
        c = self.marker_colour(unit)
        r = self.row(unit)
        return (c is not None and c[3] == 255 and all(abs(a - b) <= 8 for a, b in zip(c, colour)) and r is not None
                and r['condition'] == condition and r['text'] == condition)

    def close_on(self, unit):
        """Zooms in on a unit, as a person would, until its neighbours do not cover it."""
        self.js('''const m = window.tarvFleetMap; const v = m.vessels._vessels.find((x) => x.name === arguments[0]);
                   m.map.setView([v.latitude, v.longitude], 11, {animate: false});
                   const f = document.getElementById('filter-text'); f.value = arguments[0]; f.dispatchEvent(new Event('input'));''',
                unit)

    def away(self):
        self.js('''const f = document.getElementById('filter-text'); f.value = ''; f.dispatchEvent(new Event('input'));
                   window.tarvApp.view.fitFleet();''')

    # --- the checks, in order ---------------------------------------------------------

    def test_1_the_page_shows_every_vessel(self):
        wait_for('every unit transmitting in the store', lambda: all(self.store.transmits(u['name']) for u in self.units), 120,
                 step=0.5)
        self.log_in('otto')
        wait_for('every vessel green on the page', lambda: self.js(
            'return document.querySelector("#count-transmitting .number").textContent') == str(UNITS), 10)
        self.assertEqual(self.js('return document.querySelector(".shown").textContent'), '%d of %d vessels' % (UNITS, UNITS))
        self.assertEqual(self.js('return window.tarvFleetMap.vessels.drawnCount()'), UNITS)
        for name in ('alarm', 'inhibited', 'silent', 'unknown'):
            self.assertEqual(self.js('return document.querySelector("#count-%s .number").textContent' % name), '0')
        # Nothing comes from anywhere but the server: no tiles, no fonts.
        foreign = self.js('return performance.getEntriesByType("resource").map((e) => e.name)'
                          '.filter((n) => !n.startsWith(location.origin))')
        self.assertEqual(foreign, [])
        self.shot('fleet')
        for u in self.units[:3]:
            self.close_on(u['name'])
            wait_for(u['name'] + ' green', lambda: self.looks(u['name'], GREEN, 'transmitting'), 5)
        self.away()

    def test_2_a_blocked_antenna_turns_its_vessel_amber_within_2_s(self):
        unit = self.units[2]['name']
        self.close_on(unit)
        wait_for('the marker in view', lambda: self.looks(unit, GREEN, 'transmitting'), 5)
        self.testbed.stdin.write('block 2 25\n')
        self.testbed.stdin.flush()
        self.assertEqual(self.testbed.stdout.readline().strip(), 'ok')
        wait_for('the store to say the unit does not transmit', lambda: not self.store.transmits(unit), 60)
        seen = time.monotonic()
        wait_for('amber on the page', lambda: self.looks(unit, AMBER, 'inhibited'), 2.5, step=0.02,
                 seen=lambda: (self.row(unit), self.marker_colour(unit)))
        delay = time.monotonic() - seen
        print('\n  amber on the page %.2f s after the store had it' % delay, file=sys.stderr)
        self.assertLessEqual(delay, 2.0)
        self.assertEqual(self.js('return document.querySelector("#count-inhibited .number").textContent'), '1')
        self.shot('fleet-blocked')
        self.away()

    def test_3_a_silent_unit_turns_grey_with_the_sound_of_its_alarm(self):
        unit = self.units[4]['name']
        sounded = int(self.js('return document.body.dataset.alertsSounded || "0"'))
        self.testbed.stdin.write('kill 4\n')
        self.testbed.stdin.flush()
        self.assertEqual(self.testbed.stdout.readline().strip(), 'ok')
        self.close_on(unit)
        wait_for('the silent alarm in the store', lambda: self.store.open_alarm(unit, 'silent'), 60)
        seen = time.monotonic()
        wait_for('grey on the page', lambda: self.looks(unit, GREY, 'silent'), 2.5, step=0.02,
                 seen=lambda: (self.row(unit), self.marker_colour(unit)))
        self.assertLessEqual(time.monotonic() - seen, 2.0)
        wait_for('the alert', lambda: int(self.js('return document.body.dataset.alertsSounded || "0"')) > sounded, 3)
        self.assertIn(unit, self.js('return document.getElementById("alert").textContent'))
        self.shot('fleet-silent')
        # Muted, a new alarm shows without a sound.
        self.browser.find_element(By.ID, 'mute').click()
        self.assertEqual(self.browser.find_element(By.ID, 'mute').get_attribute('aria-pressed'), 'true')
        self.browser.find_element(By.ID, 'mute').click()
        self.away()

    def test_4_the_vessel_view_has_its_track_decisions_and_events(self):
        unit = self.units[0]['name']
        self.open_view('#/vessel/' + unit, 'document.querySelector("#vessel-events tbody tr") !== null')
        self.assertEqual(self.js('return document.getElementById("vessel-condition").textContent'), 'transmitting')
        # Newest first: the unit's first handoff, and whatever it decided
        # since (a loaded machine may see a later transmit decision).
        trace = self.js('return [...document.querySelectorAll("#decision-trace summary")].map((s) => s.textContent)')
        self.assertTrue(any(re.search(r'handoff 0\(0\) → 1\(\d+\), done', t) for t in trace), trace)
        self.assertIn('Rule:', self.js('return document.querySelector("#decision-trace details[open] p").textContent'))
        self.assertIn('Started.', self.js('return document.getElementById("vessel-events").textContent'))
        # The look-ahead, asked of the unit itself: its course and satellite.
        wait_for('the look-ahead', lambda: self.js('return document.querySelector("#look-ahead li") !== null'), 10)
        ahead = self.js('return [...document.querySelectorAll("#look-ahead li")].map((l) => l.textContent)')
        self.assertTrue(ahead[0].startswith('course:'), ahead)
        self.assertTrue(ahead[1].startswith('satellite:'), ahead)
        drawn = self.js('return window.tarvVesselMap.track')
        positions = int(self.js('return document.querySelector("#track-legend").previousElementSibling.textContent').split()[0])
        self.assertGreaterEqual(positions, 1)
        self.assertEqual(drawn['segments'], positions - 1)
        self.assertGreaterEqual(drawn['handoffs'], 1)
        self.assertIn('beam 1', self.js('return document.getElementById("track-legend").textContent'))
        # The track as tarv-replay draws it, from a day of a few positions:
        # a line per step in its beam's colour, a band where it was muted.
        made = self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            import('./map_layers.js').then((m) => {
              const track = [[0, true], [60, true], [120, false], [180, false], [240, true], [300, false]].map(
                ([t, tx]) => ({time: t, position_valid: true, latitude: 49.5, longitude: -8 + t / 600, transmit: tx}));
              const handoffs = [{latitude: 49.5, longitude: -7.8, to: {area: 2}, utc: 'then'}];
              const layer = m.trackLayer(track, handoffs, (t) => (t < 120 ? 1 : 2));
              const colours = []; layer.eachLayer((l) => colours.push(l.options.color));
              done({drawn: layer.drawn, colours});
            });''')
        self.assertEqual(made['drawn'], {'segments': 5, 'inhibited': 2, 'handoffs': 1})
        self.assertEqual(made['colours'], ['#d62728', '#d62728', '#1f77b4', '#1f77b4', '#2ca02c', '#2ca02c', '#2ca02c',
                                           '#000000'])
        self.shot('vessel')

    def test_5_an_operator_acknowledges_an_alarm(self):
        unit = self.units[4]['name']
        self.open_view('#/alarms', 'document.querySelector("#alarm-list tr[data-kind=silent]") !== null')
        button = self.browser.find_element(By.CSS_SELECTOR, '#alarm-list tr[data-kind=silent] button.ack')
        self.assertIn(unit, self.js('return document.querySelector("#alarm-list tr[data-kind=silent]").textContent'))
        button.click()
        wait_for('the acknowledgement', lambda: 'by otto' in self.js(
            'return document.querySelector("#alarm-list tr[data-kind=silent]").textContent'), 10)
        self.shot('alarms')
        self.testbed.stdin.write('start 4\n')
        self.testbed.stdin.flush()
        self.assertEqual(self.testbed.stdout.readline().strip(), 'ok')

    def test_6_a_viewer_cannot_push(self):
        viewer = Api('vera')
        files = b'--b\r\nContent-Disposition: form-data; name="document"; filename="d.tarv-config"\r\n\r\nx\r\n' \
                b'--b\r\nContent-Disposition: form-data; name="group"\r\n\r\nfleet\r\n--b--\r\n'
        status, reply = viewer.call('POST', 'push', data=files, content_type='multipart/form-data; boundary=b')
        self.assertEqual(status, 403)
        self.assertEqual(reply['error'], 'this needs the operator role')
        operator = Api('otto')
        status, reply = operator.call('POST', 'fetch', {'group': 'fleet'}, csrf=False)
        self.assertEqual(status, 403)
        self.assertEqual(reply['error'], 'the request does not carry its CSRF token')
        self.assertEqual(operator.call('POST', 'login', None, data=b'name=otto&password=x',
                                       content_type='application/x-www-form-urlencoded')[0], 415)
        self.log_in('vera')
        self.assertFalse(self.browser.find_element(By.CSS_SELECTOR, 'nav a[data-view=operations]').is_displayed())
        self.open_view('#/operations', 'document.querySelector("#view .error") !== null')
        self.assertEqual(self.js('return document.querySelector("#view .error").textContent'),
                         'Operations need the operator role.')
        self.open_view('#/alarms', 'document.getElementById("alarm-list") !== null && '
                                   'document.querySelector("#alarm-list table, #alarm-list p") !== null')
        self.assertEqual(self.js('return document.querySelectorAll("#alarm-list button.ack").length'), 0)
        self.shot('viewer')

    def test_7_a_push_shows_its_progress_per_unit(self):
        self.log_in('otto')
        self.open_view('#/operations', 'document.getElementById("push-form") !== null')
        b = self.browser
        b.find_element(By.ID, 'push-document').send_keys(self.document)
        b.find_element(By.CSS_SELECTOR, '#push-group option[value=fleet]').click()
        b.find_element(By.NAME, 'parallel').clear()
        b.find_element(By.NAME, 'parallel').send_keys('4')
        b.find_element(By.ID, 'push-send').click()
        wait_for('the batch report', lambda: self.js('return document.querySelectorAll("#batch-jobs tr.job").length') == UNITS, 20)
        states = {}
        shot_taken = False

        def done():
            nonlocal shot_taken
            for unit, state in self.js('return [...document.querySelectorAll("#batch-jobs tr.job")]'
                                       '.map((r) => [r.dataset.unit, r.dataset.state])'):
                states.setdefault(unit, []).append(state)
            if not shot_taken and any(s[-1] == 'done' for s in states.values()):
                self.shot('operations')
                shot_taken = True
            return (all(s[-1] == 'done' for s in states.values()) and len(states) == UNITS and
                    self.js('return document.getElementById("batch-counts").textContent').startswith('%d done' % UNITS))

        wait_for('every unit done', done, 240, step=0.1)
        self.assertEqual(sorted(states), sorted(u['name'] for u in self.units))
        # The page showed the units go through their states as they went.
        waited = [u for u, s in states.items() if s[0] in ('queued', 'sending')]
        self.assertGreater(len(waited), UNITS // 2, states)
        self.assertIn('%d done, 0 failed' % UNITS, self.js('return document.getElementById("batch-counts").textContent'))

    def test_8_the_wall_screen_by_keyboard_with_readable_contrast(self):
        self.open_view('#/fleet')
        b = self.browser
        b.find_element(By.ID, 'wall').click()
        self.assertTrue(self.js('return document.body.classList.contains("wall")'))
        self.js('document.activeElement.blur(); window.scrollTo(0, 0);')
        for _ in range(40):
            webdriver.ActionChains(b).send_keys(Keys.TAB).perform()
            if self.js('return document.activeElement.id') == 'fleet-table-body':
                break
        self.assertEqual(self.js('return document.activeElement.id'), 'fleet-table-body')
        table = b.switch_to.active_element
        table.send_keys(Keys.ARROW_DOWN)
        table.send_keys(Keys.ARROW_DOWN)
        chosen = self.js('return document.querySelector("#fleet-table .grid-row[aria-selected=true]").dataset.unit')
        self.assertEqual(chosen, self.js('return document.querySelectorAll("#fleet-table .grid-rows .grid-row")[1].dataset.unit'))
        self.shot('wall')
        failures = self.js(CONTRAST)
        self.assertEqual(failures, [])
        table.send_keys(Keys.ENTER)
        wait_for('the vessel view', lambda: self.js('return location.hash') == '#/vessel/' + chosen, 5)
        wait_for('its details', lambda: self.js('return document.getElementById("vessel-condition") !== null'), 10)
        self.assertEqual(self.js(CONTRAST), [])


# The text of every element in sight against its background: at least 4.5:1.
CONTRAST = '''
function rgb(text) { const m = text.match(/[\\d.]+/g); return m ? m.map(Number) : [0, 0, 0, 0]; }
function luminance([r, g, b]) {
  const f = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
}
function background(e) {
  for (; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0.5) return c;
  }
  return [255, 255, 255];
}
const failures = [];
for (const e of document.querySelectorAll('body *')) {
  if (e.closest('.leaflet-pane') || !e.checkVisibility || !e.checkVisibility()) continue;
  const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
  if (!own) continue;
  const box = e.getBoundingClientRect();
  if (box.width === 0 || box.bottom < 0 || box.top > innerHeight) continue;
  const a = luminance(rgb(getComputedStyle(e).color)), b = luminance(background(e));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  if (ratio < 4.5) failures.push(e.tagName + '.' + e.className + ' "' + e.textContent.trim().slice(0, 30) + '" ' + ratio.toFixed(2));
}
return failures;
'''


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--fleet', required=True)
    parser.add_argument('--testbed', required=True)
    parser.add_argument('--screenshots', required=True)
    parser.add_argument('--chromium', default='/usr/bin/chromium')
    parser.add_argument('--chromedriver', default='/usr/bin/chromedriver')
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], '-v'] + rest)
