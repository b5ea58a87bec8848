// Files in and out of the page's drive C:: a document dropped on the
// screen and loaded, a file and the printer's output downloaded.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prerequisites, usePage, enter, reloadKept } from './browser.mjs';

const needs = await prerequisites();
const { session, start, stop } = usePage(needs, 'files');
let folder;
before(async () => {
  folder = await mkdtemp(join(tmpdir(), 'vorne-web-files-'));
  await start();
});
after(async () => {
  await stop();
  await rm(folder, { recursive: true, force: true });
});

// A WordPerfect document made by vorne-wp from its notation.
async function document(name, notation) {
  const source = join(folder, `${name}.txt`);
  const made = join(folder, name);
  await writeFile(source, notation);
  execFileSync(process.env.VORNE_WP ?? 'vorne-wp', ['make', source, made]);
  return readFile(made);
}

// Drops files on the screen as the browser does for files dragged there.
async function dropFiles(page, files) {
  const transfer = await page.evaluateHandle((list) => {
    const dataTransfer = new DataTransfer();
    for (const [fileName, data] of list) dataTransfer.items.add(new File([new Uint8Array(data)], fileName));
    return dataTransfer;
  }, files.map(([name, bytes]) => [name, Array.from(bytes)]));
  await page.dispatchEvent('#screen', 'drop', { dataTransfer: transfer });
}

async function drop(page, name, bytes) {
  await dropFiles(page, [[name, bytes]]);
  await page.waitForFunction((n) => window.vorne.files().includes(n), name);
  await page.locator('#screen').focus();
}

test('a document dropped on the screen is on drive C: and loads, after a reload too', async () => {
  const { page } = session;
  const bytes = await document('GREET.WP', ': GREET ( -- ) ." dropped in " ;\n`{bold}GREET`{/bold}\n');
  await drop(page, 'GREET.WP', bytes);
  await enter(page, 'INCLUDE GREET.WP', 'INCLUDE GREET.WP dropped in ok');
  await enter(page, 'ATTRIBUTE @ .', 'ATTRIBUTE @ . 0 ok');

  await reloadKept(page);
  await enter(page, 'INCLUDE GREET.WP', 'INCLUDE GREET.WP dropped in ok');
});

test('a file chosen with the file button is on drive C:', async () => {
  const { page } = session;
  const source = Buffer.from(': CHOSEN ( -- ) 6 7 * . ;\r\nCHOSEN\r\n');
  await page.setInputFiles('#upload', { name: 'CHOSEN.TXT', mimeType: 'text/plain', buffer: source });
  await page.waitForFunction(() => window.vorne.files().includes('CHOSEN.TXT'));
  await page.locator('#screen').focus();
  await enter(page, 'INCLUDE CHOSEN.TXT', 'INCLUDE CHOSEN.TXT 42 ok');
});

test('a dropped name that is a path out of drive C: is refused', async () => {
  const { page } = session;
  const before = await page.evaluate(() => window.vorne.files());
  await dropFiles(page, [['..', Buffer.from('x')], ['../image/program.bin', Buffer.from('x')]]);
  await page.waitForFunction(() => /not a file name/.test(document.getElementById('state').textContent));
  assert.deepEqual(await page.evaluate(() => window.vorne.files()), before);
  await page.locator('#screen').focus();
  await enter(page, '1 2 + .', '1 2 + . 3 ok');  // the system's own program.bin runs on
});

test('a file of drive C: downloads as it stands there', async () => {
  const { page } = session;
  await enter(page, 'SAVE MINE.EXE', 'SAVE MINE.EXE ok');
  await page.locator('#files').focus();
  await page.selectOption('#files', 'MINE.EXE');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'MINE.EXE');
  const saved = await readFile(await download.path());
  assert.equal(saved.subarray(0, 2).toString('latin1'), 'MZ');
  const onDrive = await page.evaluate(() => window.vorne.readFile('MINE.EXE'));
  assert.deepEqual(Array.from(saved), onDrive);
});

test('the printer\'s output downloads as text', async () => {
  const { page } = session;
  await page.locator('#screen').focus();
  await enter(page, '>PRN 6 7 * . >SCR', '>SCR ok');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#printer')]);
  assert.equal(download.suggestedFilename(), 'printer.txt');
  assert.match(await readFile(await download.path(), 'utf8'), /42 /);
});
