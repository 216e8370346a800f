// The screen's texts and rules as pure functions, under Node's own test runner.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  acceptedInstallPercent,
  controls,
  initialState,
  installView,
  moneyText,
  percentShown,
  percentText,
  placeholder,
  usageDescription,
} from '../../ui/view.js';

test('money text: two to four decimals, half-way away from zero, thousands separators', () => {
  const cases = [
    [3, '$3.00'],
    [1234.5, '$1,234.50'],
    [0.12345, '$0.1235'],
    [0.12344, '$0.1234'],
    [0.1, '$0.10'],
    [0.123, '$0.123'],
    [1.00005, '$1.0001'],
    [9.99995, '$10.00'],
    [999999.99999, '$1,000,000.00'],
    [1234567.891, '$1,234,567.891'],
    [0, '$0.00'],
    [-0.00001, '$0.00'],
    [-2.5, '-$2.50'],
    [1e-7, '$0.00'],
    [0.00005, '$0.0001'],
    [1e21, '$1,000,000,000,000,000,000,000.00'],
    [null, '—'],
    [undefined, '—'],
    ['12', '—'],
    [Number.NaN, '—'],
    [Number.POSITIVE_INFINITY, '—'],
  ];
  for (const [amount, expected] of cases) assert.equal(moneyText(amount), expected, `amount ${amount}`);
});

test('percent shown is clamped to 0..100 and absent without a number', () => {
  const cases = [
    [{ remaining_percent: 120 }, 100],
    [{ remaining_percent: -5 }, 0],
    [{ remaining_percent: 33.333 }, 33.333],
    [{ remaining_percent: null }, null],
    [{}, null],
    [null, null],
  ];
  for (const [usage, expected] of cases) assert.equal(percentShown(usage), expected, JSON.stringify(usage));
});

test('percent text rounds to one decimal, half-way up, and drops ".0"', () => {
  const cases = [
    [42, '42%'],
    [42.25, '42.3%'],
    [33.333, '33.3%'],
    [100, '100%'],
    [0, '0%'],
    [99.96, '100%'],
    [0.05, '0.1%'],
    [0.04, '0%'],
    [null, '—'],
  ];
  for (const [percent, expected] of cases) assert.equal(percentText(percent), expected, `percent ${percent}`);
});

test('usage description takes the first rule that applies', () => {
  const configured = { configured: true, masked_key: 'sk-••••cdef' };
  const usage = { remaining_usd: 1234.5, remaining_percent: 40, today_usd: 1, basis: '总额度' };
  const base = initialState();
  const cases = [
    [{ usageFailed: true, settings: configured, usage }, '用量暂不可用，将自动重试'],
    [{ usageFailed: true }, '用量暂不可用，将自动重试'],
    [{ settings: configured, usage }, '剩余 $1,234.50 美元 · 总额度'],
    [{ settings: configured, usage: { ...usage, remaining_usd: null } }, '剩余 — 美元 · 总额度'],
    [{ settings: configured }, '正在读取用量…'],
    [{ usage }, '保存 API Key 后显示用量'],
    [{}, '保存 API Key 后显示用量'],
  ];
  for (const [change, expected] of cases) {
    assert.equal(usageDescription({ ...base, ...change }), expected, JSON.stringify(change));
  }
});

test('an install percent is accepted only as a finite number in 0..100', () => {
  const cases = [
    [0, 0], [42, 42], [100, 100], [99.5, 99.5],
    [-1, null], [101, null], [null, null], [undefined, null], ['50', null],
    [Number.NaN, null], [Number.POSITIVE_INFINITY, null],
  ];
  for (const [percent, expected] of cases) assert.equal(acceptedInstallPercent(percent), expected, `percent ${percent}`);

  assert.deepEqual(installView({ product: 'CC Switch', phase: '安装中', percent: 40 }), {
    label: 'CC Switch · 安装中', name: 'CC Switch 安装进度', percentText: '40%', valueText: '40%', percent: 40,
  });
  assert.deepEqual(installView({ product: 'Codex', phase: '准备中', percent: null }), {
    label: 'Codex · 准备中', name: 'Codex 安装进度', percentText: '', valueText: '准备中', percent: null,
  });
});

test('enable rules of the field, "保存" and the launch button', () => {
  const configured = { configured: true, masked_key: 'sk-••••cdef' };
  const base = { ...initialState(), loading: false };
  const cases = [
    [{ loading: true, settings: configured }, { field: false, save: false, launch: false }],
    [{ loading: true, input: 'sk-abc' }, { field: false, save: false, launch: false }],
    [{}, { field: true, save: false, launch: false }],
    [{ settings: configured }, { field: true, save: false, launch: true }],
    [{ settings: configured, input: 'sk-abc' }, { field: true, save: true, launch: false }],
    [{ settings: configured, input: ' \t\u3000 ' }, { field: true, save: false, launch: true }],
    [{ input: '  sk-abc  ' }, { field: true, save: true, launch: false }],
    [{ settings: configured, busy: true }, { field: false, save: false, launch: false }],
    [{ settings: configured, busy: true, input: 'sk-abc' }, { field: false, save: false, launch: false }],
  ];
  for (const [change, expected] of cases) assert.deepEqual(controls({ ...base, ...change }), expected, JSON.stringify(change));
});

test('placeholder shows the masked key when one is stored', () => {
  assert.equal(placeholder({ configured: true, masked_key: 'sk-••••cdef' }), '已保存 sk-••••cdef');
  assert.equal(placeholder({ configured: false, masked_key: '••••••••' }), '已保存 ••••••••');
  assert.equal(placeholder({ configured: false, masked_key: null }), '粘贴你的 API Key');
});
