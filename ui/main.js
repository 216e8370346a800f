// The main screen: its state, what each command answer and event does to it,
// the usage polling, and drawing the state into the page.
import { invoke, listen } from './bridge.js';
import {
  acceptedInstallPercent,
  controls,
  initialState,
  installView,
  moneyText,
  percentShown,
  percentText,
  placeholder,
  texts,
  trimmedInput,
  usageDescription,
} from './view.js';

const POLL_INTERVAL_MS = 60_000;
// The ring's circle: radius 28 in a 64 box.
const RING_CIRCUMFERENCE = 2 * Math.PI * 28;

const state = initialState();
const $ = (id) => document.getElementById(id);
const view = {
  input: $('key-input'),
  save: $('save-button'),
  percent: $('percent-text'),
  bar: $('usage-bar'),
  barFill: $('usage-bar-fill'),
  tooltip: $('usage-tooltip'),
  today: $('today-value'),
  todayUnavailable: $('today-unavailable'),
  launch: $('launch-button'),
  panel: $('install-panel'),
  ring: $('install-ring'),
  arc: $('install-arc'),
  installPercent: $('install-percent'),
  installLabel: $('install-label'),
  status: $('status'),
  statusSpinner: $('status-spinner'),
  statusText: $('status-text'),
};

// Usage polling: one run per (configured, usage generation); a new run drops
// the answers of the old one.
let polling = null;
let screenGone = false;

function startPolling(generation) {
  const run = { generation, stopped: false, pending: false, timer: 0 };
  const request = () => {
    if (run.stopped || run.pending) return;
    run.pending = true;
    invoke('load_usage').then(
      (usage) => {
        run.pending = false;
        if (run.stopped) return;
        state.usage = usage;
        state.usageFailed = false;
        render();
      },
      () => {
        run.pending = false;
        if (run.stopped) return;
        state.usage = null;
        state.usageFailed = true;
        render();
      },
    );
  };
  run.stop = () => {
    run.stopped = true;
    clearInterval(run.timer);
  };
  request();
  run.timer = setInterval(request, POLL_INTERVAL_MS);
  return run;
}

function syncPolling() {
  const wanted = state.settings.configured && !screenGone ? state.usageGeneration : null;
  if (polling && polling.generation === wanted) return;
  if (polling) {
    polling.stop();
    polling = null;
  }
  if (wanted !== null) polling = startPolling(wanted);
}

function setAttribute(element, name, value) {
  if (value === null || value === undefined) element.removeAttribute(name);
  else element.setAttribute(name, String(value));
}

function renderUsage() {
  const percent = percentShown(state.usage);
  const description = usageDescription(state);
  view.percent.textContent = percentText(percent);
  view.barFill.style.width = `${percent ?? 0}%`;
  setAttribute(view.bar, 'aria-valuenow', percent);
  view.bar.setAttribute('aria-valuetext', description);
  view.tooltip.textContent = description;
  view.today.textContent = moneyText(state.usage?.today_usd);
  view.todayUnavailable.hidden = !state.usageFailed;
}

function renderInstall() {
  const progress = state.installProgress;
  view.launch.hidden = progress !== null;
  view.panel.hidden = progress === null;
  if (progress === null) return;
  const shown = installView(progress);
  view.ring.setAttribute('aria-label', shown.name);
  setAttribute(view.ring, 'aria-valuenow', shown.percent);
  view.ring.setAttribute('aria-valuetext', shown.valueText);
  // No arc at all without a percent: a zero-length dash would still draw its round caps.
  view.arc.classList.toggle('empty', !shown.percent);
  view.arc.style.strokeDasharray = `${RING_CIRCUMFERENCE}`;
  view.arc.style.strokeDashoffset = `${RING_CIRCUMFERENCE * (1 - (shown.percent ?? 0) / 100)}`;
  view.installPercent.textContent = shown.percentText;
  view.installPercent.hidden = shown.percentText === '';
  view.installLabel.textContent = shown.label;
}

function renderStatus() {
  view.status.hidden = state.statusText === '';
  view.status.classList.toggle('error', state.error);
  // A failure is announced at once; progress is announced when the reader is idle.
  view.status.setAttribute('role', state.error ? 'alert' : 'status');
  view.status.setAttribute('aria-live', state.error ? 'assertive' : 'polite');
  view.statusSpinner.hidden = !state.busy;
  view.statusText.textContent = state.statusText;
}

function render() {
  const enabled = controls(state);
  view.input.disabled = !enabled.field;
  view.input.placeholder = placeholder(state.settings);
  if (view.input.value !== state.input) view.input.value = state.input;
  view.save.disabled = !enabled.save;
  view.launch.disabled = !enabled.launch;
  renderUsage();
  renderInstall();
  renderStatus();
  syncPolling();
}

async function save() {
  const key = trimmedInput(state);
  if (key === '' || state.busy || state.loading) return;
  state.busy = true;
  state.error = false;
  state.statusText = texts.saving;
  render();
  try {
    const outcome = await invoke('save_settings', { key, confirmed: true });
    state.settings = { configured: true, masked_key: outcome?.masked_key ?? null };
    state.usage = null;
    state.usageFailed = false;
    state.usageGeneration += 1;
    state.input = '';
    state.statusText = '';
  } catch (message) {
    state.error = true;
    state.statusText = String(message);
  } finally {
    state.busy = false;
    render();
  }
}

async function launch() {
  if (!state.settings.configured || state.busy || trimmedInput(state) !== '') return;
  state.launching = true;
  state.installProgress = null;
  state.busy = true;
  state.error = false;
  state.statusText = texts.launching;
  render();
  try {
    await invoke('launch_codex');
    state.statusText = '';
  } catch (message) {
    state.error = true;
    state.statusText = String(message);
  } finally {
    state.launching = false;
    state.installProgress = null;
    state.busy = false;
    render();
  }
}

function subscribe(event, handler) {
  try {
    listen(event, handler);
  } catch {
    // The screen still works without progress sentences.
  }
}

subscribe('setup-progress', (payload) => {
  state.statusText = typeof payload?.message === 'string' ? payload.message : '';
  state.installProgress = null;
  render();
});

subscribe('install-progress', (payload) => {
  if (!state.launching) return;
  state.installProgress = {
    product: String(payload?.product ?? ''),
    phase: String(payload?.phase ?? ''),
    percent: acceptedInstallPercent(payload?.percent),
  };
  state.statusText = '';
  render();
});

view.input.addEventListener('input', () => {
  state.input = view.input.value;
  state.error = false;
  render();
});
view.input.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.isComposing) {
    event.preventDefault();
    save();
  }
});
view.save.addEventListener('click', save);
view.launch.addEventListener('click', launch);
window.addEventListener('pagehide', () => {
  screenGone = true;
  syncPolling();
});

render();
invoke('load_settings').then(
  (settings) => {
    state.settings = {
      configured: settings?.configured === true,
      masked_key: typeof settings?.masked_key === 'string' ? settings.masked_key : null,
    };
    state.statusText = '';
  },
  () => {
    state.error = true;
    state.statusText = texts.settingsUnreadable;
  },
).finally(() => {
  state.loading = false;
  render();
});
