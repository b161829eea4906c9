// The web build in a real headless Chromium: the page's pictures are the native captures,
// byte for byte, its recordings the native ones frame for frame, its keys reach the program
// as the window's do, its walk ends where the native walk does and shows what raytool
// renders there, its address maps to the command line, and without cross-origin isolation
// it shows its message and a still.
//
// Environment: RAYDEMO_SITE (default build-web/site), RAYDEMO_NATIVE (the native build's
// host folder, default build/host; raytool at ../tools/raytool from it), CHROMIUM
// (default: chromium on PATH).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import omggif from 'omggif';
import { chromium } from 'playwright-core';
import { readPng } from './png_read.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.RAYDEMO_SITE ?? join(root, 'build-web/site');
const native = process.env.RAYDEMO_NATIVE ?? join(root, 'build/host');
// The first executable of that name on PATH.
function onPath(name) {
  for (const folder of (process.env.PATH ?? '').split(':')) {
    try {
      accessSync(join(folder, name), constants.X_OK);
      return join(folder, name);
    } catch {}
  }
  throw new Error(`${name} is not on PATH`);
}

const work = mkdtempSync(join(tmpdir(), 'raydemo-web-'));
// The native programs never read the user's own config file.
process.env.XDG_CONFIG_HOME = join(work, 'no-config');

// ---- native references ----

function nativeCapture(program, args) {
  const file = join(work, `${program}-${args.join('_')}.png`);
  execFileSync(join(native, program), ['--display=none', `--capture=${file}`, ...args], { stdio: 'ignore' });
  return { png: readPng(readFileSync(file)), file };
}

// raytool render's PNG of the hall seen from `camera` (X,Y,Z,YAW,PITCH).
function rendered(camera) {
  const file = join(work, `render-${camera}.png`);
  execFileSync(join(native, '../tools/raytool/raytool'), ['render', `--camera=${camera}`, `--output=${file}`]);
  return readPng(readFileSync(file));
}

// The walk's last camera, natively, after `keys` (--print-camera's line).
function nativeWalkCamera(keys) {
  const result = spawnSync(join(native, 'raydemo'),
      ['-w', '--display=none', '--timer=per-frame', `--keys=${keys},esc`, '--print-camera', '--capture=/dev/null']);
  return result.stderr.toString().match(/--camera=(\S+)/)[1];
}

const expand = (v) => ((v << 2) | (v >> 4)) & 0xff;

// A picture the page took (6-bit DAC) against a native capture (8-bit palette).
function assertSamePicture(picture, capture) {
  assert.equal(picture.kind, 'indexed8');
  assert.deepEqual([picture.width, picture.height], [capture.width, capture.height]);
  assert.ok(Buffer.from(picture.indices).equals(Buffer.from(capture.pixels)), 'indices differ');
  assert.deepEqual(Array.from(picture.dac, expand), Array.from(capture.palette));
}

// A GIF's frames: each one's colour table and its indices (decoded through a copy of the
// file whose table for that frame is the identity, so that red is the index).
function readGif(bytes) {
  const reader = new omggif.GifReader(bytes);
  const frames = [];
  for (let n = 0; n < reader.numFrames(); n++) {
    const info = reader.frameInfo(n);
    const palette = bytes.slice(info.palette_offset, info.palette_offset + 3 * info.palette_size);
    const identity = Uint8Array.from(bytes);
    for (let i = 0; i < 3 * info.palette_size; i++) identity[info.palette_offset + i] = Math.floor(i / 3);
    const rgba = new Uint8Array(reader.width * reader.height * 4);
    new omggif.GifReader(identity).decodeAndBlitFrameRGBA(n, rgba);
    const indices = rgba.filter((v, i) => i % 4 === 0);
    frames.push({ palette, indices, delay: info.delay, whole: info.width === reader.width && info.height === reader.height });
  }
  return { width: reader.width, height: reader.height, frames };
}

// A GIF's frames as the viewer shows them: each frame's colours (red, green, blue a pixel,
// through its own colour table, so two encoders' table orders do not matter) and delay.
function gifFrames(bytes) {
  const reader = new omggif.GifReader(bytes);
  const rgba = new Uint8Array(reader.width * reader.height * 4);
  return Array.from({ length: reader.numFrames() }, (_, n) => {
    reader.decodeAndBlitFrameRGBA(n, rgba);
    return { rgb: Buffer.from(rgba.filter((v, i) => i % 4 !== 3)), delay: reader.frameInfo(n).delay };
  });
}

// ---- servers and browser ----

// host/web/serve.py on a free port; resolves to its address (its first line of output).
// Its log, one line a request, is kept in `log`.
function serve(extra) {
  const child = spawn('python3', [join(root, 'host/web/serve.py'), '--port=0', ...extra, site],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  const server = { child, log: [] };
  createInterface({ input: child.stderr }).on('line', (line) => server.log.push(line));
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolveUrl, reject) => {
    lines.once('line', (line) => resolveUrl(Object.assign(server, { url: line.trim() })));
    child.once('exit', (code) => reject(new Error(`serve.py ended (${code})`)));
  });
}

let isolated, plain, context, profile;
const pageErrors = [];

before(async () => {
  [isolated, plain] = await Promise.all([serve([]), serve(['--no-isolation'])]);
  profile = mkdtempSync(join(tmpdir(), 'raydemo-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? onPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,  // a root process cannot have the sandbox
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 800, height: 600 },
    deviceScaleFactor: 1,
    acceptDownloads: true,
  });
});

after(async () => {
  await context?.close();
  for (const server of [isolated, plain]) server?.child.kill();
  rmSync(work, { recursive: true, force: true });
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// A new page at the address; `touch` emulates a touch screen; `before(page)` runs before
// the page loads (to wait for what it does as it loads).
async function open(server, search, { touch = false, before = () => {} } = {}) {
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(`${search}: ${error.message}`));
  if (touch) {
    const session = await context.newCDPSession(page);
    await session.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }
  before(page);
  await page.goto(`${server.url}${search}`);
  await page.evaluate(() => self.raydemo.ready);
  return page;
}

// Waits until the screen shows exactly the capture's indices; returns the page's clock then
// (milliseconds since navigation).
async function waitForPicture(page, capture) {
  const expected = Buffer.from(capture.pixels).toString('base64');
  const handle = await page.waitForFunction((expected) => {
    const picture = self.raydemo.take(0);
    if (picture.kind !== 'indexed8') return false;
    let text = '';
    for (let i = 0; i < picture.indices.length; i += 8192)
      text += String.fromCharCode(...picture.indices.subarray(i, i + 8192));
    return btoa(text) === expected && performance.now();
  }, expected, { polling: 'raf', timeout: 20000 });
  return handle.jsonValue();
}

const pageState = (page) => page.evaluate(() => ({
  ended: self.raydemo.ended,
  message: document.getElementById('message').style.display,
  text: document.getElementById('text').style.display === 'block'
    ? document.getElementById('text').textContent : null,
  status: document.getElementById('status').textContent,
}));

// ---- the tests ----

describe('threaded page', () => {
  test('the hall: indices and palette as the native capture, screenshot as its PNG', async (t) => {
    const { png: hall } = nativeCapture('raydemo', ['--timer=frozen']);
    const page = await open(isolated, '?');
    const ms = await waitForPicture(page, hall);
    t.diagnostic(`complete hall ${Math.round(ms)} ms after navigation`);
    assertSamePicture(await page.evaluate(() => self.raydemo.take(0)), hall);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.equal(download.suggestedFilename(), 'raydemo.png');
    const shot = readPng(readFileSync(await download.path()));
    assert.deepEqual(shot.chunks, hall.chunks.filter((c, i, all) => c !== 'IDAT' || all.indexOf('IDAT') === i));
    for (const field of ['width', 'height', 'colorType', 'palette', 'phys', 'pixels'])
      assert.deepEqual(shot[field], hall[field], field);
    await page.close();
  });

  test('at 1:1 and scale 1 the canvas is the capture expanded through its palette', async () => {
    const { png: hall } = nativeCapture('raydemo', ['--timer=frozen']);
    const page = await open(isolated, '?aspect=1:1&scale=1');
    await waitForPicture(page, hall);
    await page.evaluate(() => new Promise(requestAnimationFrame));  // drawn after taken
    const shot = readPng(await page.locator('#canvas').screenshot());
    assert.deepEqual([shot.width, shot.height], [320, 200]);
    for (let i = 0; i < 320 * 200; i++) {
      const colour = Array.from(shot.pixels.subarray(i * shot.channels, i * shot.channels + 3));
      const index = hall.pixels[i];
      assert.deepEqual(colour, Array.from(hall.palette.subarray(3 * index, 3 * index + 3)), `pixel ${i}`);
    }
    await page.close();
  });

  test('keys: extended keys as 0 then the scan code; after Esc, Run again runs it again', async () => {
    const page = await open(isolated, '?fixed&timer=frozen');
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    assert.equal(await page.isVisible('#touch-keys'), false, 'no touch buttons without a touch screen');
    for (const key of ['ArrowUp', 'F1', 'v', 'Escape']) await page.keyboard.press(key);
    await page.waitForFunction(() => self.raydemo.ended !== undefined);
    assert.deepEqual(Array.from(await page.evaluate(() => self.raydemo.keysRead())), [0, 0x48, 0, 0x3b, 118, 27]);
    const state = await pageState(page);
    assert.equal(state.ended, 0);
    // The program leaves a blank text page: not shown, the button is.
    assert.equal(await page.evaluate(() => self.raydemo.textPage()), '');
    assert.equal(state.text, null);
    assert.match(state.status, /ended \(exit status 0\)/);
    assert.equal(await page.isDisabled('#record'), true);
    assert.match(await page.getAttribute('#record', 'title'), /ended/);

    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    await page.evaluate(() => self.raydemo.ready);
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    assert.equal(await page.evaluate(() => self.raydemo.ended), undefined);
    assert.equal(await page.isVisible('#again'), false);
    await page.close();
  });

  test('on a touch screen, buttons type Esc and v', async () => {
    const page = await open(isolated, '?fixed&timer=frozen', { touch: true });
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    await page.click('#touch-keys [data-key=v]');
    await page.click('#touch-keys [data-key=esc]');
    await page.waitForFunction(() => self.raydemo.ended !== undefined);
    assert.deepEqual(Array.from(await page.evaluate(() => self.raydemo.keysRead())), [118, 27]);
    assert.equal(await page.isVisible('#touch-keys'), false, 'hidden once the demo has ended');
    await page.close();
  });

  test('a load asks the server for each file once, whatever the number of threads', async () => {
    const server = await serve([]);
    try {
      const { png: hall } = nativeCapture('raydemo', ['--timer=frozen']);
      const page = await open(server, '?timer=frozen');
      await waitForPicture(page, hall);  // every engine thread has started by then
      await page.close();
      const asked = server.log.map((line) => line.match(/"GET (\S+) HTTP/)?.[1]).filter(Boolean);
      assert.equal(new Set(asked).size, asked.length, `asked twice: ${asked.join(' ')}`);
      assert.deepEqual(asked.toSorted(), ['/?timer=frozen', '/gifenc.js', '/page.js', '/png.js', '/raydemo.js',
                                          '/raydemo.wasm', '/raydemo.worker.js']);
    } finally {
      server.child.kill();
    }
  });

  test('the address maps to the command line option for option, as typed', async () => {
    const page = await open(isolated, '?fixed&timer=frozen');
    const cases = [
      ['?keys=&level=2&fixed', 'raydemo-fixed', ['--keys=', '2']],
      ['?version', 'raydemo', ['-f', '--version']],
      ['?fixed&a&timer=per-frame&duration=0.5', 'raydemo-fixed', ['-a', '--timer=per-frame', '--duration=0.5']],
      ['?keys=v%2Cesc&aspect=1:1', 'raydemo', ['-f', '--keys=v,esc', '--aspect=1:1']],
      ['?keys=x+y&scale=%32', 'raydemo', ['-f', '--keys=x y', '--scale=2']],
      ['?fullscreen&&pace=50%', 'raydemo', ['-f', '--fullscreen', '--pace=50%']],
      // A bare ?record is the page's; with a value it is the refused --record.
      ['?fixed&record&a', 'raydemo-fixed', ['-a']],
      ['?record=x.gif', 'raydemo', ['-f', '--record=x.gif']],
    ];
    for (const [search, name, argv] of cases) {
      const line = await page.evaluate(async (search) => (await import('./page.js')).commandLine(search), search);
      assert.deepEqual([line.name, line.argv], [name, argv], search);
    }
    await page.close();
  });

  test('?version shows the version, as the program prints it', async () => {
    const page = await open(isolated, '?version');
    await page.waitForFunction(() => self.raydemo.ended !== undefined);
    const expected = execFileSync(join(native, 'raydemo'), ['--version']).toString().trim();
    const state = await pageState(page);
    assert.equal(state.ended, 0);
    assert.equal(state.text, expected);
    assert.equal(state.status, expected);
    assert.equal(await page.isVisible('#again'), false);
    await page.close();
  });

  test('?keys=&fixed&level=2 is raydemo-fixed --keys= 2; its screenshot is raydemo-fixed.png', async () => {
    const { png: spheres } = nativeCapture('raydemo-fixed', ['--timer=frozen', '2']);
    const page = await open(isolated, '?keys=&fixed&level=2&timer=frozen');
    await waitForPicture(page, spheres);
    assert.equal(await page.evaluate(() => self.raydemo.status()), -1, 'no key was typed');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
    assert.equal(download.suggestedFilename(), 'raydemo-fixed.png');
    assert.deepEqual(readPng(readFileSync(await download.path())).pixels, spheres.pixels);
    await page.close();
  });

  test('?size=640x400 is the hall in that VESA mode, as the native capture', async () => {
    const { png: hall } = nativeCapture('raydemo', ['--timer=frozen', '640x400']);
    const page = await open(isolated, '?size=640x400&timer=frozen');
    await waitForPicture(page, hall);
    assertSamePicture(await page.evaluate(() => self.raydemo.take(0)), hall);
    await page.close();
  });

  // Until the walk's camera has stood still for `frames` animation frames; returns it.
  const settledCamera = (page, frames = 10) => page.waitForFunction((frames) => {
    const camera = self.raydemo.camera();
    if (camera === '' || camera !== self.lastCamera) {
      self.lastCamera = camera;
      self.stillFor = 0;
      return false;
    }
    return ++self.stillFor >= frames && camera;
  }, frames, { polling: 'raf', timeout: 20000 }).then((handle) => handle.jsonValue());

  test('?w walks as raydemo -w does: a scripted walk ends at its pose, the frame as raytool renders it', async () => {
    const keys = 'up:500,right:200';
    const page = await open(isolated, `?w&timer=per-frame&keys=${keys}`);
    const camera = await settledCamera(page);
    assert.equal(camera, nativeWalkCamera(keys));
    const picture = await page.evaluate(() => self.raydemo.take(0));
    assert.equal(await page.evaluate(() => self.raydemo.camera()), camera, 'the camera moved on');
    const still = rendered(camera);
    assert.deepEqual([picture.width, picture.height], [still.width, still.height]);
    assert.deepEqual(Array.from(picture.dac, expand), Array.from(still.palette));
    // Every pixel is raytool's but for the frame-rate counter's digits at (8, 8).
    const differing = [];
    for (let i = 0; i < still.pixels.length; i++) {
      if (picture.indices[i] !== still.pixels[i]) differing.push([i % still.width, Math.floor(i / still.width)]);
    }
    assert.ok(differing.length > 0, 'the counter is drawn');
    for (const [x, y] of differing) assert.ok(x >= 8 && x < 64 && y >= 8 && y < 24, `pixel ${x},${y} differs`);
    await page.close();
  });

  test('?w: keys go down and up as in the window, and the Walk link is the page shown', async () => {
    const page = await open(isolated, '?w&timer=per-frame');
    assert.equal(await page.getAttribute('a[data-options=w]', 'aria-current'), 'page');
    assert.equal(await settledCamera(page, 3), '0,0,0,0,0');
    await page.keyboard.down('w');
    await page.waitForFunction(() => /^0,0,[1-9]/.test(self.raydemo.camera()), null, { polling: 'raf' });
    await page.keyboard.up('w');
    const stopped = await settledCamera(page);  // released: it stands still
    assert.match(stopped, /^0,0,[0-9.]+,0,0$/);
    await page.keyboard.down('ArrowLeft');
    await page.waitForFunction((before) => self.raydemo.camera() !== before, stopped, { polling: 'raf' });
    await page.keyboard.up('ArrowLeft');
    const [, , z, yaw] = (await settledCamera(page)).split(',').map(Number);
    assert.equal(z, Number(stopped.split(',')[2]));
    assert.ok(yaw < 0, `turned left: yaw ${yaw}`);
    // A drag on the picture looks around: right turns right, up looks up.
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 140, box.y + 80, { steps: 4 });
    await page.mouse.up();
    const dragged = (await settledCamera(page)).split(',').map(Number);
    assert.deepEqual(dragged.slice(0, 3), [0, 0, z]);
    assert.ok(dragged[3] > yaw && dragged[4] > 0, `after the drag ${dragged}`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => self.raydemo.ended === 0);
    await page.close();
  });

  test('?w on a touch screen: the walk buttons hold their key while pressed', async () => {
    const page = await open(isolated, '?w&timer=per-frame', { touch: true });
    assert.equal(await page.isVisible('#touch-walk'), true);
    assert.equal(await settledCamera(page, 3), '0,0,0,0,0');
    const box = await page.locator('#touch-walk [data-hold=up]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForFunction(() => /^0,0,[1-9]/.test(self.raydemo.camera()), null, { polling: 'raf' });
    await page.mouse.up();
    const walked = await settledCamera(page);
    assert.match(walked, /^0,0,[0-9.]+,0,0$/);
    // Stepping aside (Q) moves along x only.
    await page.click('#touch-walk [data-hold=q]', { delay: 100 });
    const [x, , z] = (await settledCamera(page)).split(',').map(Number);
    assert.ok(x !== 0 && z === Number(walked.split(',')[2]), `stepped to ${x}, z ${z}`);
    await page.close();
  });

  test('?fixed&a shows frames that change on the canvas', async () => {
    const page = await open(isolated, '?fixed&a');
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    const changed = await page.waitForFunction(() => {
      const canvas = document.getElementById('canvas');
      const now = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      // The first frame with a picture on it (not the cleared screen of the mode set).
      if (!self.firstFrame && now.some((v, i) => i % 4 !== 3 && v !== now[0])) self.firstFrame = now;
      const first = self.firstFrame;
      if (!first) return false;
      return now.length === first.length && now.some((v, i) => v !== first[i]);
    }, null, { polling: 'raf', timeout: 10000 });
    assert.ok(await changed.jsonValue());
    await page.close();
  });

  test('Record: the presented frames as a GIF with the DAC palette, saved when the demo ends', async () => {
    const page = await open(isolated, '?fixed&a&timer=real');
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    await page.click('#record');
    await page.waitForFunction(() => self.raydemo.recordedFrames() >= 3, null, { polling: 'raf' });
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Escape')]);
    assert.equal(download.suggestedFilename(), 'raydemo-fixed.gif');
    const gif = readGif(readFileSync(await download.path()));
    const last = await page.evaluate(() => self.raydemo.take(1));
    assert.deepEqual([gif.width, gif.height], [last.width, last.height]);
    assert.ok(gif.frames.length > 1, `${gif.frames.length} frames`);
    const palette = Array.from(last.dac, expand);
    for (const [n, frame] of gif.frames.entries()) {
      assert.ok(frame.whole, `frame ${n} covers the screen`);
      assert.deepEqual(Array.from(frame.palette), palette, `frame ${n}'s palette`);
      assert.ok(frame.delay >= 2, `frame ${n} is shown ${frame.delay} cs`);
    }
    // Identical neighbours are merged, and the recording ends on the last frame shown.
    for (let n = 1; n < gif.frames.length; n++)
      assert.ok(!Buffer.from(gif.frames[n].indices).equals(Buffer.from(gif.frames[n - 1].indices)), `frame ${n} repeats`);
    assert.ok(Buffer.from(gif.frames.at(-1).indices).equals(Buffer.from(last.indices)), 'the last frame differs');
    assert.match((await pageState(page)).status, /recording is saved/);
    await page.close();
  });

  test('?record: the GIF is the native --record of the same run, frame for frame', async () => {
    // One tick of the timer a frame (10 ms), so a frame's picture is that of its virtual
    // time; both recordings start at the program's first present and end with the demo
    // (--duration), however fast the page shows them.
    const file = join(work, 'native-record.gif');
    execFileSync(join(native, 'raydemo-fixed'),
                 ['--display=none', '-a', '--timer=per-frame', '--duration=10', `--record=${file}`], { stdio: 'ignore' });
    const natives = gifFrames(readFileSync(file));
    // The demo may end, and the GIF be saved, before the page has loaded; encoding every
    // other frame is slow on a small machine (two cores: well over 30 s).
    let downloaded;
    const page = await open(isolated, '?fixed&a&timer=per-frame&duration=10&record', {
      before: (page) => { downloaded = page.waitForEvent('download', { timeout: 240000 }); },
    });
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), 'raydemo-fixed.gif');
    const frames = gifFrames(readFileSync(await download.path()));
    assert.match((await pageState(page)).status, /The demo has ended \(exit status 0\): the recording is saved/);
    await page.close();
    assert.equal(frames.length, natives.length, 'frames');
    for (const [n, frame] of frames.entries()) {
      assert.ok(frame.rgb.equals(natives[n].rgb), `frame ${n}'s pixels`);
      assert.equal(frame.delay, natives[n].delay, `frame ${n}'s delay`);
    }
  });

  test('Record stops by itself at its memory bound and saves what it has', async () => {
    // One tick of the timer a frame: the recording fills far faster than the real clock.
    const page = await open(isolated, '?fixed&a&timer=per-frame');
    await page.waitForFunction(() => self.raydemo.framesShown > 0);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
    assert.ok(readFileSync(await download.path()).subarray(0, 6).equals(Buffer.from('GIF89a')));
    assert.match((await pageState(page)).status, /memory limit: the recording is saved \(\d+ frames\)/);
    assert.equal(await page.textContent('#record'), 'Record');
    await page.close();
  });

  test('a bad option is the one-line error and exit status 2', async () => {
    const page = await open(isolated, '?timer=sometimes');
    await page.waitForFunction(() => self.raydemo.ended !== undefined);
    const state = await pageState(page);
    assert.equal(state.ended, 2);
    // The native program's message, without its pointer to --help.
    let nativeMessage = '';
    try {
      execFileSync(join(native, 'raydemo'), ['--timer=sometimes'], { stdio: 'pipe' });
    } catch (error) {
      assert.equal(error.status, 2);
      nativeMessage = error.stderr.toString().trim().replace(/ \(see --help\)$/, '');
    }
    assert.equal(state.status, nativeMessage);
    await page.close();
  });
});

describe('page without cross-origin isolation', () => {
  test('says so and shows the single-thread still, byte-equal', async () => {
    const { png: hall } = nativeCapture('raydemo', ['--timer=frozen']);
    const page = await open(plain, '?');
    const state = await pageState(page);
    assert.equal(await page.evaluate(() => self.raydemo.threaded), false);
    assert.equal(state.message, 'block');
    assert.match(await page.textContent('#message'), /not cross-origin isolated/);
    assertSamePicture(await page.evaluate(() => self.raydemo.take(1)), hall);
    // Record cannot work here: it looks it, and says why.
    assert.equal(await page.isDisabled('#record'), true);
    assert.match(await page.getAttribute('#record', 'title'), /cross-origin isolated/);
    const look = (selector) => page.$eval(selector, (button) => getComputedStyle(button).color);
    assert.notEqual(await look('#record'), await look('#screenshot'));
    await page.close();
  });
});

test('no page had an uncaught error', () => {
  assert.deepEqual(pageErrors, []);
});
