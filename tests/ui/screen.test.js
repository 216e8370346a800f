// The main screen in headless Chromium with the fake native side: enable
// rules, the save and launch sequences, events during them, usage polling
// and its display. The fake clock stands in for the minute between polls.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { configured, native, screen, startBrowser, until, usage } from './harness.js';

const MINUTE = 60_000;
let browser;

before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser.close();
  assert.deepEqual(browser.errors, [], 'the page reported errors');
});

const field = (page) => page.locator('#key-input');

// A configured screen whose launch button was pressed; launch_codex is held.
async function openLaunching(options) {
  const page = await browser.open({
    load_settings: { value: configured }, load_usage: { value: usage }, launch_codex: { hold: true },
  }, options);
  await until(() => look(page, (s) => s.launch), true);
  await page.click('#launch-button');
  await until(() => native.held(page, 'launch_codex'), 1);
  return page;
}
const look = async (page, pick) => pick(await screen(page));

describe('start', () => {
  test('while load_settings is unanswered the screen is loading, then it shows the stored key', async () => {
    const page = await browser.open({ load_settings: { hold: true }, load_usage: { value: usage } });
    await until(() => native.held(page, 'load_settings'), 1);
    const loading = await screen(page);
    assert.equal(loading.status, '正在读取设置…');
    assert.equal(loading.spinner, false);
    assert.deepEqual([loading.field, loading.save, loading.launch], [false, false, false]);
    assert.equal(await native.count(page, 'load_usage'), 0);

    await native.resolve(page, 'load_settings', configured);
    await until(() => look(page, (s) => s.placeholder), '已保存 sk-••••cdef');
    const ready = await screen(page);
    assert.equal(ready.status, null);
    assert.deepEqual([ready.field, ready.save, ready.launch], [true, false, true]);
    // Configured: usage is asked for at once.
    await until(() => native.count(page, 'load_usage'), 1);
    await until(() => look(page, (s) => s.percent), '42.3%');
    await page.close();
  });

  test('a failed load_settings shows its own sentence and leaves the screen usable as not configured', async () => {
    const page = await browser.open({ load_settings: { message: '无法读取保存的 API Key，请检查系统凭据管理器。' } });
    await until(() => look(page, (s) => s.status), '无法读取设置，请重新输入 API Key。');
    const shown = await screen(page);
    assert.equal(shown.error, true);
    assert.equal(shown.statusRole, 'alert');
    assert.equal(shown.placeholder, '粘贴你的 API Key');
    assert.deepEqual([shown.field, shown.save, shown.launch], [true, false, false]);
    assert.equal(shown.description, '保存 API Key 后显示用量');
    assert.equal(shown.percent, '—');
    assert.equal(await native.count(page, 'load_usage'), 0);
    await page.close();
  });

  test('an invalid stored key is shown masked but does not enable the launch', async () => {
    const page = await browser.open({ load_settings: { value: { configured: false, masked_key: '••••••••' } } });
    await until(() => look(page, (s) => s.placeholder), '已保存 ••••••••');
    assert.equal(await look(page, (s) => s.launch), false);
    assert.equal(await native.count(page, 'load_usage'), 0);
    await page.close();
  });
});

describe('enable rules', () => {
  test('what is typed decides between "保存" and the launch button', async () => {
    const page = await browser.open({ load_settings: { value: configured }, load_usage: { value: usage } });
    await until(() => look(page, (s) => s.launch), true);
    const cases = [
      ['sk-typed-key', { save: true, launch: false }],
      ['   ', { save: false, launch: true }],
      ['\u3000\t', { save: false, launch: true }],
      ['  sk-x  ', { save: true, launch: false }],
      ['', { save: false, launch: true }],
    ];
    for (const [text, expected] of cases) {
      await field(page).fill(text);
      assert.deepEqual(await look(page, (s) => ({ save: s.save, launch: s.launch })), expected, JSON.stringify(text));
    }
    await page.close();
  });
});

describe('save', () => {
  test('sends the trimmed key, shows progress, ignores install events, and restarts polling at once', async () => {
    const page = await browser.open({
      load_settings: { value: { configured: false, masked_key: null } },
      save_settings: { hold: true },
      load_usage: { value: usage },
    });
    await until(() => look(page, (s) => s.field), true);
    await field(page).fill('  sk-new-key-0123456789  ');
    await field(page).press('Enter');

    await until(() => native.held(page, 'save_settings'), 1);
    const calls = await native.calls(page);
    assert.deepEqual(calls.find((c) => c.command === 'save_settings').args,
      { key: 'sk-new-key-0123456789', confirmed: true });
    const saving = await screen(page);
    assert.equal(saving.status, '正在验证并保存 API Key…');
    assert.equal(saving.spinner, true);
    assert.deepEqual([saving.field, saving.save, saving.launch], [false, false, false]);

    // A progress sentence replaces the status; an install event outside a launch is ignored.
    await native.emit(page, 'setup-progress', { message: '正在验证 API Key…' });
    await native.emit(page, 'install-progress', { product: 'Codex', phase: '下载中', percent: 10 });
    await until(() => look(page, (s) => s.status), '正在验证 API Key…');
    assert.equal(await look(page, (s) => s.panel), null);

    await native.resolve(page, 'save_settings', { message: 'API Key 已保存。', masked_key: 'sk-••••6789' });
    await until(() => look(page, (s) => s.placeholder), '已保存 sk-••••6789');
    const saved = await screen(page);
    assert.equal(saved.input, '');
    assert.equal(saved.status, null);
    assert.equal(saved.launch, true);
    await until(() => native.count(page, 'load_usage'), 1);
    await page.close();
  });

  test('a failure shows the message as an alert until the field is edited', async () => {
    const page = await browser.open({
      load_settings: { value: { configured: false, masked_key: null } },
      save_settings: { message: 'API Key 无效或已停用。' },
    });
    await until(() => look(page, (s) => s.field), true);
    await field(page).fill('sk-bad-key-0123456789');
    await page.click('#save-button');
    await until(() => look(page, (s) => s.status), 'API Key 无效或已停用。');
    const failed = await screen(page);
    assert.equal(failed.error, true);
    assert.equal(failed.statusRole, 'alert');
    assert.equal(failed.spinner, false);
    assert.equal(failed.input, 'sk-bad-key-0123456789');
    assert.equal(failed.save, true);

    await field(page).press('End');
    await field(page).press('Backspace');
    const edited = await screen(page);
    assert.equal(edited.status, 'API Key 无效或已停用。');
    assert.equal(edited.error, false);
    assert.equal(edited.statusRole, 'status');
    assert.equal(edited.input, 'sk-bad-key-012345678');
    await page.close();
  });

  test('after a save the polling restarts at once, drops the old answer and keeps the minute', async () => {
    const page = await browser.open({
      load_settings: { value: configured },
      load_usage: { hold: true },
      save_settings: { value: { message: 'API Key 已保存。', masked_key: 'sk-••••9999' } },
    });
    await until(() => native.held(page, 'load_usage'), 1);
    await field(page).fill('sk-second-key-9999');
    await field(page).press('Enter');
    // The new key's request goes out although the old one has not answered.
    await until(() => native.held(page, 'load_usage'), 2);
    await native.resolve(page, 'load_usage', { ...usage, remaining_percent: 5 });
    await native.resolve(page, 'load_usage', { ...usage, remaining_percent: 80 });
    await until(() => look(page, (s) => s.percent), '80%');
    // The next poll is a minute after the restart, not after the first start.
    await page.clock.runFor(MINUTE - 1000);
    assert.equal(await native.count(page, 'load_usage'), 2);
    await page.clock.runFor(1000);
    await until(() => native.count(page, 'load_usage'), 3);
    await page.close();
  });
});

describe('usage polling', () => {
  test('polls every minute, skips while a request is unanswered, and shows a failure until the next poll', async () => {
    const page = await browser.open({ load_settings: { value: configured }, load_usage: { hold: true } });
    await until(() => native.held(page, 'load_usage'), 1);
    assert.equal(await look(page, (s) => s.description), '正在读取用量…');

    await page.clock.runFor(MINUTE);
    assert.equal(await native.count(page, 'load_usage'), 1, 'a poll while the last one is unanswered is skipped');
    await native.reject(page, 'load_usage', '用量读取失败。');
    await until(() => look(page, (s) => s.todayUnavailable), true);
    const failed = await screen(page);
    assert.equal(failed.description, '用量暂不可用，将自动重试');
    assert.equal(failed.barValueText, '用量暂不可用，将自动重试');
    assert.equal(failed.percent, '—');
    assert.equal(failed.today, '—');
    assert.equal(failed.status, null, 'a usage failure shows no message');

    await page.clock.runFor(MINUTE);
    await until(() => native.held(page, 'load_usage'), 1);
    await native.resolve(page, 'load_usage', usage);
    await until(() => look(page, (s) => s.todayUnavailable), false);
    assert.equal(await look(page, (s) => s.today), '$3.00');
    await page.close();
  });

  test('the display of edge values', async () => {
    const page = await browser.open({ load_settings: { value: configured }, load_usage: { hold: true } });
    const cases = [
      [{ remaining_percent: 120 }, { percent: '100%', bar: '100%', barValue: '100' }],
      [{ remaining_percent: -5 }, { percent: '0%', bar: '0%', barValue: '0' }],
      [{ remaining_percent: 33.333 }, { percent: '33.3%', bar: '33.333%', barValue: '33.333' }],
      [{ remaining_percent: null }, { percent: '—', bar: '0%', barValue: null }],
    ];
    for (const [change, expected] of cases) {
      await page.clock.runFor(MINUTE);
      await until(() => native.held(page, 'load_usage'), 1);
      await native.resolve(page, 'load_usage', { ...usage, ...change });
      await until(() => look(page, (s) => ({ percent: s.percent, bar: s.bar, barValue: s.barValue })), expected);
    }
    const shown = await screen(page);
    assert.equal(shown.description, '剩余 $1,234.50 美元 · 总额度');
    await page.clock.runFor(MINUTE);
    await until(() => native.held(page, 'load_usage'), 1);
    await native.resolve(page, 'load_usage', { remaining_usd: null, remaining_percent: null, today_usd: null,
      basis: '钱包余额（未设置总额度）' });
    await until(() => look(page, (s) => s.description), '剩余 — 美元 · 钱包余额（未设置总额度）');
    assert.equal(await look(page, (s) => s.today), '—');
    await page.close();
  });

  test('the tooltip shows while the meter is hovered or focused', async () => {
    const page = await browser.open({ load_settings: { value: configured }, load_usage: { value: usage } }, { clock: false });
    const opacity = () => page.evaluate(() => getComputedStyle(document.getElementById('usage-tooltip')).opacity);
    await until(opacity, '0');
    await page.focus('#meter');
    await until(opacity, '1');
    await page.evaluate(() => document.activeElement.blur());
    await until(opacity, '0');
    await page.hover('#meter');
    await until(opacity, '1');
    await page.close();
  });
});

describe('launch', () => {
  test('shows progress, the install ring during an installation, and the failure when it ends', async () => {
    const page = await openLaunching();
    const started = await screen(page);
    assert.equal(started.status, '正在同步模型并准备 Codex…');
    assert.equal(started.spinner, true);
    assert.deepEqual([started.field, started.save, started.launch], [false, false, false]);

    await native.emit(page, 'setup-progress', { message: '正在同步中转站的最新 GPT 模型…' });
    await until(() => look(page, (s) => s.status), '正在同步中转站的最新 GPT 模型…');

    await native.emit(page, 'install-progress', { product: 'Codex', phase: '下载中', percent: 42 });
    await until(() => look(page, (s) => s.panel), {
      name: 'Codex 安装进度', value: '42', valueText: '42%', percent: '42%', label: 'Codex · 下载中', arc: true,
    });
    const installing = await screen(page);
    assert.equal(installing.status, null, 'the status line is hidden during an installation');
    assert.equal(installing.launch, 'hidden');

    // A progress sentence ends the panel and brings back the (disabled) launch button.
    await native.emit(page, 'setup-progress', { message: '正在更新 Codex 与 CC Switch 的模型配置…' });
    await until(() => look(page, (s) => s.panel), null);
    const after = await screen(page);
    assert.equal(after.launch, false);
    assert.equal(after.status, '正在更新 Codex 与 CC Switch 的模型配置…');

    await native.emit(page, 'install-progress', { product: 'CC Switch', phase: '安装中', percent: 40 });
    await until(() => look(page, (s) => s.panel?.label), 'CC Switch · 安装中');
    await native.reject(page, 'launch_codex', '请先关闭 Codex 后再启动。');
    await until(() => look(page, (s) => s.status), '请先关闭 Codex 后再启动。');
    const failed = await screen(page);
    assert.equal(failed.error, true);
    assert.equal(failed.panel, null);
    assert.equal(failed.launch, true);
    assert.equal(failed.field, true);

    // Once the launch has ended, install events are no longer taken.
    await native.emit(page, 'install-progress', { product: 'Codex', phase: '安装中', percent: 50 });
    await native.emit(page, 'setup-progress', { message: '之后的进度' });
    await until(() => look(page, (s) => s.status), '之后的进度');
    assert.equal(await look(page, (s) => s.panel), null);
    await page.close();
  });

  test('a successful launch clears the status line', async () => {
    const page = await openLaunching();
    await native.emit(page, 'setup-progress', { message: '正在打开 Codex 桌面版…' });
    await native.resolve(page, 'launch_codex', { message: 'Codex 已启动。', masked_key: 'sk-••••cdef' });
    await until(() => look(page, (s) => s.status), null);
    assert.equal(await look(page, (s) => s.error), false);
    await page.close();
  });

  test('an install percent that is not a finite number in 0..100 shows no arc and no percent', async () => {
    const page = await openLaunching();
    const none = { value: null, valueText: '准备中', percent: null, arc: false };
    const cases = [
      [undefined, none], [null, none], ['50', none], [Number.POSITIVE_INFINITY, none], [Number.NaN, none],
      [-1, none], [100.5, none],
      [0, { value: '0', valueText: '0%', percent: '0%', arc: false }],
      [100, { value: '100', valueText: '100%', percent: '100%', arc: true }],
    ];
    for (const [percent, expected] of cases) {
      const payload = { product: 'Codex', phase: '准备中' };
      if (percent !== undefined) payload.percent = percent;
      await native.emit(page, 'install-progress', payload);
      await until(() => look(page, (s) => s.panel && {
        value: s.panel.value, valueText: s.panel.valueText, percent: s.panel.percent, arc: s.panel.arc,
      }), expected);
    }
    await page.close();
  });
});

describe('look', () => {
  test('the narrow layout below 450 and the look of the main controls', async () => {
    const page = await browser.open({ load_settings: { value: configured }, load_usage: { value: usage } });
    await until(() => look(page, (s) => s.launch), true);
    const styles = () => page.evaluate(() => {
      const css = (selector) => getComputedStyle(document.querySelector(selector));
      return {
        column: css('.column').padding,
        header: css('.header').marginBottom,
        font: css('body').fontFamily,
        launch: [css('.launch-button').backgroundColor, css('.launch-button').minHeight, css('.launch-button').borderRadius],
        save: [css('.save-button').backgroundColor, css('.save-button').opacity],
      };
    });
    const wide = await styles();
    assert.equal(wide.column, '28px 34px 24px');
    assert.equal(wide.header, '28px');
    assert.match(wide.font, /"Noto Sans CJK SC", sans-serif$/);
    assert.deepEqual(wide.launch, ['rgb(23, 23, 23)', '60px', '12px']);
    assert.deepEqual(wide.save, ['rgb(238, 238, 238)', '0.4']);
    await page.setViewportSize({ width: 440, height: 470 });
    const narrow = await styles();
    assert.equal(narrow.column, '24px 22px 20px');
    assert.equal(narrow.header, '24px');
    await page.close();
  });

  test('reduced motion stills the spokes and the arc', async () => {
    const page = await openLaunching();
    await native.emit(page, 'install-progress', { product: 'Codex', phase: '下载中', percent: 30 });
    await until(() => look(page, (s) => s.panel?.percent), '30%');
    const motion = () => page.evaluate(() => {
      const spoke = getComputedStyle(document.querySelector('.spokes i'));
      return { spoke: spoke.animationName, arc: getComputedStyle(document.getElementById('install-arc')).transitionDuration };
    });
    assert.deepEqual(await motion(), { spoke: 'spoke-fade', arc: '0.2s' });
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.deepEqual(await motion(), { spoke: 'none', arc: '0s' });
    const opacity = await page.evaluate(() => getComputedStyle(document.querySelector('.spokes i')).opacity);
    assert.equal(opacity, '0.65');
    await page.close();
  });
});
