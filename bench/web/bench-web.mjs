// bench-web: the same Forth loop in the native vorne and in the web page
// (headless Chromium), best of three runs each, and the ratio. Needs
// `make web` and `npm ci` in tests/web:
//     node bench/web/bench-web.mjs [TIMES]
// The loop is bench-forth's: T runs 10000 FOR I 3 * + NEXT TIMES times.
// Each time is the run of `TIMES T` less that of `0 T`, so that start-up,
// typing and drawing count in neither.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { prerequisites, serve, launch, openPage, enter } from '../../tests/web/browser.mjs';

const times = Number(process.argv[2] ?? 1000);
const runs = 3;
const top = new URL('../..', import.meta.url).pathname;
const definition = ': T ( n -- ) 0 SWAP FOR 10000 FOR I 3 * + NEXT NEXT DROP ;';

function native(n) {
  const drive = mkdtempSync(join(tmpdir(), 'bench-web-'));
  cpSync(join(top, 'build/workspace-files'), drive, { recursive: true });
  const started = process.hrtime.bigint();
  execFileSync(join(top, 'build/vorne'), ['--root', drive, '--batch'], { input: `${definition}\n${n} T\nBYE\n` });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  rmSync(drive, { recursive: true, force: true });
  return seconds;
}

async function web(page, n) {
  const started = performance.now();
  await enter(page, `${n} T 7 .`, `${n} T 7 . 7 ok`, 600000);
  const seconds = (performance.now() - started) / 1000;
  await enter(page, 'CLS', /^ok$/m);
  return seconds;
}

const best = async (f) => {
  let seconds = Infinity;
  for (let i = 0; i < runs; i++) seconds = Math.min(seconds, await f());
  return seconds;
};

const needs = await prerequisites();
const nativeSeconds = (await best(() => native(times))) - (await best(() => native(0)));

const server = await serve(needs.pageFolder);
const browser = await launch(needs);
const page = await openPage(browser.context, server.url);
await enter(page, definition, 'DROP ; ok');
const webSeconds = (await best(() => web(page, times))) - (await best(() => web(page, 0)));
const shown = await page.textContent('#speed');
await browser.close();
server.close();

const instructions = times * 230000;  // about 23 instructions a turn of the inner loop
console.log(`loop: ${times} T (10000 FOR I 3 * + NEXT, ${times} times), best of ${runs}`);
console.log(`native vorne   ${nativeSeconds.toFixed(3)} s   ~${(instructions / nativeSeconds / 1e6).toFixed(0)} M/s`);
console.log(`web page       ${webSeconds.toFixed(3)} s   ~${(instructions / webSeconds / 1e6).toFixed(0)} M/s   (the page showed: ${shown})`);
console.log(`the page takes ${(webSeconds / nativeSeconds).toFixed(2)} times as long`);
