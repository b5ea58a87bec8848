// The browser tests' harness: the page served from build-web on a port of
// the loopback, and Debian's Chromium (found on PATH, or VORNE_CHROMIUM)
// driven through its DevTools protocol by playwright-core, headless, with a
// new empty profile for each browser.
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

// A static file server for `folder`, as any would serve the page.
export async function serve(folder) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    if (!file.startsWith(folder)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export function findChromium() {
  if (process.env.VORNE_CHROMIUM) return process.env.VORNE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  return null;
}

// What the browser tests need: the page (make web), Chromium and
// playwright-core (npm ci in tests/web). Without one of them the tests are
// skipped (status 77, which CTest reports as skipped), and fail under CI.
export async function prerequisites() {
  const pageFolder = process.env.VORNE_WEB_PAGE ?? new URL('../../build-web', import.meta.url).pathname;
  const missing = [];
  if (!existsSync(join(pageFolder, 'vorne.js'))) missing.push(`the page (${pageFolder}/vorne.js: make web)`);
  const executable = findChromium();
  if (!executable) missing.push('chromium (not on PATH; VORNE_CHROMIUM names another)');
  let chromium = null;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch {
    missing.push('playwright-core (npm ci in tests/web)');
  }
  if (missing.length) {
    const what = `the browser tests need ${missing.join(', ')}`;
    if (process.env.CI === 'true') {
      console.error(`error: ${what}`);
      process.exit(1);
    }
    console.log(`# skipped: ${what}`);
    process.exit(77);
  }
  return { pageFolder, executable, chromium };
}

// A headless Chromium with a profile of its own, removed when it closes.
// The sandbox needs an unprivileged user: as root it is turned off.
// With `profile`, the browser keeps that folder (another browser may open
// it after this one has closed, as the same user's browser tomorrow).
export async function launch({ chromium, executable: executablePath }, { profile: kept } = {}) {
  const profile = kept ?? await mkdtemp(join(tmpdir(), 'vorne-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: { width: 680, height: 500 },
  });
  return {
    context,
    close: async () => {
      await context.close();
      if (!kept) await rm(profile, { recursive: true, force: true });
    },
  };
}

// Waits until the screen's text holds `text` (a string or a pattern).
export async function waitForScreen(page, text, timeout = 20000) {
  const pattern = typeof text === 'string' ? text : text.source;
  try {
    await page.waitForFunction(
      ([p, literal]) => {
        const screen = window.vorne?.screenText?.() ?? '';
        return literal ? screen.includes(p) : new RegExp(p, 'm').test(screen);
      },
      [pattern, typeof text === 'string'], { timeout, polling: 50 });
  } catch (error) {
    const screen = await page.evaluate(() => window.vorne?.screenText?.() ?? '(no screen)');
    throw new Error(`the screen never showed ${text}:\n${screen}`);
  }
}

// Opens the page and waits for the system's first answer.
export async function openPage(context, url) {
  const page = context.pages()[0] ?? await context.newPage();
  await page.goto(url);
  return started(page);
}

// After a load or a reload: the PC started and waiting at its first "hi".
export async function started(page) {
  await page.waitForFunction(() => window.vorne?.started, null, { timeout: 20000 });
  await page.evaluate(() => window.vorne.started);
  await waitForScreen(page, /^hi$/);
  await page.locator('#screen').focus();
  return page;
}

// Once what the PC wrote is in the browser's storage: the page loaded
// again, and the PC started anew on the drive it kept.
export async function reloadKept(page) {
  await page.evaluate(() => window.vorne.saved());
  await page.reload();
  return started(page);
}

export const screenText = (page) => page.evaluate(() => window.vorne.screenText());

// Types a line and waits for the system's answer to it on the screen.
export async function enter(page, line, answer, timeout) {
  await page.keyboard.type(`${line}\n`);
  await waitForScreen(page, answer, timeout);
}

// The page as the test left it, kept as the test's artifact.
export async function keepScreenshot(page, name) {
  const folder = process.env.VORNE_ARTIFACTS;
  if (!page || !folder) return;
  await mkdir(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `${name}.png`) });
}

// The server, the browser and the page for one file of tests.
export function usePage(needs, name) {
  const session = {};
  return {
    session,
    start: async () => {
      session.server = await serve(needs.pageFolder);
      session.browser = await launch(needs);
      session.page = await openPage(session.browser.context, session.server.url);
    },
    stop: async () => {
      await keepScreenshot(session.page, name);
      await session.browser?.close();
      session.server?.close();
    },
  };
}
