// The system at the page's keyboard: the sign-ons, a line answered, the
// break by key and by button, and the speed the page shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { prerequisites, usePage, enter, screenText, waitForScreen } from './browser.mjs';

const needs = await prerequisites();
const { session, start, stop } = usePage(needs, 'session');
before(start);
after(stop);

test('the system signs on and answers a typed line', async () => {
  const { page } = session;
  const screen = await screenText(page);
  assert.match(screen, /^Vorne Document Source 1\.0$/m);
  assert.match(screen, /^ {3}0 {7}0 {7}9 {7}5 {4}VORNE\.SCR$/m);
  await enter(page, '1 2 + .', '1 2 + . 3 ok');
  await enter(page, 'XYZ', 'XYZ XYZ ?');
});

test('Control+Break stops a runaway loop, and the prompt comes back', async () => {
  const { page } = session;
  await enter(page, ': FOREVER BEGIN AGAIN ;', ': FOREVER BEGIN AGAIN ; ok');
  await page.keyboard.type('FOREVER\n');
  await page.waitForTimeout(300);
  assert.doesNotMatch(await screenText(page), /break/);
  await page.keyboard.press('Control+Pause');
  await waitForScreen(page, 'FOREVER FOREVER break');
  await enter(page, '6 7 * .', '6 7 * . 42 ok');
});

test('the Break button breaks as the key does', async () => {
  const { page } = session;
  await page.keyboard.type('CLS FOREVER\n');
  await page.waitForTimeout(300);
  await page.click('#break');
  await waitForScreen(page, 'FOREVER break');
  await enter(page, '5 .', '5 . 5 ok');
});

test('the page shows the speed while the system computes', async () => {
  const { page } = session;
  await enter(page, ': T ( n -- ) 0 SWAP FOR 10000 FOR I 3 * + NEXT NEXT DROP ;', 'DROP ; ok');
  await enter(page, '400 T 9 .', '400 T 9 . 9 ok', 60000);
  const shown = await page.textContent('#speed');
  const figure = /^([\d.]+) million instructions a second$/.exec(shown);
  assert.ok(figure, `the speed shown: "${shown}"`);
  assert.ok(Number(figure[1]) > 0);
});

test('BYE ends the system, and the page says so', async () => {
  const { page } = session;
  await page.keyboard.type('BYE\n');
  await page.waitForFunction(() => window.vorne.ended());
  assert.match(await page.textContent('#state'), /^The system has ended \(status 0\)\. Drive C: is kept/);
});
