// The status page: the bridge's terminals, today's operations, the entries in doubt, and a
// test payment; everything through the client module a web till uses.
import { Bridge } from "/veska-bridge.js";

const $ = (id) => document.getElementById(id);
let bridge = null;
let running = null;

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text === null || text === undefined ? "" : String(text);
  if (className) td.className = className;
  return td;
}

function say(text) {
  $("status").textContent = text;
}

function useToken(token) {
  sessionStorage.setItem("veska-token", token);
  bridge = new Bridge(location.origin, token);
  refresh();
}

async function refresh() {
  if (!bridge) return say("Give the token to see the terminals.");
  try {
    const terminals = await bridge.terminals();
    const body = $("terminals").tBodies[0];
    body.replaceChildren();
    const select = $("test-terminal");
    const chosen = select.value;
    select.replaceChildren();
    for (const t of terminals) {
      const row = body.insertRow();
      row.dataset.terminal = t.name;
      cell(row, t.name);
      cell(row, t.port);
      cell(row, t.state.replace("_", " "), "state-" + t.state);
      cell(row, t.last_operation ? t.last_operation.operation + " " + t.last_operation.code : "");
      const option = new Option(t.name + (t.simulator ? " (simulator)" : ""), t.name);
      select.add(option);
    }
    const simulator = terminals.find((t) => t.simulator);
    select.value = chosen || (simulator ? simulator.name : terminals.length ? terminals[0].name : "");
    await journal();
    say("Up to date at " + new Date().toLocaleTimeString());
  } catch (e) {
    say(e.status === 401 ? "The token is not the bridge's." : "The bridge does not answer: " + e.message);
  }
}

async function journal() {
  const today = await bridge.journal({ today: 1 });
  const body = $("today").tBodies[0];
  body.replaceChildren();
  for (const e of today.reverse()) {
    const row = body.insertRow();
    cell(row, e.id);
    cell(row, e.started_local);
    cell(row, e.operation);
    cell(row, e.state === "in-doubt" ? "?" : e.result === null ? "-" : e.result || "none");
    cell(row, e.state, e.state === "in-doubt" ? "in-doubt" : "");
    cell(row, e.duration_ms === null ? "" : e.duration_ms + " ms");
  }
  const doubt = await bridge.journal({ in_doubt: 1 });
  const rows = $("doubt").tBodies[0];
  rows.replaceChildren();
  for (const e of doubt) {
    const row = rows.insertRow();
    row.dataset.entry = e.id;
    cell(row, e.id);
    cell(row, e.started_local);
    cell(row, e.operation);
    cell(row, e.port);
    const td = row.insertCell();
    const note = document.createElement("input");
    note.placeholder = "what was found";
    note.className = "resolve-note";
    const button = document.createElement("button");
    button.textContent = "Resolve";
    button.className = "resolve";
    button.onclick = async () => {
      if (!note.value) return note.focus();
      await bridge.resolve(e.id, note.value);
      refresh();
    };
    td.append(note, button);
  }
}

function log(text) {
  const li = document.createElement("li");
  li.textContent = text;
  $("test-log").append(li);
}

async function testPayment(event) {
  event.preventDefault();
  if (!bridge || running) return;
  const terminal = $("test-terminal").value;
  const amount = parseInt($("test-amount").value, 10);
  $("test-log").replaceChildren();
  $("test-outcome").textContent = "";
  $("test-outcome").className = "";
  const controller = new AbortController();
  running = controller;
  $("test-start").disabled = true;
  $("test-cancel").disabled = false;
  try {
    const outcome = await bridge.run(terminal, { operation: "Payment", amount }, {
      started: (e) => log("started " + e.operation_id),
      display: (e) => log("display: " + e.text),
      print: (e) => log("print: " + e.text),
      intermediate: (e) => log("intermediate: " + e.text),
      abortSent: () => log("abort sent"),
      input: (e) => {
        log("input requested: " + e.text);
        return { items: {} };
      },
    }, { signal: controller.signal });
    // The authorisation and the card as the terminal gave them (the bridge masks card numbers).
    const items = ["0014", "0015"].filter((t) => outcome.response[t]).map((t) => t + " " + outcome.response[t]);
    $("test-outcome").textContent = [outcome.code, outcome.message, ...items].filter(Boolean).join(" · ");
    $("test-outcome").className = outcome.ok ? "ok" : "refused";
  } catch (e) {
    $("test-outcome").textContent = "Not started: " + e.message;
    $("test-outcome").className = "refused";
  } finally {
    running = null;
    $("test-start").disabled = false;
    $("test-cancel").disabled = true;
    refresh();
  }
}

window.addEventListener("DOMContentLoaded", () => {
  const fromHash = new URLSearchParams(location.hash.slice(1)).get("token");
  if (fromHash) history.replaceState(null, "", location.pathname);
  const token = fromHash || sessionStorage.getItem("veska-token");
  $("token-form").onsubmit = (e) => {
    e.preventDefault();
    useToken($("token").value.trim());
  };
  $("test-form").onsubmit = testPayment;
  $("test-cancel").onclick = () => running && running.abort();
  if (token) useToken(token);
  else say("Give the token to see the terminals.");
  setInterval(refresh, 3000);
});
