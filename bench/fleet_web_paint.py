#!/usr/bin/python3
"""The fleet view's first paint with a large fleet, in headless Chromium.

tarv-fleet-sim answers like UNITS units on loopback addresses; the
collector polls them all once, then runs at its 60 s interval with the web
page served by a process of its own (tarv-fleet web, whose CPU is the page's
cost on the server). For each run a fresh browser profile logs in, then the
fleet view is loaded anew and timed from the navigation's start to the frame
after the vessels and the table were drawn (the page's "tarv-fleet-painted"
mark): cold (the browser's cache off) and warm. Then, on the loaded page:
the cost of drawing every marker, of a filter, and the longest task while
the live feed brings the collector's changes.

Run it in a private network namespace, as root (bench/fleet_web_paint.sh).
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PORT = 8080
BASE = 'http://127.0.0.1:%d/' % PORT
PASSWORD = 'bench-password-1'


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def wait_for(what, condition, deadline, step=0.1):
    until = time.monotonic() + deadline
    while not condition():
        if time.monotonic() > until:
            raise RuntimeError('waited %d s for %s' % (deadline, what))
        time.sleep(step)


def answers():
    try:
        with urllib.request.urlopen(BASE, timeout=2) as reply:
            return reply.status == 200
    except OSError:
        return False


def browser(work, n):
    options = webdriver.ChromeOptions()
    for f in ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--window-size=1600,900',
              '--user-data-dir=' + os.path.join(work, 'profile-%d' % n)]:
        options.add_argument(f)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def painted(d):
    wait_for('the first paint', lambda: d.execute_script(
        'return performance.getEntriesByName("tarv-fleet-painted").length > 0'), 60, step=0.05)
    return d.execute_script('return performance.getEntriesByName("tarv-fleet-painted")[0].startTime')


def one_run(work, n, units):
    d = browser(work, n)
    try:
        d.get(BASE)
        wait_for('the login form', lambda: d.find_element(By.ID, 'login').is_displayed(), 30)
        d.find_element(By.NAME, 'name').send_keys('bench')
        d.find_element(By.NAME, 'password').send_keys(PASSWORD + Keys.ENTER)
        painted(d)
        d.execute_cdp_cmd('Network.enable', {})
        d.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
        d.get(BASE + '?cold=%d#/fleet' % n)
        cold = painted(d)
        d.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': False})
        d.get(BASE + '?warm=%d#/fleet' % n)
        warm = painted(d)
        shown = d.execute_script('return document.querySelector(".shown").textContent')
        drawn = d.execute_script('return window.tarvFleetMap.vessels.drawnCount()')
        assert shown == '%d of %d vessels' % (units, units), shown
        # On the loaded page: every marker drawn again (a pan or zoom), a
        # filter of the table, the longest task while the feed runs.
        measures = d.execute_async_script('''
            const done = arguments[arguments.length - 1];
            const v = window.tarvFleetMap.vessels, view = window.tarvApp.view;
            const time = (f) => { const t = performance.now(); f(); return performance.now() - t; };
            const draws = [1, 2, 3, 4, 5].map(() => time(() => v._draw()));
            const filters = ['sim-1', 'sim-12', ''].map((t) => time(() => view.setFilter('text', t)));
            let longest = 0, tasks = 0, updates = 0;
            new PerformanceObserver((l) => { for (const e of l.getEntries()) { tasks++; longest = Math.max(longest, e.duration); } })
              .observe({type: 'longtask', buffered: false});
            const count = () => updates++;
            window.tarvApp.stream.addEventListener('units', count);
            setTimeout(() => done({draw: draws.sort((a, b) => a - b)[2], filter: Math.max(...filters), longest, tasks, updates}), 20000);
        ''')
        return cold, warm, drawn, measures
    finally:
        d.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--units', type=int, default=10000)
    parser.add_argument('--runs', type=int, default=5)
    args = parser.parse_args()
    fleet = os.path.join(args.build, 'fleet', 'tarv-fleet')
    sim = os.path.join(args.build, 'tools', 'sim', 'fleet', 'tarv-fleet-sim')
    work = tempfile.mkdtemp(prefix='tarv-web-bench-')
    store = os.path.join(work, 'fleet.db')
    env = dict(os.environ, TARV_FLEET_STORE=store)
    processes = []
    try:
        table = os.path.join(work, 'units.csv')
        processes.append(subprocess.Popen([sim, '--units', str(args.units), '--table', table], stdout=subprocess.DEVNULL))
        wait_for('the simulated fleet', lambda: os.path.exists(table), 120)
        run = lambda *a, **k: subprocess.run([fleet, *a], env=env, check=True, stdout=subprocess.DEVNULL, **k)
        run('init')
        run('import', table)
        run('user', 'add', 'bench', '--role', 'viewer', input=PASSWORD + '\n', text=True)
        started = time.monotonic()
        run('collect', '--once', stderr=subprocess.DEVNULL)
        print('first poll of %d units: %.1f s' % (args.units, time.monotonic() - started))
        processes.append(subprocess.Popen([fleet, 'run'], env=env, stderr=subprocess.DEVNULL))
        web = subprocess.Popen([fleet, 'web', '--http', '127.0.0.1:%d' % PORT, '--web-files', os.path.join(work, 'files')],
                               env=env, stderr=subprocess.DEVNULL)
        processes.append(web)
        wait_for('the page', answers, 60)
        results = []
        web_before = cpu_seconds(web.pid)
        clock = time.monotonic()
        for n in range(args.runs):
            results.append(one_run(work, n, args.units))
            print('run %d: cold %.0f ms, warm %.0f ms, %d markers drawn; %s' % ((n + 1,) + results[-1][:3] +
                                                                               (json.dumps(results[-1][3]),)))
        web_cpu = 100 * (cpu_seconds(web.pid) - web_before) / (time.monotonic() - clock)
        cold = [r[0] for r in results]
        warm = [r[1] for r in results]
        m = [r[3] for r in results]
        print()
        print('| units | first paint, cold (median / worst) | first paint, warm (median / worst) | all markers drawn | '
              'a filter of the table | longest task with the live feed | web server, % of a core |')
        print('|---|---|---|---|---|---|---|')
        print('| %d | %.0f / %.0f ms | %.0f / %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.1f |' % (
            args.units, statistics.median(cold), max(cold), statistics.median(warm), max(warm),
            statistics.median(x['draw'] for x in m), statistics.median(x['filter'] for x in m),
            max(x['longest'] for x in m), web_cpu))
    finally:
        for p in reversed(processes):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
