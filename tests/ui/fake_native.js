// A fake native side for the page tests, injected before any page script as
// the window host injects its own: it provides `ztHost` to the page's bridge
// and `fakeNative` to the test, which decides how each command answers
// (at once, or held until the test settles it) and broadcasts events.
(() => {
  const calls = [];
  const behaviours = new Map();
  const held = [];
  const host = {
    receive: null,
    post(text) {
      const { id, command, args } = JSON.parse(text);
      calls.push({ command, args });
      const behaviour = behaviours.get(command);
      if (!behaviour) {
        deliver({ kind: 'answer', id, ok: false, message: `command ${command} not found` });
      } else if (behaviour.hold) {
        held.push({ id, command });
      } else if ('value' in behaviour) {
        deliver({ kind: 'answer', id, ok: true, value: behaviour.value });
      } else {
        deliver({ kind: 'answer', id, ok: false, message: behaviour.message });
      }
    },
  };
  // Answers and events arrive as separate callbacks, never inside the call
  // that caused them, as they do from the real host. Microtasks keep them
  // independent of the fake clock.
  function deliver(message) {
    Promise.resolve().then(() => host.receive && host.receive(message));
  }
  function settle(command, message) {
    const index = held.findIndex((request) => request.command === command);
    if (index < 0) throw new Error(`no held ${command} request`);
    const [request] = held.splice(index, 1);
    deliver({ kind: 'answer', id: request.id, ...message });
  }
  Object.defineProperty(window, 'ztHost', { value: host });
  window.fakeNative = {
    calls,
    // { value } answers with a record, { message } fails, { hold: true } waits for resolve/reject.
    set(command, behaviour) { behaviours.set(command, behaviour); },
    count(command) { return calls.filter((call) => call.command === command).length; },
    held(command) { return held.filter((request) => request.command === command).length; },
    resolve(command, value) { settle(command, { ok: true, value }); },
    reject(command, message) { settle(command, { ok: false, message }); },
    emit(event, payload) { deliver({ kind: 'event', event, payload }); },
  };
})();
