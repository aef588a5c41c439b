// The live page in headless Chromium: its picture is the TV's and its power button works, while a
// page of another origin cannot press its keys, even when it knows the token.
// Usage: node live_page_test.js STBSIM_COMMAND...
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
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

/// The status of a GET with the given Host header.
function statusWithHost(port, host, target) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: target, headers: { Host: host } }, (response) => {
      response.resume();
      resolve(response.statusCode);
    }).on('error', reject);
  });
}

/// Logs in on the TCP console and asks for the model: an answer means the receiver is on.
function consoleAnswers(port) {
  return new Promise((resolve, reject) => {
    const client = net.connect(port, '127.0.0.1', () => {
      client.write('login\npumek\ntumbak\nmodel\n');
    });
    let seen = '';
    client.setTimeout(60000, () => { client.destroy(); resolve(false); });
    client.on('data', (data) => {
      seen += data;
      if (/S\/W Version/.test(seen)) { client.destroy(); resolve(true); }
    });
    client.on('error', reject);
    client.on('close', () => resolve(/S\/W Version/.test(seen)));
  });
}

/// A page of another origin that tries to press POWER on the live page in every way it can.
function hostilePage(target, token) {
  return `<!DOCTYPE html><html><body><script>
const target = '${target}';
Promise.allSettled([
  fetch(target + '/key/power', {method: 'POST', mode: 'no-cors'}),
  fetch(target + '/key/power?t=${token}', {method: 'POST', mode: 'no-cors'}),
  fetch(target + '/key/power', {method: 'POST', headers: {'X-Token': '${token}'}}),
]).then(() => { document.title = 'done'; });
</script></body></html>`;
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'live-page-'));
  const port = await freePort();
  const [program, ...prefix] = process.argv.slice(2);
  // A network without transponders: live TV's picture then stands still after start-up.
  fs.writeFileSync(path.join(folder, 'no_network.conf'), '');
  const stbsim = spawn(program, [...prefix, '--live-port', String(port), '--console-port', '0',
                                 '--run-for', '60', '--disk', 'none', '--network', 'no_network.conf',
                                 '--screenshot', '8s:shot.png'],
                       { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  stbsim.stderr.on('data', (data) => { errors += data; });
  const ended = new Promise((resolve) => stbsim.on('exit', resolve));
  const hostile = http.createServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                          args: ['--no-sandbox'] });
  try {
    let address, consolePort;
    for (let i = 0; !(address && consolePort); ++i) {
      if (i > 600) throw new Error('stbsim gave no addresses:\n' + errors);
      address = (/the live page is on (http:\S+)/.exec(errors) || [])[1];
      consolePort = (/the console is on 127\.0\.0\.1:(\d+)/.exec(errors) || [])[1];
      await sleep(100);
    }
    const token = new URL(address).searchParams.get('t');
    if (!/^[0-9a-f]{32}$/.test(token)) throw new Error(`the token is ${token}`);

    const page = await browser.newPage();
    await page.goto(address);
    while (!fs.existsSync(path.join(folder, 'shot.png'))) await sleep(100);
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

    // Another origin, served here.
    const hostilePort = await freePort();
    hostile.on('request', (request, response) => {
      response.setHeader('Content-Type', 'text/html');
      response.end(hostilePage(`http://127.0.0.1:${port}`, token));
    });
    await new Promise((resolve) => hostile.listen(hostilePort, '127.0.0.1', resolve));
    const other = await browser.newPage();
    await other.goto(`http://127.0.0.1:${hostilePort}/`);
    await other.waitForFunction(() => document.title === 'done');
    // A press of POWER switches the receiver off about a second later.
    await sleep(3000);
    if (!await consoleAnswers(Number(consolePort)) || /power off/.test(errors))
      throw new Error('the other page switched the receiver off:\n' + errors);

    for (const host of ['rebound.example:' + port, '127.0.0.1:' + hostilePort]) {
      const status = await statusWithHost(port, host, '/?t=' + token);
      if (status !== 403) throw new Error(`Host ${host} got ${status}`);
    }

    await page.click('#key-power');
    for (let i = 0; i < 100 && !/s: power off/.test(errors); ++i) await sleep(100);
    if (!/s: power off/.test(errors)) throw new Error('the power button did not power off:\n' + errors);
  } finally {
    await browser.close();
    hostile.close();
    stbsim.kill();
    await ended;
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
