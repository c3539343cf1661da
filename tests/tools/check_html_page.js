// Looks at notavo-sim's --html page as a browser drew it, against the run's
// JSON report:
//   node check_html_page.js REPORT.json DOM.html SHOT.png before|after|none
// - DOM.html is the page's DOM after the browser laid it out (--dump-dom).
//   For every entry the report says the run changed, the measure's before
//   and after pictures must draw, at each incidence, the glyph of the
//   articulation the report names there (a combined glyph for a composite,
//   two glyphs for a pair), or a boxed code for a symbol without a name.
// - The last argument says where composites are expected (the merge makes
//   them: after; the split takes them apart: before): at least one combined
//   glyph must be drawn on that side, and none on the other side of the
//   changed entries.
// - SHOT.png is the screenshot: the changed entries are drawn in the mark
//   colour, so both halves of the first picture row (before left, after
//   right) must hold pixels of it.
'use strict';

const fs = require('fs');
const zlib = require('zlib');

// SMuFL code points of the glyphs the MEI writer uses, by the report's names.
const kGlyphs = {
  'staccato': 'E4A2',
  'tenuto': 'E4A4',
  'accent': 'E4A0',
  'strong accent': 'E4AC',
  'staccato with accent': 'E4B0',
  'staccato with tenuto': 'E4B2',
  'staccato with strong accent': 'E4AE',
  'tenuto with accent': 'E4B4',
};
const kCombined = new Set(['E4B0', 'E4B2', 'E4AE', 'E4B4']);

let failures = 0;
function fail(message) {
  console.error('check_html_page: ' + message);
  ++failures;
}

// What the picture of one side draws on an entry: incidence to glyph code,
// or to 'box' for a boxed code.
function drawn(dom, measure, side, entry) {
  const prefix = 'm' + measure + '-' + side + '-';
  const found = new Map();
  const artic = new RegExp('id="' + prefix + 'a' + entry + '-(\\d+)"[^>]*>\\s*<use[^>]*href="#(E[0-9A-F]{3})-', 'g');
  for (const match of dom.matchAll(artic)) found.set(Number(match[1]), match[2]);
  const box = new RegExp('id="' + prefix + 'box' + entry + '-(\\d+)"', 'g');
  for (const match of dom.matchAll(box)) found.set(Number(match[1]), 'box');
  return found;
}

function expected(articulations) {
  return articulations.map((articulation) =>
    articulation.name !== undefined && kGlyphs[articulation.name] !== undefined ? kGlyphs[articulation.name] : 'box');
}

function checkDom(report, dom, compositesOn) {
  const combined = {before: 0, after: 0};
  if (report.changes.length === 0) fail('the report names no changed entry');
  for (const change of report.changes) {
    for (const side of ['before', 'after']) {
      const want = expected(change[side]);
      const got = drawn(dom, change.measure, side, change.entry);
      const gotList = want.map((_, inci) => got.get(inci) || 'nothing');
      if (got.size !== want.length || gotList.join(' ') !== want.join(' ')) {
        fail('measure ' + change.measure + ', entry ' + change.entry + ', ' + side + ': drawn [' +
             [...got.entries()].map(([i, g]) => i + ':' + g).join(' ') + '], the report says [' + want.join(' ') + ']');
      }
      for (const glyph of got.values()) combined[side] += kCombined.has(glyph) ? 1 : 0;
    }
  }
  if (compositesOn !== 'none') {
    const other = compositesOn === 'after' ? 'before' : 'after';
    if (combined[compositesOn] === 0) fail('no combined glyph drawn ' + compositesOn + ' the run');
    if (combined[other] !== 0) fail(combined[other] + ' combined glyphs drawn ' + other + ' the run on changed entries');
  }
}

// ---- the screenshot ---------------------------------------------------------

function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let offset = 8, width = 0, height = 0, colourType = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error('not 8 bits a sample');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = {2: 3, 6: 4}[colourType];
  if (!channels) throw new Error('colour type ' + colourType);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return {width, height, channels, pixels};
}

function checkScreenshot(path) {
  const image = decodePng(fs.readFileSync(path));
  let left = 0, right = 0;
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      const at = (y * image.width + x) * image.channels;
      const [r, g, b] = [image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]];
      if (r > 150 && g < 80 && b < 80) {
        if (x < image.width / 2) ++left;
        else ++right;
      }
    }
  }
  if (left < 20) fail('the screenshot shows no marked entry in the before pictures (' + left + ' pixels)');
  if (right < 20) fail('the screenshot shows no marked entry in the after pictures (' + right + ' pixels)');
}

const [reportPath, domPath, shotPath, compositesOn] = process.argv.slice(2);
if (!shotPath || !['before', 'after', 'none'].includes(compositesOn)) {
  console.error('usage: node check_html_page.js REPORT.json DOM.html SHOT.png before|after|none');
  process.exit(2);
}
checkDom(JSON.parse(fs.readFileSync(reportPath, 'utf8')), fs.readFileSync(domPath, 'utf8'), compositesOn);
checkScreenshot(shotPath);
process.exit(failures === 0 ? 0 : 1);
