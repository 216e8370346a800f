// The page's only way to the native side: invoke a command, listen to an
// event. The window host (or a test's fake) provides `globalThis.ztHost`
// before any page script runs: `post(text)` sends one request, and the host
// calls `receive(message)` with each answer and event. Nothing here knows
// which host that is.

const host = globalThis.ztHost;
const pending = new Map();
const listeners = new Map();
let nextId = 1;

function deliverEvent(event, payload) {
  const handlers = listeners.get(event);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (error) {
      // One listener's fault must not keep the event from the others.
      console.error(error);
    }
  }
}

function deliverAnswer(message) {
  const request = pending.get(message.id);
  if (!request) return;
  pending.delete(message.id);
  if (message.ok === true) request.resolve(message.value ?? null);
  else request.reject(typeof message.message === 'string' ? message.message : String(message.message));
}

if (host) {
  host.receive = (message) => {
    if (!message || typeof message !== 'object') return;
    if (message.kind === 'answer') deliverAnswer(message);
    else if (message.kind === 'event' && typeof message.event === 'string') deliverEvent(message.event, message.payload);
  };
}

// Resolves with the command's result record, or rejects with its message text.
export function invoke(command, args = {}) {
  return new Promise((resolve, reject) => {
    if (!host) {
      reject('no native host');
      return;
    }
    const id = nextId;
    nextId += 1;
    pending.set(id, { resolve, reject });
    try {
      host.post(JSON.stringify({ id, command, args }));
    } catch (error) {
      pending.delete(id);
      reject(String(error?.message ?? error));
    }
  });
}

// Calls `handler(payload)` for each `event`; answers the function that stops it.
export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  const handlers = listeners.get(event);
  const entry = (payload) => handler(payload);
  handlers.add(entry);
  return () => {
    handlers.delete(entry);
  };
}
