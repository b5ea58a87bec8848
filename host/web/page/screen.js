// The PC's text screen on a canvas: 80 by 25 cells of character and
// attribute, drawn with the VGA's 8 by 16 glyphs of code page 437 in the
// sixteen colours of the colour text modes, the blinking attribute and the
// blinking underline cursor.
import { glyphHeight, glyphs, codePoints } from './charset.js';

export const columns = 80;
export const rows = 25;
const cellWidth = 8;

// The colour text palette, as RGBA words in the canvas's byte order.
const palette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
].map((rgb) => 0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >> 16));

// The VGA blinks the cursor every 16 frames of 60 and blinking text at
// half that rate.
const cursorBlinkMs = 267;

export class Screen {
  constructor(canvas) {
    this.context = canvas.getContext('2d');
    this.image = this.context.createImageData(columns * cellWidth, rows * glyphHeight);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.cells = new Uint8Array(columns * rows * 2);
    this.drawn = new Int16Array(columns * rows).fill(-1);  // what each cell shows now
    this.cursor = { row: 0, col: 0, visible: true };
    this.phase = 0;  // blink phase, counting cursor blinks
    this.pending = false;
    setInterval(() => { this.phase++; this.schedule(); }, cursorBlinkMs);
  }

  // Takes the cells from video memory (a view of 4000 bytes) and the cursor.
  show(cells, row, col, visible) {
    this.cells.set(cells);
    this.cursor = { row, col, visible };
    this.schedule();
  }

  schedule() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => { this.pending = false; this.draw(); });
  }

  draw() {
    const textOn = (this.phase & 2) === 0;
    const cursorOn = (this.phase & 1) === 0;
    const cursorAt = this.cursor.visible && cursorOn ? this.cursor.row * columns + this.cursor.col : -1;
    let changed = false;
    for (let i = 0; i < columns * rows; i++) {
      const ch = this.cells[i * 2];
      const attribute = this.cells[i * 2 + 1];
      const hidden = attribute & 0x80 && !textOn;
      // A cell's look: its character, attribute, blink and cursor, in one number.
      const look = (hidden ? 0x8000 : 0) | (i === cursorAt ? 0x4000 : 0) | ((attribute & 0x7f) << 8) | ch;
      if (this.drawn[i] === look) continue;
      this.drawn[i] = look;
      this.drawCell(i, ch, attribute, hidden, i === cursorAt);
      changed = true;
    }
    if (changed) this.context.putImageData(this.image, 0, 0);
  }

  drawCell(i, ch, attribute, hidden, withCursor) {
    const fg = palette[attribute & 0x0f];
    const bg = palette[(attribute >> 4) & 0x07];
    const width = columns * cellWidth;
    let at = Math.floor(i / columns) * glyphHeight * width + (i % columns) * cellWidth;
    for (let y = 0; y < glyphHeight; y++, at += width) {
      let bits = hidden ? 0 : glyphs[ch * glyphHeight + y];
      if (withCursor && y >= glyphHeight - 3 && y < glyphHeight - 1) bits = 0xff;
      for (let x = 0; x < cellWidth; x++) this.pixels[at + x] = bits & (0x80 >> x) ? fg : bg;
    }
  }

  // The screen as text, as the terminal's batch mode gives it: 25 lines,
  // each glyph as its character, blanks at a line's end left off.
  text() {
    const lines = [];
    for (let row = 0; row < rows; row++) {
      let line = '';
      for (let col = 0; col < columns; col++) {
        const ch = this.cells[(row * columns + col) * 2];
        line += ch === 0 ? ' ' : String.fromCodePoint(codePoints[ch]);
      }
      lines.push(line.replace(/ +$/, ''));
    }
    return lines.join('\n') + '\n';
  }
}
