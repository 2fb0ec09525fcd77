// What every walk of the web client shares: the server's addresses, the watch that fails a
// step on any script error or unexpected dialog, waiting for lines in the room page, and the
// usual ways in (a registered player, a room window, the operators' service).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const BASE = Number(process.env.JADE_BASE_PORT);
const HOST = '127.0.0.1';
// The players' pages: the server's own, or those of a proxy in front of it (the walk sets both
// before it loads this file).
const PAGES = process.env.JADE_PAGES || `http://${HOST}`;
const PAGES_PORT = Number(process.env.JADE_PAGES_PORT || BASE);
const GAME = `${PAGES}:${PAGES_PORT}`;
const ROOM = k => `${PAGES}:${PAGES_PORT + k}`;
const ADMIN = `http://${HOST}:${BASE + 10}`;  // AdminPort 5060 of the test site, moved with the rest
const ARTIFACTS = process.env.JADE_ARTIFACTS || path.join(os.tmpdir(), 'jade-browser-artifacts');
const WAIT = 15000;

const problems = [];
const counted = { passed: 0 };

const expected = new Map();  // page -> the dialog text it may show now
const tolerated = new Map();  // page -> console errors it may log now (a walk that cuts its network)

function watch(page, who) {
  page.on('pageerror', e => problems.push(`${who}: script error: ${e.message}`));
  page.on('console', m => {
    if (m.type() !== 'error' || (tolerated.get(page) && tolerated.get(page).test(m.text()))) return;
    problems.push(`${who}: console error: ${m.text()}`);
  });
  page.on('dialog', d => {
    const e = expected.get(page);
    if (e && d.message().includes(e.text)) {
      e.seen();
    } else {
      problems.push(`${who}: unexpected dialog: ${d.message()}`);
    }
    d.dismiss().catch(() => {});
  });
  page.setDefaultTimeout(WAIT);
  return page;
}

// Console errors matching the pattern are expected of the page from now on (null: none).
const tolerate = (page, pattern) => tolerated.set(page, pattern);

// Runs action and waits for the page to show a dialog with the text (the server's alerts
// come as scripts without a charset: they must still read right).
async function dialog(page, text, action) {
  let seen;
  const shown = new Promise(resolve => { seen = resolve; });
  expected.set(page, { text, seen });
  try {
    await action();
    await Promise.race([shown, new Promise((_, no) => setTimeout(() => no(new Error(`no dialog "${text}"`)), WAIT))]);
  } finally {
    expected.delete(page);
  }
}

async function step(name, fn) {
  const started = Date.now();
  try {
    await fn();
  } catch (e) {
    throw new Error(`${name}: ${[e.message, ...problems].join('\n  ')}`);
  }
  if (problems.length) throw new Error(`${name}: ${problems.join('\n  ')}`);
  counted.passed += 1;
  console.log(`ok ${counted.passed} - ${name} (${Date.now() - started} ms)`);
}

function check(cond, what) {
  if (!cond) throw new Error(what);
}

// Waits until the locator's text matches.
const showing = (locator, text) => locator.filter({ hasText: text }).first().waitFor();

const user = (page, name) => page.locator(`#users li.user[data-name="${name}"]`);
const line = (page, cls, text) => page.locator(`#say .line.${cls}`).filter({ hasText: text }).first();
const anyLine = (page, text) => page.locator('#say .line').filter({ hasText: text }).first();
// Waits for the nth line with the text; on failure the error shows the page's last lines.
async function seeLine(page, text, nth = 0, timeout = 30000) {
  await page.locator('#say .line').filter({ hasText: text }).nth(nth).waitFor({ timeout }).catch(async e => {
    const seen = (await page.locator('#say .line').allTextContents()).slice(-15).join('\n');
    throw new Error(`${e.message}\nthe page shows:\n${seen}`);
  });
}
const input = page => page.frameLocator('#I');

// A costly command asks in the room page the first time its kind goes out (the question
// is there when Enter has been handled): the walks say yes.
async function agree(page) {
  const yes = page.locator('.ask [data-yes]');
  if (await yes.count()) await yes.click();
}

async function say(page, text) {
  const box = input(page).locator('#text');
  await box.fill(text);
  await box.press('Enter');
  await agree(page);
}

// press: how a button is pressed (a phone taps).
const click = locator => locator.click();

async function register(page, who, press = click) {
  await page.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
  await page.locator('#regName').fill(who.name);
  await page.locator('#regPwd').fill(who.pwd);
  await page.locator('#regPwd2').fill(who.pwd);
  await page.locator('#regProtect').fill(`${who.pwd}-p`);
  await press(page.locator('#regForm button[type=submit]'));
  const answer = page.frameLocator('#answer').locator('body');
  await showing(answer, '注册成功');
  const id = /ID号为：\s*(\d+)/.exec(await answer.innerText());
  check(id, 'no account number in the answer');
  who.id = id[1];
  check(await page.locator('#loginId').inputValue() === who.id, 'the login form did not get the new number');
  check(await page.locator('#loginName').inputValue() === who.name, 'the login form did not get the name');
  await press(page.locator('#answerClose'));
  await page.locator('#answerBox').waitFor({ state: 'hidden' });
}

async function logIn(page, who, press = click) {
  await page.locator('#loginPwd').fill(who.pwd);
  await Promise.all([
    page.waitForURL(`${GAME}/main1.htm`, { waitUntil: 'domcontentloaded' }),
    press(page.locator('#loginForm button[type=submit]'))
  ]);
  await showing(page.locator('#greet'), who.name);
}

const menuOf = page => async (theme, label) => {
  const group = page.locator('#menu .menu-group').filter({ has: page.locator('.menu-head', { hasText: theme }) });
  if (!(await group.evaluate(g => g.classList.contains('open')))) await group.locator('.menu-head').click();
  await group.locator('a', { hasText: label }).first().click();
};

// Picks a command from the room's action list, optionally fills the line, and sends it.
async function act(page, label, text) {
  await input(page).locator('#actionSel').selectOption({ label });
  const box = input(page).locator('#text');
  if (text) await box.fill(text);
  await box.press('Enter');
  await agree(page);
}

const viewport = { width: 1280, height: 800 };
// A phone as Chromium emulates one: a narrow touch screen.
const phone = {
  viewport: { width: 390, height: 844 },
  deviceScaleFactor: 3,
  isMobile: true,
  hasTouch: true,
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/124.0.0.0 Mobile Safari/537.36'
};

function launch() {
  return chromium.launch({
    executablePath: process.env.JADE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
}

// A player with a browser profile of his own, registered and logged in on his home page.
// options: the browser context's (a phone's viewport and touch), the desktop's by default.
async function player(browser, who, options = { viewport }) {
  who.ctx = await browser.newContext(options);
  who.main = watch(await who.ctx.newPage(), who.name);
  await register(who.main, who);
  await logIn(who.main, who);
  return who;
}

// Opens room k for the player in a window of its own and waits for the live stream.
async function enterRoom(who, k) {
  const room = watch(await who.ctx.newPage(), `${who.name} in room ${k}`);
  await room.goto(`${ROOM(k)}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
  await room.waitForURL(`${ROOM(k)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
  await showing(room.locator('#link'), '已连接');
  await user(room, who.name).waitFor();
  return room;
}

// The operator (ID 1, password of the test site) logged in to the operators' service.
async function operator(browser) {
  const ctx = await browser.newContext({ viewport });
  const page = watch(await ctx.newPage(), 'operator');
  await page.goto(`${ADMIN}/`, { waitUntil: 'domcontentloaded' });
  await page.locator('input[name=ID]').fill('1');
  await page.locator('input[name=Pwd]').fill('browser-test');
  await Promise.all([page.waitForURL(/admin\.htm$/), page.locator('input[type=submit]').click()]);
  const main = page.frameLocator('iframe[name=main]');
  const runSql = async sql => {
    await page.locator('a', { hasText: '执行SQL命令' }).click();
    await main.locator('textarea[name=SQL]').fill(sql);
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), '操作成功');
  };
  return { ctx, page, main, runSql };
}

// Runs a walk with a browser of its own and reports like the other walks.
function run(body) {
  (async () => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    const browser = await launch();
    try {
      await body(browser);
    } finally {
      await browser.close();
    }
  })().then(() => {
    console.log(`${counted.passed} passed, 0 failed`);
  }, e => {
    console.error(`not ok - ${e.message}`);
    console.log(`${counted.passed} passed, 1 failed`);
    process.exitCode = 1;
  });
}

module.exports = {
  GAME, ROOM, ADMIN, ARTIFACTS, WAIT, viewport, phone, problems, watch, tolerate, dialog, step, check, showing, user, line,
  anyLine, seeLine, input, say, register, logIn, menuOf, act, player, enterRoom, operator, run
};
