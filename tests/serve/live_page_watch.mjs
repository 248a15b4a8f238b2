// Watches the live page in headless Chromium for a test: prints "STATE <json>" each time what
// the page shows changes, "CONSOLE <text>" for every console message, page error or failed
// request, and takes orders on its standard input ("shot PATH", "size W H"); it ends when its
// input ends. Usage: node live_page_watch.mjs DRIVER_FOLDER URL
import { createRequire } from 'node:module';
import readline from 'node:readline';
import path from 'node:path';

const [driverFolder, url] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(driverFolder), 'package.json'));
const puppeteer = require('puppeteer-core');

const browser = await puppeteer.launch({
  executablePath: process.env.KT_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  defaultViewport: { width: 1600, height: 1000 },
});
const page = await browser.newPage();
page.on('console', (message) => console.log('CONSOLE ' + message.type() + ' ' + message.text()));
page.on('pageerror', (error) => console.log('CONSOLE pageerror ' + error.message));
page.on('requestfailed', (request) => console.log('CONSOLE requestfailed ' + request.url()));
await page.goto(url, { waitUntil: 'load' });

let last = '';
let ending = false;
async function look() {
  if (ending) return;
  try {
    const state = await page.evaluate(() => ({
      store: document.getElementById('store')?.textContent || '',
      stations: [...document.querySelectorAll('section.station')].map((s) => ({
        name: s.querySelector('.name')?.textContent || '',
        silent: s.classList.contains('silent'),
        heard: s.querySelector('.heard')?.textContent || '',
        fixtures: [...s.querySelectorAll('.fixture')].map((f) => ({
          port: f.querySelector('.port')?.textContent || '',
          state: f.querySelector('.state')?.textContent || '',
          last: f.querySelector('.last')?.textContent || '',
        })),
      })),
      markup: document.querySelectorAll('main script, main img, main iframe, main i, main b').length,
    }));
    const text = JSON.stringify(state);
    if (text !== last) {
      last = text;
      console.log('STATE ' + text);
    }
  } catch (error) {
    console.log('CONSOLE watcher ' + error.message);
  }
  setTimeout(look, 100);
}
look();

const orders = readline.createInterface({ input: process.stdin });
for await (const line of orders) {
  const [order, ...rest] = line.trim().split(' ');
  if (order === 'shot') {
    await page.screenshot({ path: rest.join(' '), fullPage: false });
    console.log('SHOT done');
  }
}
ending = true;
await browser.close();
console.log('ENDED');
