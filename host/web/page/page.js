// The page: the PC (vorne.js, the machine as WebAssembly) with its screen,
// keyboard and drive C:, the buttons around them, and `window.vorne`, by
// which a script drives the page as a user would (the browser tests do).
import { Screen } from './screen.js';
import { Drive, dosName, plainName, printerText } from './drive.js';

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const screen = new Screen(canvas);
const state = (text) => { $('state').textContent = text; };
const drive = new Drive(state);

const breakCode = -1;  // what a key wait ends with on a break

// The keyboard: keys typed ahead wait here until the PC asks for them.
class Keyboard {
  constructor() {
    this.keys = [];
    this.waiter = null;
    this.breakPending = false;
  }

  press(code) {
    if (this.waiter) this.release(code);
    else this.keys.push(code);
  }

  pressBreak() {
    this.breakPending = true;
    this.keys.length = 0;  // the BIOS empties the type-ahead on a break
    if (this.waiter) this.release(breakCode);
  }

  release(code) {
    const waiter = this.waiter;
    this.waiter = null;
    waiter(code);
  }

  poll() { return this.keys.length ? this.keys.shift() : -1; }

  wait() {
    if (this.breakPending) return Promise.resolve(breakCode);
    if (this.keys.length) return Promise.resolve(this.keys.shift());
    return new Promise((resolve) => { this.waiter = resolve; });
  }

  takeBreak() {
    const taken = this.breakPending;
    this.breakPending = false;
    return taken;
  }
}
const keyboard = new Keyboard();

// The speed of the run: 8086 instructions over the time the PC computed,
// the time it waited for keys left out.
class Speedometer {
  constructor(show) {
    this.show = show;
    this.mark = null;        // { at, instructions }: the last refresh, while busy
    this.window = { ms: 0, instructions: 0 };
    this.last = 0;           // million instructions a second, the latest figure
    this.best = 0;
  }

  refresh(instructions) {
    const now = performance.now();
    if (this.mark) {
      this.window.ms += now - this.mark.at;
      this.window.instructions += instructions - this.mark.instructions;
      if (this.window.ms >= 500) {
        this.last = this.window.instructions / this.window.ms / 1000;  // millions a second
        this.best = Math.max(this.best, this.last);
        this.show(`${this.last.toFixed(1)} million instructions a second`);
        this.window = { ms: 0, instructions: 0 };
      }
    }
    this.mark = { at: now, instructions };
  }

  idle() { this.mark = null; }
}
const speed = new Speedometer((text) => { $('speed').textContent = text; });

let ended = false;

// What the machine's front end (web_frontend.cpp) calls.
const page = {
  pollKey: () => keyboard.poll(),
  waitKey: () => {
    speed.idle();
    drive.saveSoon();  // the PC has stopped to listen: what it wrote is kept
    return keyboard.wait();
  },
  takeBreak: () => keyboard.takeBreak(),
  show: (cells, row, col, visible, instructions) => {
    screen.show(cells, row, col, visible);
    speed.refresh(instructions);
  },
  yieldToPage: () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  }),
  bell: () => beep(),
  ended: (status, message) => {
    ended = true;
    state(`The system has ended (status ${status}${message ? `: ${message}` : ''}). ` +
          'Drive C: keeps its files; reload the page to start again.');
    drive.saveSoon();
  },
};

let audio = null;
function beep() {
  try {
    audio ??= new AudioContext();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = 896;  // the BIOS's beep: the timer at 1331
    gain.gain.value = 0.05;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
  } catch { /* a page that may not play sound stays silent */ }
}

// A key action of the machine (keyActionOf) to the keyboard: a key's BIOS
// code, -2 the break; false for -1, no key the PC has.
function deliver(action) {
  if (action === -1) return false;
  if (action === -2) keyboard.pressBreak();
  else keyboard.press(action);
  return true;
}

// Key events: the PC takes every key it has a code for, so that F1,
// Control+A and the rest reach the program instead of the browser.
let keyAction = null;
document.addEventListener('keydown', (event) => {
  if (!keyAction || event.isComposing) return;
  const target = event.target;
  if (target instanceof HTMLSelectElement || target instanceof HTMLInputElement) return;
  if (deliver(keyAction(event.key, event.code, event.shiftKey, event.ctrlKey, event.altKey))) event.preventDefault();
});

$('break').addEventListener('click', () => { keyboard.pressBreak(); canvas.focus(); });

// Files in: the file button, or files dropped on the screen.
async function putFiles(files) {
  const names = [];
  const refused = [];
  for (const file of files) {
    // A name is a name in drive C:'s folder, never a path out of it.
    if (!plainName(file.name)) {
      refused.push(file.name);
      continue;
    }
    drive.put(file.name, new Uint8Array(await file.arrayBuffer()));
    names.push(file.name);
  }
  const odd = names.filter((name) => !dosName(name));
  state((names.length ? `On drive C: ${names.join(', ')}` : 'Nothing put on drive C:') +
        (odd.length ? ` (DOS finds only 8.3 names: not ${odd.join(', ')})` : '') +
        (refused.length ? `; not a file name: ${refused.join(', ')}` : ''));
  listFiles();
  canvas.focus();
}
$('upload').addEventListener('change', (event) => putFiles(event.target.files));
canvas.addEventListener('dragover', (event) => { event.preventDefault(); canvas.classList.add('dropping'); });
canvas.addEventListener('dragleave', () => canvas.classList.remove('dropping'));
canvas.addEventListener('drop', (event) => {
  event.preventDefault();
  canvas.classList.remove('dropping');
  putFiles(event.dataTransfer.files);
});

// Files out: any file of drive C:, and the printer's output as text.
function listFiles() {
  const select = $('files');
  const chosen = select.value;
  select.replaceChildren(...drive.names().map((name) => new Option(name, name, false, name === chosen)));
}
$('files').addEventListener('focus', listFiles);

function download(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}
$('download').addEventListener('click', () => {
  const name = $('files').value;
  if (name) download(name, new Blob([drive.read(name)], { type: 'application/octet-stream' }));
});
$('printer').addEventListener('click', () => {
  const name = drive.names().find((n) => n.toUpperCase() === 'PRINTER.OUT');
  if (!name) return state('Nothing has been printed yet.');
  download('printer.txt', new Blob([printerText(drive.read(name))], { type: 'text/plain;charset=utf-8' }));
});

// The machine's translation of key events (browser_keys.cpp). It is called
// while the machine waits for a key, so the strings go in buffers of their
// own rather than on the machine's stack.
function keyActionOf(module) {
  const size = 64;
  const key = module._malloc(size);
  const code = module._malloc(size);
  return (keyName, codeName, shift, control, alt) => {
    module.stringToUTF8(keyName, key, size);
    module.stringToUTF8(codeName, code, size);
    return module._vorne_key_action(key, code, shift ? 1 : 0, control ? 1 : 0, alt ? 1 : 0);
  };
}

// For scripts (the browser tests): the screen's text, the drive, the speed.
let started;
const vorne = {
  started: new Promise((resolve) => { started = resolve; }),
  screenText: () => screen.text(),
  cursor: () => ({ ...screen.cursor }),
  saved: () => drive.saved(),
  files: () => drive.names(),
  readFile: (name) => Array.from(drive.read(name)),
  speed: () => ({ last: speed.last, best: speed.best }),
  // Keys as a script types them: each character of `text` as its key
  // (a line end is Enter), or one key by the browser's names for it.
  type: (text) => {
    for (const ch of text) vorne.press(ch === '\n' ? 'Enter' : ch);
  },
  press: (key, { code = '', shift = false, control = false, alt = false } = {}) => {
    if (!keyAction) return false;  // not started yet
    return deliver(keyAction(key, code, shift, control, alt));
  },
  ended: () => ended,
};

window.vorne = vorne;

window.addEventListener('pagehide', () => drive.save());
document.addEventListener('visibilitychange', () => { if (document.hidden) drive.save(); });

const script = document.createElement('script');
script.src = 'vorne.js';
script.onload = async () => {
  try {
    const module = await window.createVorne({
      page,
      preRun: [(m) => drive.mount(m)],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    keyAction = keyActionOf(module);
    listFiles();
    state('Drive C: is kept in this browser. Click the screen and type; drop files on it.');
    canvas.focus();
    started();
  } catch (error) {
    state(`The PC could not start: ${error}`);
  }
};
script.onerror = () => state('vorne.js could not be loaded');
document.head.append(script);
