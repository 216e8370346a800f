// What the main screen shows, as pure functions of its state: texts, derived
// values and enable rules. No DOM and no bridge here, so that Node's own test
// runner can import it as it stands.

export const DASH = '\u2014';

export const texts = Object.freeze({
  readingSettings: '正在读取设置…',
  settingsUnreadable: '无法读取设置，请重新输入 API Key。',
  saving: '正在验证并保存 API Key…',
  launching: '正在同步模型并准备 Codex…',
  placeholderEmpty: '粘贴你的 API Key',
  placeholderSaved: '已保存 ',
  usageFailed: '用量暂不可用，将自动重试',
  usageReading: '正在读取用量…',
  usageNeedsKey: '保存 API Key 后显示用量',
  installProgressName: ' 安装进度',
});

export function initialState() {
  return {
    settings: { configured: false, masked_key: null },
    input: '',
    busy: false,
    loading: true,
    statusText: texts.readingSettings,
    error: false,
    usage: null,
    usageFailed: false,
    usageGeneration: 0,
    installProgress: null,
    launching: false,
  };
}

function isFiniteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

// The plain decimal digits of a non-negative finite number, as its shortest
// round-trip form writes them ("1e-7" becomes "0.0000001"). Rounding works on
// these digits, not on the binary value, so 0.12345 rounds the way it reads.
function plainDecimal(value) {
  const text = String(value);
  const exponentAt = text.indexOf('e');
  if (exponentAt < 0) return text;
  const exponent = Number(text.slice(exponentAt + 1));
  const mantissa = text.slice(0, exponentAt);
  const [whole, fraction = ''] = mantissa.split('.');
  const digits = whole + fraction;
  const point = whole.length + exponent;
  if (point <= 0) return '0.' + '0'.repeat(-point) + digits;
  if (point >= digits.length) return digits + '0'.repeat(point - digits.length);
  return digits.slice(0, point) + '.' + digits.slice(point);
}

// Rounds a non-negative finite number to `places` decimals, half-way cases
// away from zero, and answers [whole digits, fraction digits].
function roundHalfUp(value, places) {
  const [whole, fraction = ''] = plainDecimal(value).split('.');
  const padded = (fraction + '0'.repeat(places + 1)).slice(0, places + 1);
  let digits = whole + padded.slice(0, places);
  if (padded[places] >= '5') {
    const list = digits.split('');
    let i = list.length - 1;
    for (; i >= 0; i -= 1) {
      if (list[i] === '9') {
        list[i] = '0';
      } else {
        list[i] = String(Number(list[i]) + 1);
        break;
      }
    }
    digits = (i < 0 ? '1' : '') + list.join('');
  }
  const split = digits.length - places;
  return [digits.slice(0, split).replace(/^0+(?=\d)/, ''), digits.slice(split)];
}

function groupThousands(whole) {
  return whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// "$1,234.50": at least two, at most four decimals; "—" for no amount.
export function moneyText(amount) {
  if (!isFiniteNumber(amount)) return DASH;
  let [whole, fraction] = roundHalfUp(Math.abs(amount), 4);
  fraction = fraction.replace(/0{1,2}$/, '');
  const isZero = /^0*$/.test(whole + fraction);
  const sign = amount < 0 && !isZero ? '-' : '';
  return `${sign}$${groupThousands(whole)}.${fraction}`;
}

// The percent the meter shows: remaining_percent clamped to 0..100, or null.
export function percentShown(usage) {
  if (!usage || !isFiniteNumber(usage.remaining_percent)) return null;
  return Math.min(100, Math.max(0, usage.remaining_percent));
}

// "42%", "42.3%" or "—".
export function percentText(percent) {
  if (!isFiniteNumber(percent)) return DASH;
  const [whole, fraction] = roundHalfUp(percent, 1);
  return (fraction === '0' ? whole : `${whole}.${fraction}`) + '%';
}

export function usageDescription(state) {
  if (state.usageFailed) return texts.usageFailed;
  if (state.settings.configured && state.usage) {
    return `剩余 ${moneyText(state.usage.remaining_usd)} 美元 · ${state.usage.basis ?? ''}`;
  }
  if (state.settings.configured) return texts.usageReading;
  return texts.usageNeedsKey;
}

// An install-progress percent the ring may draw: a finite number in 0..100.
export function acceptedInstallPercent(percent) {
  return isFiniteNumber(percent) && percent >= 0 && percent <= 100 ? percent : null;
}

export function placeholder(settings) {
  return typeof settings.masked_key === 'string' && settings.masked_key !== ''
    ? texts.placeholderSaved + settings.masked_key
    : texts.placeholderEmpty;
}

export function trimmedInput(state) {
  return state.input.trim();
}

export function controls(state) {
  const idle = !state.busy && !state.loading;
  const typed = trimmedInput(state) !== '';
  return {
    field: idle,
    save: idle && typed,
    launch: idle && state.settings.configured && !typed,
  };
}

export function installView(progress) {
  const percent = progress.percent;
  return {
    label: `${progress.product} · ${progress.phase}`,
    name: progress.product + texts.installProgressName,
    percentText: percent === null ? '' : `${percent}%`,
    valueText: percent === null ? progress.phase : `${percent}%`,
    percent,
  };
}
