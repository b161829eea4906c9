// The page: loads the program's module, scans out display memory into the canvas at every
// animation frame, sends keys, and saves screenshots and recordings. Options come from the
// page's address and mirror the command line: ?fixed runs raydemo-fixed instead of raydemo,
// ?level=N and ?a and ?f are the program's own 1/2, -a and -f, every other ?name=value is
// the host option --name=value exactly as typed (?aspect=1:1&scale=2, ?timer=frozen,
// ?keys=v; ?keys= is --keys=, typing nothing), and a bare ?name is --name (?version). A bare
// ?record is the page's own: Record pressed before the program's first present, so the GIF
// holds the whole run, as --record's does.
//
// Threads need the page to be cross-origin isolated (SharedArrayBuffer). Without that the
// page says so and shows a still rendered by a second build without threads.
import { GIFEncoder } from './gifenc.js';
import { indexedPng } from './png.js';

const threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';

const canvas = document.getElementById('canvas');
const screenBox = document.getElementById('screen');
const textBox = document.getElementById('text');
const statusLine = document.getElementById('status');
const messageBox = document.getElementById('message');

// ---- the command line from the address ----

// Decoded as the browser decodes a query (+ is a blank; a stray % stays as it is).
const decoded = (text) => new URLSearchParams(`x=${text}`).get('x');

// The address's options in order: [name, value], the value null for a bare ?name (which
// URLSearchParams cannot tell from ?name=).
export function addressOptions(search) {
  const options = [];
  for (const part of search.replace(/^\?/, '').split('&')) {
    if (part === '') continue;
    const equals = part.indexOf('=');
    if (equals < 0) options.push([decoded(part), null]);
    else options.push([decoded(part.slice(0, equals)), decoded(part.slice(equals + 1))]);
  }
  return options;
}

// The address of those options, as addressOptions reads it.
export function searchOf(options) {
  const parts = options.map(([name, value]) =>
    encodeURIComponent(name) + (value === null ? '' : `=${encodeURIComponent(value)}`));
  return parts.length ? `?${parts.join('&')}` : '?';
}

export function commandLine(search) {
  const argv = [];
  let fixed = false;
  let record = false;
  for (const [name, value] of addressOptions(search)) {
    if (name === 'fixed') fixed = true;
    else if (name === 'record' && value === null) record = true;
    else if (name === 'level' || name === 'size') argv.push(value ?? '');
    else if (name === 'a' || name === 'f' || name === 'w') argv.push('-' + name);
    else argv.push(value === null ? `--${name}` : `--${name}=${value}`);
  }
  const name = fixed ? 'raydemo-fixed' : 'raydemo';
  const shown = [name, ...argv].join(' ');
  // One module serves both programs: raydemo is raydemo-fixed told -f.
  if (!fixed) argv.unshift('-f');
  return { name, argv, shown: record ? `${shown} (recording from the start)` : shown, record };
}

// ---- the module ----

// The modules are built for WebAssembly's 128-bit SIMD. A module of one function that uses
// it (i8x16.splat, then f64x2.promote_low_f32x4, one of the last instructions it gained)
// validates only where the browser has it all.
const simdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0,  // the header
  1, 5, 1, 96, 0, 1, 123,  // one type: () -> v128
  3, 2, 1, 0,  // one function of that type
  10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 95, 11,  // i32.const 0, i8x16.splat, f64x2.promote_low_f32x4
]);
export const hasSimd = () => WebAssembly.validate(simdProbe);

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.appendChild(script);
  });
}

async function fetchBlob(file) {
  const response = await fetch(file);
  if (!response.ok) throw new Error(`${file} could not be loaded (${response.status})`);
  return response.blob();
}

async function loadProgram(line) {
  const settings = {
    arguments: line.argv,
    thisProgram: line.name,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  if (!threaded) {
    await loadScript('raydemo-still.js');
    return self.createRaydemoStill(settings);
  }
  // Each thread's worker loads the worker script and the program's: both are fetched once
  // and handed to the workers as copies, so a load asks the server for each file once.
  const [program, worker] = await Promise.all([fetchBlob('raydemo.js'), fetchBlob('raydemo.worker.js')]);
  const workerUrl = URL.createObjectURL(worker);
  await loadScript(URL.createObjectURL(program));
  const module = {
    ...settings,
    mainScriptUrlOrBlob: program,
    locateFile: (path) => (path.endsWith('.worker.js') ? workerUrl : new URL(path, location.href).href),
  };
  // The module is this object, its exports there before main() starts the program.
  if (line.record) module.onRuntimeInitialized = () => startRecording(module);
  return self.createRaydemo(module);
}

// A copy of n bytes of the module's memory (which is shared, and may not back an ImageData).
function bytesAt(mod, pointer, n) {
  return new Uint8Array(mod.HEAPU8.subarray(pointer, pointer + n));
}

// A picture taken from the virtual PC: 0 what the screen shows now, 1 the capture.
function take(mod, which) {
  const kind = mod._raydemo_take(which);
  const width = mod._raydemo_width();
  const height = mod._raydemo_height();
  return {
    kind: ['text', 'indexed8', 'rgb565'][kind],
    mode: mod._raydemo_mode(),
    width,
    height,
    indices: bytesAt(mod, mod._raydemo_indices(), mod._raydemo_indices_size()),
    dac: bytesAt(mod, mod._raydemo_dac(), 768),
    rgba: kind === 0 ? null : bytesAt(mod, mod._raydemo_rgba(), width * height * 4),
  };
}

// ---- the canvas ----

// The picture at its own size, then a whole-number upscale of it (sharp edges), then that
// drawn into the canvas's letterboxed rectangle, where only a small downscale filters.
class Screen {
  constructor(target) {
    this.target = target;
    this.source = document.createElement('canvas');
    this.upscaled = document.createElement('canvas');
  }

  // The canvas's own pixels: --scale's size (at most the box) outside full screen, else the
  // whole box.
  fitCanvas(mod, scale) {
    const ratio = window.devicePixelRatio || 1;
    let cssWidth, cssHeight;
    if (scale > 0 && !document.fullscreenElement) {
      const size = new Int32Array(mod.HEAPU8.buffer, mod._raydemo_scaled_size(scale,
          Math.floor(screenBox.clientWidth * ratio), Math.floor(screenBox.clientHeight * ratio)), 2);
      [cssWidth, cssHeight] = [size[0] / ratio, size[1] / ratio];
    } else {
      [cssWidth, cssHeight] = [screenBox.clientWidth, screenBox.clientHeight];
    }
    const width = Math.max(1, Math.round(cssWidth * ratio));
    const height = Math.max(1, Math.round(cssHeight * ratio));
    if (this.target.width !== width || this.target.height !== height) {
      this.target.width = width;
      this.target.height = height;
    }
    this.target.style.width = `${width / ratio}px`;
    this.target.style.height = `${height / ratio}px`;
    // Centred on whole pixels (of the page, wherever the box starts): a fractional offset
    // would blur every edge.
    const box = screenBox.getBoundingClientRect();
    const left = Math.round(box.left + Math.max(0, box.width - width / ratio) / 2) - box.left;
    const top = Math.round(box.top + Math.max(0, box.height - height / ratio) / 2) - box.top;
    this.target.style.marginLeft = `${left}px`;
    this.target.style.marginTop = `${top}px`;
  }

  draw(mod, picture, scale) {
    const { width, height } = picture;
    if (this.source.width !== width || this.source.height !== height) {
      this.source.width = width;
      this.source.height = height;
      this.image = new ImageData(width, height);
    }
    this.image.data.set(picture.rgba);
    this.source.getContext('2d').putImageData(this.image, 0, 0);

    this.fitCanvas(mod, scale);
    const [x, y, w, h, fx, fy] = new Int32Array(mod.HEAPU8.buffer,
        mod._raydemo_layout(this.target.width, this.target.height), 6);
    if (this.upscaled.width !== width * fx || this.upscaled.height !== height * fy) {
      this.upscaled.width = width * fx;
      this.upscaled.height = height * fy;
    }
    const up = this.upscaled.getContext('2d');
    up.imageSmoothingEnabled = false;
    up.drawImage(this.source, 0, 0, width * fx, height * fy);

    const out = this.target.getContext('2d');
    out.fillStyle = '#000';
    out.fillRect(0, 0, this.target.width, this.target.height);
    out.imageSmoothingEnabled = w !== width * fx || h !== height * fy;
    out.imageSmoothingQuality = 'high';
    out.drawImage(this.upscaled, x, y, w, h);
  }
}

// ---- the text page ----

const cp437 =
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// The text page's characters, one line a row, trailing blanks and blank rows left out.
export function textOf(picture) {
  const lines = [];
  for (let row = 0; row < picture.height; row++) {
    let line = '';
    for (let col = 0; col < picture.width; col++) line += cp437[picture.indices[2 * (row * picture.width + col)]];
    lines.push(line.replace(/[ \u00a0]+$/, ''));
  }
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

// ---- keys ----

// Keys without a character, by their --keys names: the window's set.
const namedKeys = {
  Escape: 'esc', Enter: 'enter', Backspace: 'backspace', Tab: 'tab',
  ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
  Home: 'home', End: 'end', PageUp: 'pgup', PageDown: 'pgdn', Insert: 'ins', Delete: 'del',
};
for (let n = 1; n <= 12; n++) namedKeys[`F${n}`] = `f${n}`;

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else screenBox.requestFullscreen().catch(() => {});
}

// The PC key of a browser key: a printable character's code, or a --keys name; null for none.
function pcKeyOf(key) {
  const code = key.length === 1 ? key.charCodeAt(0) : 0;
  if (code >= 32 && code <= 126) return code;
  return namedKeys[key] ?? null;
}

// A PC key goes down (again, for autorepeat) or up at the virtual PC's keyboard controller,
// as the window's keys do: the walk reads which keys are held.
function keyEvent(mod, key, down) {
  if (mod._raydemo_status() >= 0) return;  // nobody reads them any more
  if (typeof key === 'number') mod._raydemo_character_event(key, down ? 1 : 0);
  else mod.ccall('raydemo_key_event', 'number', ['string', 'number'], [key, down ? 1 : 0]);
}

// The keys held down, by the browser's key position (event.code), each with the PC key it
// went down as: it goes up as that key whatever Shift did meanwhile.
const held = new Map();

function onKeyDown(mod, event) {
  if (event.altKey && event.key === 'Enter') {
    event.preventDefault();
    toggleFullscreen();
    return;
  }
  if (event.ctrlKey || event.metaKey || event.altKey) return;  // the browser's
  const key = pcKeyOf(event.key);
  if (key === null) return;
  event.preventDefault();
  const before = held.get(event.code);
  if (before !== undefined && before !== key) keyEvent(mod, before, false);
  held.set(event.code, key);
  keyEvent(mod, key, true);
}

function onKeyUp(mod, event) {
  const key = held.get(event.code);
  if (key === undefined) return;
  held.delete(event.code);
  keyEvent(mod, key, false);
}

// The pointer on the picture is the virtual PC's mouse, as in the window (the walk looks
// around by a drag); a finger is its left button. Motion is sent only while a button is
// held, in device pixels, the fractions carried over.
function setUpMouse(mod) {
  let last = null;
  let restX = 0, restY = 0;
  const buttons = (event) => {
    if (event.pointerType === 'mouse') return event.buttons & 3;
    return event.type === 'pointerdown' || event.type === 'pointermove' ? 1 : 0;  // a finger
  };
  const update = (event) => {
    if (mod._raydemo_status() >= 0) return;
    const held = buttons(event);
    if (last && held) {
      const ratio = window.devicePixelRatio || 1;
      restX += (event.clientX - last.x) * ratio;
      restY += (event.clientY - last.y) * ratio;
      const dx = Math.trunc(restX), dy = Math.trunc(restY);
      restX -= dx;
      restY -= dy;
      if (dx || dy) mod._raydemo_mouse_motion(dx, dy);
    }
    last = held ? { x: event.clientX, y: event.clientY } : null;
    mod._raydemo_mouse_buttons(held);
  };
  screenBox.addEventListener('pointerdown', (event) => {
    screenBox.setPointerCapture?.(event.pointerId);
    screenBox.focus();
    update(event);
  });
  for (const type of ['pointermove', 'pointerup', 'pointercancel']) screenBox.addEventListener(type, update);
  screenBox.addEventListener('contextmenu', (event) => event.preventDefault());
}

// Where the page loses the keyboard, no key stays held.
function releaseAll(mod) {
  for (const key of held.values()) keyEvent(mod, key, false);
  held.clear();
}

// ---- controls ----

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function screenshot(mod) {
  const capture = take(mod, 1);
  if (capture.kind !== 'indexed8') {
    statusLine.textContent = 'No picture to save yet.';
    return;
  }
  const png = await indexedPng(capture.width, capture.height, capture.indices, capture.dac);
  download(png, `${api.commandLine.name}.png`);
}

// A recording: the program's module samples and merges the frames; here they are taken as
// they complete and encoded (gifenc; the palettes are the DAC's, so nothing is quantised).
// A frame whose palette is not the first frame's carries its own colour table.
const maxDelayCs = 65535;  // the field is 16 bits

class Recording {
  constructor(mod, fileName) {
    this.mod = mod;
    this.fileName = fileName;
    this.gif = GIFEncoder();
    this.global = null;
    this.frames = 0;
    mod._raydemo_record_start();
  }

  // Encodes the frames completed so far.
  drain() {
    const mod = this.mod;
    for (let delay = mod._raydemo_record_next(); delay >= 0; delay = mod._raydemo_record_next()) {
      const width = mod._raydemo_record_width();
      const height = mod._raydemo_record_height();
      const indices = bytesAt(mod, mod._raydemo_record_indices(), width * height);
      const bytes = bytesAt(mod, mod._raydemo_record_palette(), 768);
      const key = bytes.join();
      const first = this.global === null;
      if (first) this.global = key;
      const palette = first || key !== this.global ? paletteOf(bytes) : null;
      // A delay past the field's limit goes on in further frames that change nothing.
      for (let left = delay, own = true; own || left > 0; left -= maxDelayCs, own = false) {
        this.gif.writeFrame(indices, width, height,
            { palette, delay: Math.min(left, maxDelayCs) * 10, dispose: 1 });
      }
      this.frames++;
    }
  }

  // True once the module has stopped by itself at its memory bound.
  get full() {
    return this.mod._raydemo_record_state() === 2;
  }

  stop() {
    this.mod._raydemo_record_stop();
    this.drain();
    if (this.frames === 0) return false;
    this.gif.finish();
    download(new Blob([this.gif.bytesView()], { type: 'image/gif' }), this.fileName);
    return true;
  }
}

function paletteOf(bytes) {
  const colours = [];
  for (let i = 0; i < 768; i += 3) colours.push([bytes[i], bytes[i + 1], bytes[i + 2]]);
  return colours;
}

let recording = null;

function setRecordButton(on) {
  const button = document.getElementById('record');
  button.textContent = on ? 'Stop recording' : 'Record';
  button.setAttribute('aria-pressed', on ? 'true' : 'false');
}

function startRecording(mod) {
  recording = new Recording(mod, `${api.commandLine.name}.gif`);
  setRecordButton(true);
  statusLine.textContent = 'Recording… (Stop recording saves it as a GIF)';
}

function stopRecording(why) {
  const saved = recording.stop();
  const frames = recording.frames;
  recording = null;
  setRecordButton(false);
  statusLine.textContent = saved ? `${why}: the recording is saved (${frames} frames).`
                                 : `${why}: nothing was shown in graphics, so nothing is saved.`;
}

// At each animation frame while recording.
function keepRecording() {
  if (!recording) return;
  recording.drain();
  if (recording.full) stopRecording('The recording reached its memory limit');
}

// A key the touch buttons type, by its --keys name.
function typeNamed(mod, name) {
  if (mod._raydemo_status() < 0) mod.ccall('raydemo_type_named', 'number', ['string'], [name]);
}

// The walk's touch buttons hold their key while a finger (or the mouse) is on them.
function holdWhilePressed(mod, button) {
  const key = button.dataset.hold;
  let down = false;
  const release = () => {
    if (down) keyEvent(mod, key, false);
    down = false;
  };
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    button.setPointerCapture?.(event.pointerId);
    if (!down) keyEvent(mod, key, true);
    down = true;
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, release);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
}

const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;

function disable(button, why) {
  button.disabled = true;
  button.title = why;
}

function setUpControls(mod) {
  const current = new URLSearchParams(location.search);
  const square = current.get('aspect') === '1:1';
  const options = addressOptions(location.search).filter(([name]) => name !== 'aspect');
  for (const link of document.querySelectorAll('#controls a')) {
    const target = new URLSearchParams(link.dataset.options);
    if (square) target.set('aspect', '1:1');
    link.href = '?' + target.toString().replace(/=(?=&|$)/g, '');
    const mine = new URLSearchParams(link.dataset.options);
    if (['fixed', 'level', 'a', 'w'].every((k) => mine.get(k) === current.get(k))) link.setAttribute('aria-current', 'page');
  }
  const aspect = document.getElementById('aspect');
  aspect.textContent = square ? '4:3 shape' : 'Square pixels';
  aspect.onclick = () => {
    location.search = searchOf(square ? options : [...options, ['aspect', '1:1']]);
  };
  document.getElementById('fullscreen').onclick = toggleFullscreen;
  document.getElementById('screenshot').onclick = () => screenshot(mod);
  const record = document.getElementById('record');
  if (!threaded) disable(record, 'Recording needs the threads of a cross-origin isolated page (scripts/web.sh serves it so)');
  if (threaded && touchScreen()) {
    document.getElementById('touch-keys').hidden = false;
    if (api.commandLine.argv.includes('-w')) document.getElementById('touch-walk').hidden = false;
  }
  for (const button of document.querySelectorAll('#touch-walk button')) holdWhilePressed(mod, button);
  for (const button of document.querySelectorAll('#touch-keys button')) {
    button.onclick = () => typeNamed(mod, button.dataset.key);
  }
  document.getElementById('again').onclick = () => location.reload();
  record.onclick = () => {
    if (recording) stopRecording('Stopped');
    else if (mod._raydemo_status() < 0) startRecording(mod);
  };
}

// ---- running ----

const api = { threaded, framesShown: 0, errors: [] };
self.raydemo = api;

// The program's last text page (when it has anything on it) or the host's message, and,
// after a run, the Run again button where the picture was.
function showEnded(mod, status) {
  const picture = take(mod, 0);
  const message = mod.UTF8ToString(mod._raydemo_message());
  const text = message || (picture.kind === 'text' ? textOf(picture) : '');
  if (picture.kind === 'text' || message) screenBox.style.display = 'none';
  if (text) {
    textBox.textContent = text;
    textBox.style.display = 'block';
  }
  statusLine.textContent = message ? message : `The demo has ended (exit status ${status}).`;
  document.getElementById('touch-keys').hidden = true;
  document.getElementById('touch-walk').hidden = true;
  if (!message && threaded) {
    document.getElementById('ended').hidden = false;
    document.getElementById('again').focus();
    disable(document.getElementById('record'), 'The demo has ended: Run again to record');
  }
}

function run(mod, scale) {
  const screen = new Screen(canvas);
  const loop = () => {
    const picture = take(mod, 0);
    if (picture.kind !== 'text') {
      screen.draw(mod, picture, scale);
      api.framesShown++;
    }
    keepRecording();
    const status = mod._raydemo_status();
    if (status >= 0) {
      showEnded(mod, status);
      if (recording) stopRecording(`The demo has ended (exit status ${status})`);
      api.ended = status;
      return;
    }
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

function showStill(mod, scale) {
  messageBox.innerHTML =
    'This page is not cross-origin isolated, so the browser gives it no shared memory and ' +
    'the demo cannot run its threads here. Shown instead: a still of the picture, rendered ' +
    'on one thread. To watch the demo run, serve the page with the headers ' +
    '<code>Cross-Origin-Opener-Policy: same-origin</code> and ' +
    '<code>Cross-Origin-Embedder-Policy: require-corp</code> (<code>scripts/web.sh</code> does).';
  messageBox.style.display = 'block';
  const status = mod._raydemo_status();
  const capture = take(mod, 1);
  if (capture.kind === 'text') {
    showEnded(mod, status);
  } else {
    const screen = new Screen(canvas);
    const draw = () => screen.draw(mod, capture, scale);
    draw();
    window.addEventListener('resize', draw);
    document.addEventListener('fullscreenchange', draw);
    api.framesShown = 1;
    statusLine.textContent = 'A still: the timer frozen, rendered on one thread.';
  }
  api.ended = status;
}

async function main() {
  const line = commandLine(location.search);
  api.commandLine = line;
  statusLine.textContent = `Loading ${line.name}…`;
  if (!hasSimd()) {
    throw new Error('this browser has no WebAssembly SIMD, which the demo is built for ' +
                    '(Chrome and Edge 91, Firefox 89, Safari 16.4 and later have it)');
  }
  const mod = await loadProgram(line);
  api.take = (which) => take(mod, which);
  api.status = () => mod._raydemo_status();
  api.keysRead = () => {
    const count = mod._raydemo_keys_read();
    return bytesAt(mod, mod._raydemo_keys_read_data(), count);
  };
  api.textPage = () => textOf(take(mod, 0));
  api.camera = () => mod.UTF8ToString(mod._raydemo_camera());
  api.recordedFrames = () => (recording ? recording.frames : 0);
  setUpControls(mod);
  const scale = mod._raydemo_scale();
  if (!threaded) {
    showStill(mod, scale);
    return;
  }
  document.addEventListener('keydown', (event) => onKeyDown(mod, event));
  document.addEventListener('keyup', (event) => onKeyUp(mod, event));
  window.addEventListener('blur', () => releaseAll(mod));
  setUpMouse(mod);
  if (line.argv.includes('-w')) screenBox.style.touchAction = 'none';  // a drag looks, not scrolls
  const walkKeys = line.argv.includes('-w')
    ? ', arrows or W/A/S/D walk, Q/E or , and . step aside, PgUp/PgDn or a drag look, Home back' : '';
  statusLine.textContent = `${line.shown} — Esc ends the demo, v toggles vsync${walkKeys}, Alt+Enter full screen`;
  screenBox.focus();
  run(mod, scale);
}

api.ready = main().catch((error) => {
  statusLine.textContent = `The demo could not start: ${error.message}`;
  api.errors.push(String(error));
});
