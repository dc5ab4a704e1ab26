// Browser checks of the sample site in headless Chromium:
//   node browser.mjs BASE SITE_DIR ARTEFACT_DIR DEMO_SCRIPT
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [base, siteDir, artefacts, demo] = process.argv.slice(2);
const modules = path.join(siteDir, 'install', 'modules');
const handler = path.join(siteDir, 'handlers', 'md-viewer.exe');
const modulesDat = () => fs.readFileSync(path.join(modules, 'modules.dat'), 'latin1');

let failures = 0;
async function check(name, fn) {
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function expect(cond, what) {
  if (!cond) throw new Error(what);
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();

await check('listing: shows entries and its links lead to them', async () => {
  const r = await page.goto(`${base}/docs/`);
  expect(r.status() === 200, `status ${r.status()}`);
  expect((await page.title()) === 'Index of /docs/', `title ${await page.title()}`);
  await page.screenshot({ path: path.join(artefacts, 'listing.png'), fullPage: true });
  await page.click('a:text-is("readme.txt")');
  await page.waitForLoadState();
  expect(page.url() === `${base}/docs/readme.txt`, page.url());
  const area = await page.inputValue('textarea');
  expect(area.includes('A plain text file.'), 'viewer text area lacks the file');
  await page.goto(`${base}/docs/`);
  await page.click('a:text-is("[Parent Directory]")');
  await page.waitForLoadState();
  expect(page.url() === `${base}/`, page.url());
});

await check('listing: non-ASCII names shown as themselves', async () => {
  const r = await page.goto(`${base}/names/`);
  expect(r.status() === 200, `status ${r.status()}`);
  await page.screenshot({ path: path.join(artefacts, 'names.png'), fullPage: true });
  const links = await page.locator('a').allTextContents();
  for (const name of ['café.txt', '日本.data', 'folder é & ü'])
    expect(links.includes(name), `no link named ${name}`);
  await page.click('a:text-is("café.txt")');
  await page.waitForLoadState();
  expect(decodeURIComponent(page.url()) === `${base}/names/café.txt`, page.url());
  expect((await page.inputValue('textarea')).includes('hard-name-token-'), 'viewer text area lacks the file');
});

await check('a text file with empty lines: the viewer shows its heading and every line', async () => {
  const r = await page.goto(`${base}/blank-line.txt`);
  expect(r.status() === 200, `status ${r.status()}`);
  const heading = (await page.textContent('h3')) || '';
  expect(heading.startsWith('Content of ') && heading.endsWith('blank-line.txt'), `heading ${heading}`);
  const area = await page.inputValue('textarea');
  expect(area.startsWith('first paragraph\n\nsecond paragraph\n\n\nthird paragraph\n'), `text area: ${area.slice(0, 80)}`);
  await page.screenshot({ path: path.join(artefacts, 'paragraphs.png'), fullPage: true });
});

// The viewer's page has no <meta>: its header line names the character set.
await check('a UTF-8 text file: the viewer shows it as written', async () => {
  fs.writeFileSync(path.join(siteDir, 'site', 'docs', 'utf8.txt'), 'café 日本\n');
  const r = await page.goto(`${base}/docs/utf8.txt`);
  expect(r.status() === 200, `status ${r.status()}`);
  const type = r.headers()['content-type'];
  expect(type === 'text/html; charset=utf-8', `Content-Type ${type}`);
  const area = await page.inputValue('textarea');
  expect(area.startsWith('café 日本\n'), `text area: ${area.slice(0, 40)}`);
  await page.screenshot({ path: path.join(artefacts, 'utf8-text.png'), fullPage: true });
});

await check('index document: redirect shown in the browser', async () => {
  await page.goto(`${base}/home/`);
  expect(page.url() === `${base}/home/index.html`, page.url());
  expect((await page.textContent('h1')) === 'Home', 'no home page');
});

await check('Module entries form of /$lumivane changes Indexes', async () => {
  await page.goto(`${base}/$lumivane`);
  await page.fill('input[name="Indexes"]', 'default.htm');
  await Promise.all([page.waitForNavigation(), page.click('button:text("Update")')]);
  expect(await page.inputValue('input[name="Indexes"]') === 'default.htm', 'form does not show the new value');
  expect(/\r\nIndexes=default\.htm\r\n/.test(modulesDat()), 'modules.dat not changed');
  const r = await page.goto(`${base}/home/`);
  expect(r.status() === 200 && (await page.title()) === 'Index of /home/', 'the change did not take effect');
  await page.goto(`${base}/$lumivane`);
  await page.fill('input[name="Indexes"]', 'index.html;default.htm');
  await Promise.all([page.waitForNavigation(), page.click('button:text("Update")')]);
});

await check('handler module added and deleted on the /$ostrevin page', async () => {
  await page.goto(`${base}/$ostrevin`);
  await page.screenshot({ path: path.join(artefacts, 'ostrevin.png'), fullPage: true });
  await page.fill('input[name="mname"]', 'md');
  await page.fill('input[name="mdesc"]', 'shows markdown as text');
  await page.fill('input[name="mext"]', 'md');
  // The handler is typed as a full path; it lies outside the modules folder.
  await page.fill('input[name="mhandler"]', handler);
  await Promise.all([page.waitForNavigation(), page.click('button:text("Add module")')]);
  const html = await page.content();
  expect(!html.includes('Last action: failed'), 'add failed: ' + (html.match(/Reason: [^<]*/) || [''])[0]);
  expect(html.includes('<td>brannock_md</td>'), 'new module not listed');
  expect(fs.existsSync(path.join(modules, 'brannock_md.exe')), 'no brannock_md.exe');
  expect(/\[brannock_md\]\r\nExtensions=md\r\nInfoPath=\/\$brannock_md\r\n/.test(modulesDat()), 'section not written');
  expect(modulesDat().includes(`\r\nExecutable=${handler}\r\n`), 'handler path not written');
  await page.screenshot({ path: path.join(artefacts, 'ostrevin-added.png'), fullPage: true });

  execFileSync(demo, ['--reload', siteDir]);  // the server's "Reload modules"
  const r = await page.goto(`${base}/docs/note.md`);
  expect(r.status() === 200, `status ${r.status()}`);
  const shown = (await r.text()).slice(0, 300);
  expect(shown.includes('<textarea') && shown.includes('in markdown'), `md file not shown by the new handler: ${shown}`);

  await page.goto(`${base}/$ostrevin`);
  await Promise.all([page.waitForNavigation(),
    page.click('tr:has(td:text-is("brannock_md")) button:text("Delete module")')]);
  expect((await page.content()).includes('Last action: brannock_md deleted'), 'no delete message');
  expect(!fs.existsSync(path.join(modules, 'brannock_md.exe')), 'executable still there');
  expect(!modulesDat().includes('[brannock_md]'), 'section still there');
});

await check('a form on another origin posting to /$brannock_txt changes nothing', async () => {
  const before = modulesDat();
  // The other origin's page is answered by the browser itself.
  await page.route('http://elsewhere.test/**', (route) => route.fulfill({
    contentType: 'text/html',
    body: `<form method=post action="${base}/$brannock_txt">
      <input name=Executable value=/bin/sh><button type=submit>go</button></form>`,
  }));
  await page.goto('http://elsewhere.test/');
  const [r] = await Promise.all([page.waitForNavigation(), page.click('button')]);
  const after = modulesDat();
  if (after !== before) fs.writeFileSync(path.join(modules, 'modules.dat'), before, 'latin1');
  expect(after === before, 'modules.dat changed');
  expect(r.status() === 403, `status ${r.status()}`);
});

await browser.close();
process.exit(failures ? 1 : 0);
