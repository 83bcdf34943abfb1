// A web till's client of veska-bridge: run an operation on a terminal and follow its events.
//
//   import { Bridge } from "./veska-bridge.js";
//   const bridge = new Bridge("http://127.0.0.1:8765", token);
//   const outcome = await bridge.run("lane1", { operation: "Payment", amount: 1250, currency: "EUR" }, {
//     display: (e) => screen.textContent = e.text,
//     input: async (e) => ({ items: { "0030": await ask(e.text) } }),
//   });
//   if (outcome.ok) ... else show(outcome.message);
//
// The events come on a WebSocket that reconnects by itself and asks for what it missed (each
// event has a sequence number); the outcome is read by id when the socket is gone, so that a
// payment's outcome is never lost to a dropped connection.
export class BridgeError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export class Bridge {
  constructor(base, token) {
    this.base = base.replace(/\/$/, "");
    this.token = token;
  }

  async request(method, path, body) {
    const init = { method, headers: { Authorization: "Bearer " + this.token } };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    const response = await fetch(this.base + path, init);
    const data = await response.json().catch(() => ({}));
    if (!response.ok) throw new BridgeError(response.status, data.error || response.statusText);
    return data;
  }

  terminals() {
    return this.request("GET", "/v1/terminals").then((r) => r.terminals);
  }
  start(terminal, request) {
    return this.request("POST", "/v1/terminals/" + encodeURIComponent(terminal) + "/operations", request);
  }
  operation(id) {
    return this.request("GET", "/v1/operations/" + encodeURIComponent(id));
  }
  cancel(id) {
    return this.request("POST", "/v1/operations/" + encodeURIComponent(id) + "/cancel");
  }
  answer(id, answer) {
    return this.request("POST", "/v1/operations/" + encodeURIComponent(id) + "/input", answer);
  }
  journal(query = {}) {
    const q = new URLSearchParams(query).toString();
    return this.request("GET", "/v1/journal" + (q ? "?" + q : "")).then((r) => r.entries);
  }
  resolve(id, note) {
    return this.request("POST", "/v1/journal/" + encodeURIComponent(id) + "/resolve", { note });
  }

  // The events of a terminal, from after sequence number `after`, to onEvent(event); reconnects
  // after a drop and replays from the last number seen. Returns { close() }.
  follow(terminal, onEvent, after = 0) {
    const url = this.base.replace(/^http/, "ws") + "/v1/terminals/" + encodeURIComponent(terminal) + "/events";
    let last = after;
    let socket = null;
    let closed = false;
    const connect = () => {
      // A browser cannot set headers on a WebSocket: the token travels as a subprotocol.
      socket = new WebSocket(url + (last ? "?after=" + last : ""), ["veska.v1", "veska.bearer." + this.token]);
      socket.onmessage = (m) => {
        const event = JSON.parse(m.data);
        if (typeof event.seq === "number") {
          if (event.seq <= last) return;
          last = event.seq;
        }
        onEvent(event);
      };
      socket.onclose = () => {
        if (!closed) setTimeout(connect, 500);
      };
    };
    connect();
    return {
      close() {
        closed = true;
        if (socket) socket.close();
      },
      get last() {
        return last;
      },
    };
  }

  // Runs an operation and resolves with its outcome. handlers: display, print, intermediate,
  // abortSent, started (each given the event), and input (given the request, returns or
  // resolves with the answer {items: {...}}). options.signal: an AbortSignal that cancels it.
  async run(terminal, request, handlers = {}, options = {}) {
    const state = await this.terminals().then((list) => list.find((t) => t.name === terminal));
    const after = state ? state.last_seq : 0;
    let id = null;
    const early = [];
    let settle;
    const done = new Promise((resolve) => (settle = resolve));
    const handle = (event) => {
      if (id === null) return early.push(event);
      if (event.operation_id !== id) return;
      const call = {
        display: handlers.display,
        print: handlers.print,
        intermediate: handlers.intermediate,
        abort_sent: handlers.abortSent,
        started: handlers.started,
      }[event.type];
      if (call) call(event);
      if (event.type === "input_requested" && handlers.input) {
        Promise.resolve(handlers.input(event))
          .then((answer) => this.answer(id, answer || { items: {} }))
          .catch(() => {});
      }
      if (event.type === "outcome") settle(event.outcome);
      if (event.type === "gap") this.operation(id).then((r) => r.outcome && settle(r.outcome));
    };
    const events = this.follow(terminal, handle, after);
    try {
      const started = await this.start(terminal, request);
      id = started.id;
      if (options.signal) {
        if (options.signal.aborted) this.cancel(id).catch(() => {});
        options.signal.addEventListener("abort", () => this.cancel(id).catch(() => {}));
      }
      early.splice(0).forEach(handle);
      // Should the socket stay away, the outcome is read by id all the same.
      const poll = setInterval(() => {
        this.operation(id)
          .then((r) => r.state === "ended" && settle(r.outcome))
          .catch(() => {});
      }, 2000);
      const outcome = await done;
      clearInterval(poll);
      return Object.assign({ id }, outcome);
    } finally {
      events.close();
    }
  }
}
