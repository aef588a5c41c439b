// The live page in headless Chromium: its picture is the TV's and its power button works, while a
// page of another origin cannot press its keys, even when it knows the token. On a phone's screen
// (375 px) it is a remote that reads without zooming; it takes the keyboard's keys as the terminal's
// remote-control mode does; with --live-port 0 it goes on through a power cycle on the port of the
// first boot, and says when the receiver is stopped until one with its token is back.
// Usage: node live_page_test.js STBSIM_COMMAND...   (LIVE_PAGE_SHOT=FILE keeps the phone page's
// screenshot there, to look at)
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

/// A run of stbsim in `folder` with a live page and a TCP console; `errors` gathers what it prints.
function startStbsim(folder, options) {
  const [program, ...prefix] = process.argv.slice(2);
  const child = spawn(program, [...prefix, '--console-port', '0', '--disk', 'none',
                                '--network', 'no_network.conf', ...options],
                      { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  const run = { child, errors: '', ended: null };
  child.stderr.on('data', (data) => { run.errors += data; });
  run.ended = new Promise((resolve) => child.on('exit', resolve));
  return run;
}

async function waitFor(what, test, tries = 600) {
  for (let i = 0; i < tries; ++i) {
    if (await test()) return;
    await sleep(100);
  }
  throw new Error('no ' + what);
}

/// WCAG's contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (colour) => {
    const [r, g, bl] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

/// The page on a phone's screen: every key on it, readable and legible without zooming, laid out
/// as the remote is.
async function checkPhonePage(browser, address, folder) {
  const context = await browser.newContext({ viewport: { width: 375, height: 667 },
                                             deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const phone = await context.newPage();
  await phone.goto(address);
  await phone.waitForFunction(() => document.getElementById('screen').src.startsWith('blob:'));
  if (process.env.LIVE_PAGE_SHOT) await phone.screenshot({ path: process.env.LIVE_PAGE_SHOT, fullPage: true });
  const layout = await phone.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    const background = (element) => {
      for (let e = element; e; e = e.parentElement) {
        const colour = getComputedStyle(e).backgroundColor;
        if (!/rgba\(.*, 0\)$/.test(colour) && colour !== 'transparent') return colour;
      }
      return 'rgb(255, 255, 255)';
    };
    const texts = [...document.querySelectorAll('button, h2, #notice')].map((e) => ({
      id: e.id || e.tagName, box: box(e), size: parseFloat(getComputedStyle(e).fontSize),
      colour: getComputedStyle(e).color, background: background(e),
    }));
    const keys = {};
    for (const button of document.querySelectorAll('button[data-key]')) {
      keys[button.dataset.key] = { box: box(button), background: getComputedStyle(button).backgroundColor,
                                   group: button.closest('section').querySelector('h2').textContent };
    }
    const picture = box(document.getElementById('screen'));
    return { width: document.documentElement.scrollWidth, texts, keys, picture,
             order: [...document.querySelectorAll('button[data-key]')].map((b) => b.dataset.key) };
  });
  if (layout.width > 375) throw new Error(`the phone page is ${layout.width} px wide`);
  if (layout.picture.width < 340) throw new Error(`the picture is ${layout.picture.width} px wide`);
  for (const t of layout.texts) {
    if (t.size < 14) throw new Error(`${t.id}'s text is ${t.size} px high`);
    if (t.box.left < 0 || t.box.right > 375) throw new Error(`${t.id} lies outside the screen`);
    if (t.id.startsWith('key-') && t.box.height < 40) throw new Error(`${t.id} is ${t.box.height} px high`);
    const ratio = contrast(t.colour, t.background);
    if (ratio < 4.5) throw new Error(`${t.id}: contrast ${ratio.toFixed(2)} of ${t.colour} on ${t.background}`);
  }
  const k = layout.keys;
  const digits = layout.order.filter((name) => /^[0-9]$/.test(name));
  if (digits.join('') !== '1234567890') throw new Error(`the digits come as ${digits}`);
  // Side by side, left to right.
  const row = (names) => names.every((name, i) =>
    Math.abs(k[name].box.top - k[names[0]].box.top) < 2 &&
    (i === 0 || k[name].box.left > k[names[i - 1]].box.left));
  if (!row(['1', '2', '3']) || !row(['4', '5', '6']) || !row(['7', '8', '9']))
    throw new Error('the digits are not three to a row');
  const centre = (n) => [(k[n].box.left + k[n].box.right) / 2, (k[n].box.top + k[n].box.bottom) / 2];
  const [x, y] = centre('ok');
  const around = { up: [0, -1], down: [0, 1], left: [-1, 0], right: [1, 0] };
  for (const [name, [dx, dy]] of Object.entries(around)) {
    const [kx, ky] = centre(name);
    if ((dx && Math.sign(kx - x) !== dx) || (dy && Math.sign(ky - y) !== dy) ||
        (!dx && Math.abs(kx - x) > 2) || (!dy && Math.abs(ky - y) > 2))
      throw new Error(`${name} is not beside OK on its side`);
  }
  const channels = (n) => k[n].background.match(/\d+/g).slice(0, 3).map(Number);
  const hue = { red: ([r, g, b]) => r > 2 * g && r > 2 * b, green: ([r, g, b]) => g > r && g > b,
                yellow: ([r, g, b]) => r > 2 * b && g > 2 * b, blue: ([r, g, b]) => b > r && b > g };
  for (const [name, test] of Object.entries(hue))
    if (!test(channels(name))) throw new Error(`the ${name} key is ${k[name].background}`);
  for (const [name, key] of Object.entries(k))
    if (name.startsWith('front-') !== (key.group === 'Front panel'))
      throw new Error(`${name} is in the group "${key.group}"`);
  await context.close();
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'live-page-'));
  // A network without transponders: live TV's picture then stands still after start-up.
  fs.writeFileSync(path.join(folder, 'no_network.conf'), '');
  let run = startStbsim(folder, ['--live-port', '0', '--run-for', '120',
                                 '--screenshot', '8s:shot.png']);
  const hostile = http.createServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                          args: ['--no-sandbox'] });
  try {
    let address, consolePort;
    await waitFor('addresses from stbsim', () => {
      address = (/the live page is on (http:\S+)/.exec(run.errors) || [])[1];
      consolePort = (/the console is on 127\.0\.0\.1:(\d+)/.exec(run.errors) || [])[1];
      return address && consolePort;
    });
    const token = new URL(address).searchParams.get('t');
    if (!/^[0-9a-f]{32}$/.test(token)) throw new Error(`the token is ${token}`);
    const port = Number(new URL(address).port);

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
    if (!await consoleAnswers(Number(consolePort)) || /power off/.test(run.errors))
      throw new Error('the other page switched the receiver off:\n' + run.errors);

    for (const host of ['rebound.example:' + port, '127.0.0.1:' + hostilePort]) {
      const status = await statusWithHost(port, host, '/?t=' + token);
      if (status !== 403) throw new Error(`Host ${host} got ${status}`);
    }

    await checkPhonePage(browser, address, folder);

    // The keyboard's keys, as in the terminal's remote-control mode.
    const pressed = [];
    page.on('request', (request) => {
      if (request.method() === 'POST') pressed.push(new URL(request.url()).pathname);
    });
    // Unbound keys and keys with Ctrl press nothing.
    for (const key of ['ArrowUp', 'Enter', '5', 'x', 'R', 'PageDown', 'q', 'Control+x'])
      await page.keyboard.press(key);
    await waitFor('the key presses', () => pressed.length >= 6, 50);
    await sleep(500);
    const wanted = ['/key/up', '/key/ok', '/key/5', '/key/exit', '/key/record', '/key/pagedown'];
    if (JSON.stringify(pressed) !== JSON.stringify(wanted)) throw new Error(`the keys pressed ${pressed}`);
    await sleep(3000);

    // A power cycle: the page goes on, on the first boot's port.
    const src = () => page.evaluate(() => document.getElementById('screen').src);
    await page.click('#key-power');
    await waitFor('power off', () => /s: power off/.test(run.errors), 100);
    await page.click('#key-power');
    await waitFor('power on', () => /s: power on/.test(run.errors), 100);
    // The console answers once the next boot runs: the boot before has ended by then.
    if (!await consoleAnswers(Number(consolePort))) throw new Error('no next boot:\n' + run.errors);
    const before = await src();
    await waitFor('a picture of the next boot', async () => await src() !== before);
    if ((run.errors.match(/the live page is on/g) || []).length !== 1)
      throw new Error('a new address:\n' + run.errors);
    if (await page.textContent('#notice') !== '') throw new Error('the page still says it is stopped');

    // The receiver stopped: the page says so, and goes on when one with its token is back.
    run.child.kill();
    await run.ended;
    await waitFor('the stopped notice', async () => /stopped/.test(await page.textContent('#notice')), 100);
    run = startStbsim(folder, ['--live-port', String(port), '--live-token', token, '--run-for', '60']);
    await waitFor('the page back', async () => await page.textContent('#notice') === '');
    const back = await src();
    await waitFor('a picture of the receiver that came back', async () => await src() !== back);
  } finally {
    await browser.close();
    hostile.close();
    run.child.kill();
    await run.ended;
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().then(() => process.exit(0), (error) => { console.error(error); process.exit(1); });
