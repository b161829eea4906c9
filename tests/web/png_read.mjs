// A small PNG reader for the tests: 8-bit indexed, RGB and RGBA files without interlace,
// every filter type. Returns the chunks the tests compare and the decoded pixels.
import { inflateSync } from 'node:zlib';

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function readPng(buffer) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (!signature.every((b, i) => bytes[i] === b)) throw new Error('not a PNG');
  const out = { chunks: [], palette: null, phys: null };
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const data = bytes.subarray(at + 8, at + 8 + length);
    out.chunks.push(type);
    if (type === 'IHDR') {
      out.width = view.getUint32(at + 8);
      out.height = view.getUint32(at + 12);
      [out.bitDepth, out.colorType, , , out.interlace] = data.subarray(8, 13);
    } else if (type === 'PLTE') {
      out.palette = new Uint8Array(data);
    } else if (type === 'pHYs') {
      out.phys = { x: view.getUint32(at + 8), y: view.getUint32(at + 12), unit: data[8] };
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  if (out.bitDepth !== 8 || out.interlace !== 0) throw new Error('only 8-bit, not interlaced');
  const channels = { 3: 1, 2: 3, 6: 4 }[out.colorType];
  const stride = out.width * channels;
  const raw = inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(stride * out.height);
  for (let y = 0; y < out.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  out.channels = channels;
  out.pixels = pixels;
  return out;
}
