// Indexed PNG files in the page, as the native capture writes them: the pixel indices are
// display memory, the palette is the DAC with each 6-bit value widened as (v << 2) | (v >> 4),
// and a 16:10 picture (mode 13h's 320 x 200) carries a pHYs chunk of 5 wide to 6 tall.
// The deflate is the browser's own (CompressionStream 'deflate' writes zlib's format).

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; i++) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

function uint32(value) {
  return [(value >>> 24) & 0xff, (value >>> 16) & 0xff, (value >>> 8) & 0xff, value & 0xff];
}

// length, type, data, CRC of type and data
function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
  return out;
}

async function zlibDeflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

export function expandDac(v) {
  return ((v << 2) | (v >> 4)) & 0xff;
}

// The pixel shape of a picture: mode 13h's 5:6 for a 16:10 picture, none otherwise.
export function pixelAspect(width, height) {
  return width * 10 === height * 16 ? { x: 5, y: 6 } : null;
}

// A Blob of the PNG of width x height indices (row after row) with the 768-byte 6-bit DAC.
export async function indexedPng(width, height, indices, dac) {
  const header = new Uint8Array([...uint32(width), ...uint32(height), 8, 3, 0, 0, 0]);
  const palette = Uint8Array.from(dac.subarray(0, 768), (v) => expandDac(v & 63));
  const rows = new Uint8Array((width + 1) * height);  // filter byte 0 (none) before each row
  for (let y = 0; y < height; y++) rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                 chunk('IHDR', header), chunk('PLTE', palette)];
  const aspect = pixelAspect(width, height);
  if (aspect) parts.push(chunk('pHYs', new Uint8Array([...uint32(aspect.x), ...uint32(aspect.y), 0])));
  parts.push(chunk('IDAT', await zlibDeflate(rows)), chunk('IEND', new Uint8Array(0)));
  return new Blob(parts, { type: 'image/png' });
}
