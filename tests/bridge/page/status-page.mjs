// The status page in headless Chromium (Debian's, driven by playwright-core): the terminals,
// the entry in doubt settled with its button, a test payment approved and one cancelled.
// Run by harness.py (BRIDGE_URL, BRIDGE_TOKEN); SCREENSHOTS names a folder for the pictures.
import { chromium } from "playwright-core";
import assert from "node:assert/strict";

const url = process.env.BRIDGE_URL;
const token = process.env.BRIDGE_TOKEN;
const shots = process.env.SCREENSHOTS;

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox"],
});
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 560 } });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  await page.goto(url + "#token=" + token);
  // The token leaves the address bar once read.
  await page.waitForFunction(() => location.hash === "");

  const lane = page.locator('#terminals tbody tr[data-terminal="lane1"]');
  await lane.waitFor();
  assert.match(await lane.textContent(), /lane1.*idle/);

  // The entry the killed bridge left in doubt, settled from the page.
  const doubt = page.locator("#doubt tbody tr");
  await doubt.first().waitFor();
  assert.equal(await doubt.count(), 1);
  assert.match(await doubt.first().textContent(), /Payment/);
  if (shots) await page.screenshot({ path: shots + "/bridge-status.png" });
  await doubt.first().locator(".resolve-note").fill("declined, checked on the terminal");
  await doubt.first().locator(".resolve").click();
  await page.waitForFunction(() => document.querySelectorAll("#doubt tbody tr").length === 0);

  // A test payment, approved.
  await page.selectOption("#test-terminal", "lane1");
  await page.fill("#test-amount", "1250");
  await page.click("#test-start");
  await page.waitForFunction(() => document.getElementById("test-outcome").textContent !== "");
  assert.match(await page.textContent("#test-outcome"), /^0000 · .* · 0014 A1B2C3 · 0015 411111\*{6}1111$/);
  assert.match(await page.textContent("#test-log"), /display: Inserez carte/);
  if (shots) await page.screenshot({ path: shots + "/bridge-payment.png" });

  // One cancelled while the terminal waits for the card.
  await page.click("#test-start");
  await page.waitForFunction(() => /display/.test(document.getElementById("test-log").textContent));
  assert.equal(await page.isEnabled("#test-cancel"), true);
  // A cashier's press comes a moment after the display, once the terminal has had its answer.
  await page.waitForTimeout(200);
  await page.click("#test-cancel");
  await page.waitForFunction(() => document.getElementById("test-outcome").textContent !== "");
  assert.match(await page.textContent("#test-outcome"), /^1019/);
  assert.match(await page.textContent("#test-log"), /abort sent/);
  await page.waitForFunction(() => document.querySelectorAll("#today tbody tr").length >= 3);
  assert.deepEqual(errors, []);
  // No card number in clear anywhere on the page.
  assert.doesNotMatch(await page.content(), /4111111111111111/);
  console.log("status page: in doubt settled, payment approved, payment cancelled");
} finally {
  await browser.close();
}
