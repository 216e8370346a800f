// Starts Debian's Chromium headless through playwright-core and opens the
// page with the fake native side; helpers to read the screen and to wait.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.js';

const fakeNativePath = fileURLToPath(new URL('./fake_native.js', import.meta.url));
const chromiumPath = process.env.ZT_CHROMIUM ?? '/usr/bin/chromium';

export const configured = { configured: true, masked_key: 'sk-••••cdef' };
export const usage = { remaining_usd: 1234.5, remaining_percent: 42.25, today_usd: 3, basis: '总额度' };

export async function startBrowser() {
  const server = await startServer();
  const profile = await mkdtemp(join(tmpdir(), 'zt-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 520, height: 480 },
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  const errors = [];
  return {
    url: server.url,
    errors,
    // A fresh page: `behaviours` maps a command to { value }, { message } or { hold: true }.
    async open(behaviours = {}, { clock = true, viewport } = {}) {
      const page = await context.newPage();
      if (viewport) await page.setViewportSize(viewport);
      page.on('pageerror', (error) => errors.push(String(error)));
      page.on('console', (message) => {
        if (message.type() === 'error') errors.push(message.text());
      });
      await page.addInitScript({ path: fakeNativePath });
      await page.addInitScript((list) => {
        for (const [command, behaviour] of Object.entries(list)) window.fakeNative.set(command, behaviour);
      }, behaviours);
      if (clock) await page.clock.install();
      await page.goto(server.url);
      return page;
    },
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Waits until `read()` (run in Node) answers `expected`, or fails with what it last saw.
export async function until(read, expected, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(expected)) return last;
    if (Date.now() > deadline) throw new Error(`waited for ${JSON.stringify(expected)}, last saw ${JSON.stringify(last)}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// What the screen shows, read the way a user (or an assistive tool) would.
export function screen(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const shown = (id) => !$(id).hidden;
    return {
      placeholder: $('key-input').placeholder,
      input: $('key-input').value,
      field: !$('key-input').disabled,
      save: !$('save-button').disabled,
      launch: shown('launch-button') ? !$('launch-button').disabled : 'hidden',
      status: shown('status') ? $('status-text').textContent : null,
      statusRole: $('status').getAttribute('role'),
      error: $('status').classList.contains('error'),
      spinner: shown('status-spinner'),
      percent: $('percent-text').textContent,
      bar: $('usage-bar-fill').style.width,
      barValue: $('usage-bar').getAttribute('aria-valuenow'),
      description: $('usage-tooltip').textContent,
      barValueText: $('usage-bar').getAttribute('aria-valuetext'),
      today: $('today-value').textContent,
      todayUnavailable: shown('today-unavailable'),
      panel: shown('install-panel')
        ? {
            name: $('install-ring').getAttribute('aria-label'),
            value: $('install-ring').getAttribute('aria-valuenow'),
            valueText: $('install-ring').getAttribute('aria-valuetext'),
            percent: shown('install-percent') ? $('install-percent').textContent : null,
            label: $('install-label').textContent,
            arc: getComputedStyle($('install-arc')).display !== 'none',
          }
        : null,
    };
  });
}

export const native = {
  count: (page, command) => page.evaluate((c) => window.fakeNative.count(c), command),
  held: (page, command) => page.evaluate((c) => window.fakeNative.held(c), command),
  calls: (page) => page.evaluate(() => window.fakeNative.calls),
  resolve: (page, command, value) => page.evaluate(([c, v]) => window.fakeNative.resolve(c, v), [command, value]),
  reject: (page, command, message) => page.evaluate(([c, m]) => window.fakeNative.reject(c, m), [command, message]),
  emit: (page, event, payload) => page.evaluate(([e, p]) => window.fakeNative.emit(e, p), [event, payload]),
  set: (page, command, behaviour) => page.evaluate(([c, b]) => window.fakeNative.set(c, b), [command, behaviour]),
};
