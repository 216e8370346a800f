// axe-core over the main screen in each of its phases: no serious or
// critical violation may appear in any of them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { configured, native, screen, startBrowser, until, usage } from './harness.js';

const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
let browser;

before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser.close();
});

// Runs axe in the page (evaluated, so the page's own policy does not stop it).
async function seriousViolations(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const phases = [
  ['loading', { load_settings: { hold: true } }, async () => {}],
  ['configured with usage', { load_settings: { value: configured }, load_usage: { value: usage } },
    async (page) => until(async () => (await screen(page)).percent, '42.3%')],
  ['usage unavailable', { load_settings: { value: configured }, load_usage: { message: '用量读取失败。' } },
    async (page) => until(async () => (await screen(page)).todayUnavailable, true)],
  ['a failed save', { load_settings: { value: configured }, load_usage: { value: usage },
    save_settings: { message: 'API Key 无效或已停用。' } },
    async (page) => {
      await page.fill('#key-input', 'sk-bad-key-0123456789');
      await page.click('#save-button');
      await until(async () => (await screen(page)).status, 'API Key 无效或已停用。');
    }],
  ['installing', { load_settings: { value: configured }, load_usage: { value: usage }, launch_codex: { hold: true } },
    async (page) => {
      await until(async () => (await screen(page)).launch, true);
      await page.click('#launch-button');
      await until(() => native.held(page, 'launch_codex'), 1);
      await native.emit(page, 'install-progress', { product: 'Codex', phase: '下载中', percent: 42 });
      await until(async () => (await screen(page)).panel?.percent, '42%');
    }],
];

for (const [name, behaviours, reach] of phases) {
  test(`no serious accessibility violations: ${name}`, async () => {
    const page = await browser.open(behaviours, { clock: false });
    await reach(page);
    assert.deepEqual(await seriousViolations(page), []);
    await page.close();
  });
}
