// examples/web/veska-bridge.js as a web till uses it, in Node (fetch, WebSocket): an input
// request answered, a payment cancelled from an AbortSignal, one approved with its events.
import assert from "node:assert/strict";
import { Bridge } from "../../examples/web/veska-bridge.js";

const bridge = new Bridge(process.env.BRIDGE_URL, process.env.BRIDGE_TOKEN);

const asked = [];
const echo = await bridge.run("lane1", { operation: "EchoTest" }, {
  input: (e) => {
    asked.push(e.text);
    return { items: { "0030": "150" } };
  },
});
assert.equal(echo.code, "0000");
assert.deepEqual(asked, ["Pourboire ?"]);
console.log("ok   input answered: 0000");

const controller = new AbortController();
const cancelled = await bridge.run("lane1", { operation: "Payment", amount: 1250, currency: "EUR" }, {
  // A moment after the display, as a cashier would: the terminal has had its answer.
  display: () => setTimeout(() => controller.abort(), 200),
}, { signal: controller.signal });
assert.equal(cancelled.code, "1019");
assert.equal(cancelled.ok, false);
console.log("ok   cancelled: 1019");

const seen = [];
const approved = await bridge.run("lane1", { operation: "Payment", amount: 1250, currency: "EUR" }, {
  display: (e) => seen.push("display " + e.text),
  print: (e) => seen.push("print " + e.text),
});
assert.equal(approved.code, "0000");
assert.equal(approved.response["0014"], "A1B2C3");
assert.equal(approved.response["0015"], "411111******1111");
assert.deepEqual(seen, ["display Inserez carte", "print CARTE 4111 11** **** 1111"]);
assert.equal((await bridge.operation(approved.id)).state, "ended");
await assert.rejects(bridge.start("lane9", { operation: "EchoTest" }), (e) => e.status === 404);
console.log("ok   approved with its events, card number masked");
