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

test('the screen draws the VGA glyphs in the attribute\'s colours', async () => {
  const { page } = session;
  // Row 12: a full block, then an A, yellow on blue (attribute 1Eh); the
  // screen's offset of column c is (12 * 80 + c) * 2.
  await enter(page, 'CLS 219 $B800 1920 LC! $1E $B800 1921 LC! 65 $B800 1922 LC! $1E $B800 1923 LC!', /ok$/m);
  const wrongPixels = () => page.evaluate(async () => {
    const { glyphs, glyphHeight } = await import('./charset.js');
    const context = document.getElementById('screen').getContext('2d');
    const yellow = [0xff, 0xff, 0x55];
    const blue = [0x00, 0x00, 0xaa];
    let wrong = 0;
    for (const [col, code] of [[0, 219], [1, 65]]) {
      const pixels = context.getImageData(col * 8, 12 * glyphHeight, 8, glyphHeight).data;
      for (let y = 0; y < glyphHeight; y++) {
        for (let x = 0; x < 8; x++) {
          const want = glyphs[code * glyphHeight + y] & (0x80 >> x) ? yellow : blue;
          const at = (y * 8 + x) * 4;
          if (want.some((v, i) => pixels[at + i] !== v)) wrong++;
        }
      }
    }
    return wrong;
  });
  // The screen is drawn at the browser's next frame after the cells change.
  await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
  assert.equal(await wrongPixels(), 0);
  const text = (await page.evaluate(() => window.vorne.screenText())).split('\n')[12];
  assert.equal(text, '\u2588A', 'the screen\'s text has the block\'s code point');
});

test('a script types through window.vorne as the keyboard does', async () => {
  const { page } = session;
  await page.evaluate(() => window.vorne.type('HEX FF . DECIMAL\n'));
  await waitForScreen(page, 'HEX FF . DECIMAL FF ok');
  assert.equal(await page.evaluate(() => window.vorne.press('Shift')), false, 'a lone modifier is no key');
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
  assert.match(await page.textContent('#state'), /^The system has ended \(status 0\)\. Drive C: keeps its files/);
});
