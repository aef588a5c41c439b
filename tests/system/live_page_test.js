// The live page in headless Chromium: its picture is the TV's, and its power button works.
// Usage: node live_page_test.js STBSIM_COMMAND...
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'live-page-'));
  const port = await freePort();
  const [program, ...prefix] = process.argv.slice(2);
  // A network without transponders: live TV's picture then stands still after start-up.
  fs.writeFileSync(path.join(folder, 'no_network.conf'), '');
  const stbsim = spawn(program, [...prefix, '--live-port', String(port), '--run-for', '20',
                                 '--network', 'no_network.conf', '--screenshot', '8s:shot.png'],
                       { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  stbsim.stderr.on('data', (data) => { errors += data; });
  const ended = new Promise((resolve) => stbsim.on('exit', resolve));
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                          args: ['--no-sandbox'] });
  try {
    const page = await browser.newPage();
    for (let i = 0; ; ++i) {
      try { await page.goto(`http://127.0.0.1:${port}/`); break; } catch (e) {
        if (i > 100) throw e;
        await sleep(200);
      }
    }
    while (!fs.existsSync(path.join(folder, 'shot.png'))) await sleep(100);
    await sleep(2000);
    // The picture stands still after start-up: what the page shows is the screenshot.
    const shown = await page.evaluate(async () => {
      const response = await fetch(document.getElementById('screen').src);
      return Array.from(new Uint8Array(await response.arrayBuffer()));
    });
    const shot = Array.from(fs.readFileSync(path.join(folder, 'shot.png')));
    if (JSON.stringify(shown) !== JSON.stringify(shot)) throw new Error('the page shows another picture');
    const size = await page.evaluate(() => [document.getElementById('screen').naturalWidth,
                                            document.getElementById('screen').naturalHeight]);
    if (size[0] !== 720 || size[1] !== 576) throw new Error(`the picture is ${size}`);
    await page.click('#key-power');
    for (let i = 0; i < 100 && !/s: power off/.test(errors); ++i) await sleep(100);
    if (!/s: power off/.test(errors)) throw new Error('the power button did not power off:\n' + errors);
  } finally {
    await browser.close();
    stbsim.kill();
    await ended;
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
