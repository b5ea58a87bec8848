// Drive C: of the page's PC: a folder of the module's file system kept in
// the browser's storage (IndexedDB), read back when the page opens and
// written out shortly after the PC changes it, so that the work of one
// visit is there on the next.
import { codePoints } from './charset.js';

export const root = '/c';
const saveDelayMs = 200;

export class Drive {
  constructor(onState) {
    this.onState = onState;
    this.module = null;
    this.timer = null;
    this.saving = null;     // the save under way
    this.again = false;     // another save is wanted after it
    this.error = null;
  }

  // Before the module runs: drive C: mounted and read back from storage.
  mount(module) {
    this.module = module;
    const { FS } = module;
    FS.mkdir(root);
    FS.mount(FS.filesystems.IDBFS, {}, root);
    module.addRunDependency('drive C:');
    FS.syncfs(true, (error) => {
      if (error) this.fail('drive C: could not be read from the browser\'s storage', error);
      module.removeRunDependency('drive C:');
    });
  }

  fail(what, error) {
    this.error = `${what}: ${error}`;
    this.onState(this.error);
  }

  // Writes drive C: to storage soon; changes that come meanwhile go along.
  saveSoon() {
    if (!this.module) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => { this.timer = null; this.save(); }, saveDelayMs);
  }

  save() {
    if (this.saving) {
      this.again = true;
      return this.saving;
    }
    this.saving = new Promise((resolve) => {
      this.module.FS.syncfs(false, (error) => {
        if (error) this.fail('drive C: could not be saved in the browser\'s storage', error);
        resolve();
      });
    }).then(() => {
      this.saving = null;
      if (this.again) {
        this.again = false;
        return this.save();
      }
    });
    return this.saving;
  }

  // Resolves when every change so far is in storage.
  async saved() {
    while (this.timer !== null || this.saving) {
      if (this.timer !== null) {
        clearTimeout(this.timer);
        this.timer = null;
        await this.save();
      } else {
        await this.saving;
      }
    }
  }

  names() {
    const { FS } = this.module;
    return FS.readdir(root).filter((name) => FS.isFile(FS.stat(`${root}/${name}`).mode)).sort();
  }

  read(name) { return this.module.FS.readFile(`${root}/${name}`); }

  // A file from the user's computer onto drive C:, under its own name.
  put(name, bytes) {
    this.module.FS.writeFile(`${root}/${name}`, bytes);
    this.saveSoon();
  }
}

// A name that stays in the folder it is put in: no separator, not . or ..
export function plainName(name) {
  return name !== '' && name !== '.' && name !== '..' && !/[/\\\0]/.test(name);
}

// DOS 8.3 names: a name DOS programs can open.
export function dosName(name) {
  return /^[A-Za-z0-9_$~!#%&'(){}@^`-]{1,8}(\.[A-Za-z0-9_$~!#%&'(){}@^`-]{1,3})?$/.test(name);
}

// The printer's bytes as text: code page 437 in Unicode, the control codes
// (line ends, form feeds, a printer's escape sequences) as they are.
export function printerText(bytes) {
  let text = '';
  for (const byte of bytes) text += byte < 0x20 || byte === 0x7f ? String.fromCharCode(byte) : String.fromCodePoint(codePoints[byte]);
  return text;
}
