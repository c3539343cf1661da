// Engraves MEI documents as SVG with Verovio, for notavo-sim --html.
//
//   node engrave.js --check            exits 0 when Verovio loads
//   node engrave.js IN.json OUT.json   IN holds {"pieces": [MEI text, ...]};
//                                      OUT gets {"verovio": version,
//                                      "svgs": [SVG text, ...]}, one a piece
//
// Each piece is one short excerpt (a measure of a few staves), laid out on
// one system whose page fits it. Exit codes: 0 done, 1 a piece Verovio did
// not load, 2 a wrong command line, 3 Verovio missing.
'use strict';

const fs = require('fs');

function loadVerovio() {
  try {
    return require('verovio');
  } catch (error) {
    process.stderr.write('engrave: Verovio is not installed here (run npm ci in ' + __dirname + '): ' +
                         error.message + '\n');
    process.exit(3);
  }
}

const verovio = loadVerovio();

const options = {
  adjustPageHeight: true,
  adjustPageWidth: true,
  breaks: 'none',
  header: 'none',
  footer: 'none',
  scale: 45,
  pageMarginTop: 40,
  pageMarginBottom: 20,
  pageMarginLeft: 20,
  pageMarginRight: 20,
  svgRemoveXlink: true,
  svgFormatRaw: true,
};

verovio.module.onRuntimeInitialized = () => {
  const args = process.argv.slice(2);
  if (args.length === 1 && args[0] === '--check') process.exit(0);
  if (args.length !== 2) {
    process.stderr.write('usage: node engrave.js --check | IN.json OUT.json\n');
    process.exit(2);
  }
  const pieces = JSON.parse(fs.readFileSync(args[0], 'utf8')).pieces;
  const toolkit = new verovio.toolkit();
  toolkit.setOptions(options);
  const svgs = [];
  for (let i = 0; i < pieces.length; ++i) {
    if (!toolkit.loadData(pieces[i])) {
      process.stderr.write('engrave: Verovio did not load piece ' + i + '\n');
      process.exit(1);
    }
    svgs.push(toolkit.renderToSVG(1));
  }
  fs.writeFileSync(args[1], JSON.stringify({verovio: toolkit.getVersion(), svgs: svgs}));
};
