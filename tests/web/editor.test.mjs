// Editing a screen in the page, and the work still there after a reload:
// drive C: is kept in the browser's storage. The editor's own keys (Escape,
// Control+A, the function keys) reach it from the browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prerequisites, usePage, enter, launch, openPage, reloadKept, screenText, waitForScreen } from './browser.mjs';

const needs = await prerequisites();
const { session, start, stop } = usePage(needs, 'editor');
before(start);
after(stop);

const statusLine = async (page) => (await screenText(page)).split('\n')[0];

test('a line typed into screen 2000 and flushed is there after a reload', async () => {
  const { page } = session;
  await page.keyboard.type('2000 EDIT\n');
  await waitForScreen(page, /^scr # 2000 YOURFILE\.SCR/);
  await page.keyboard.type(': KEPT ( -- ) ." kept in the browser" ;');
  await page.keyboard.press('Escape');
  await enter(page, 'FLUSH', 'FLUSH ok');

  await reloadKept(page);
  await enter(page, '2000 LIST', /^: KEPT \( -- \) \." kept in the browser" ;$/);
  await enter(page, '2000 LOAD KEPT', 'kept in the browser');
});

test('a change left unflushed is not kept, as on the PC', async () => {
  const { page } = session;
  await page.keyboard.type('2001 EDIT\n');
  await waitForScreen(page, /^scr # 2001 /);
  await page.keyboard.type('NOT FLUSHED');
  await page.keyboard.press('Escape');
  await reloadKept(page);
  await page.keyboard.type('2001 LIST\n');
  await waitForScreen(page, /^scr 2001 /m);
  assert.doesNotMatch(await screenText(page), /NOT FLUSHED/);
});

test('Control+A goes to the shadow screen and back, F5 deletes a line', async () => {
  const { page } = session;
  await page.keyboard.type('5 EDIT\n');
  await waitForScreen(page, /^scr # 5 VORNE\.SCR/);
  await page.keyboard.press('Control+A');
  await waitForScreen(page, /^scr # 1005 VORNE\.DOW/);
  await page.keyboard.press('Control+A');
  await waitForScreen(page, /^scr # 5 VORNE\.SCR/);
  const before = (await screenText(page)).split('\n')[2];
  assert.notEqual(before.replace(/[-| ]/g, ''), '', 'screen 5 starts with a line of text');
  await page.keyboard.press('F5');
  await page.waitForFunction((line) => window.vorne.screenText().split('\n')[2] !== line, before);
  assert.match(await statusLine(page), /^scr # 5 /);
  await page.keyboard.press('Escape');
  await enter(page, '1 2 + .', '1 2 + . 3 ok');
});

test('Alt+A marks screens, PageDown goes on, Control+A goes between the two marked', async () => {
  const { page } = session;
  await page.keyboard.type('5 EDIT\n');
  await waitForScreen(page, /^scr # 5 VORNE\.SCR/);
  await page.keyboard.press('Alt+A');
  await page.keyboard.press('PageDown');
  await waitForScreen(page, /^scr # 6 VORNE\.SCR/);
  await page.keyboard.press('Alt+A');
  await page.keyboard.press('Control+A');
  await waitForScreen(page, /^scr # 5 VORNE\.SCR/);
  await page.keyboard.press('Control+A');
  await waitForScreen(page, /^scr # 6 VORNE\.SCR/);
  await page.keyboard.press('PageUp');
  await waitForScreen(page, /^scr # 5 VORNE\.SCR/);
  await page.keyboard.press('Escape');
  await enter(page, '2 3 * .', '2 3 * . 6 ok');
});

test('a flushed screen is there when the browser starts again on the same profile', async () => {
  const profile = await mkdtemp(join(tmpdir(), 'vorne-profile-'));
  try {
    const first = await launch(needs, { profile });
    let page = await openPage(first.context, session.server.url);
    await page.keyboard.type('2002 EDIT\n');
    await waitForScreen(page, /^scr # 2002 /);
    await page.keyboard.type('( written yesterday )');
    await page.keyboard.press('Escape');
    await enter(page, 'FLUSH', 'FLUSH ok');
    await page.evaluate(() => window.vorne.saved());
    await first.close();

    const second = await launch(needs, { profile });
    page = await openPage(second.context, session.server.url);
    await enter(page, '2002 LIST', /^\( written yesterday \)$/m);
    await second.close();
  } finally {
    await rm(profile, { recursive: true, force: true });
  }
});
