// A player on a phone (Chromium's phone emulation: a narrow touch screen) walks the main
// path by tapping: the front page, registering and logging in, the folded menu of the home
// page, the rooms drawer, a room with its list of people as a drawer, talk to the person
// tapped in it, commands, and the input line kept in view when the keyboard takes half
// the screen. On every page nothing may be wider than the screen.
'use strict';

const path = require('path');
const {
  GAME, ROOM, ARTIFACTS, phone, watch, step, check, showing, user, line, input, register, logIn, player, enterRoom, run
} = require('../lib');

const P = { name: '苏小灵', pwd: 'xiaoling-5' };
const Q = { name: '唐问天', pwd: 'wentian-8' };

const tap = locator => locator.tap();
const shot = (page, name) => page.screenshot({ path: path.join(ARTIFACTS, `phone-${name}.png`) });

// The page is laid out for the phone's own width and nothing sticks out sideways.
async function fitsWidth(page, what) {
  const { scroll, width } = await page.evaluate(() => ({
    scroll: Math.max(document.scrollingElement.scrollWidth, document.documentElement.scrollWidth),
    width: innerWidth
  }));
  check(width === phone.viewport.width, `${what}: laid out ${width} px wide, not for the phone`);
  check(scroll <= width + 1, `${what}: ${scroll} px wide on a ${width} px screen`);
}

// The locator's box lies wholly on the screen.
async function onScreen(page, locator, what) {
  const box = await locator.boundingBox();
  const { w, h } = await page.evaluate(() => ({ w: innerWidth, h: innerHeight }));
  check(box && box.x >= -1 && box.y >= -1 && box.x + box.width <= w + 1 && box.y + box.height <= h + 1,
        `${what} is not on the screen: ${JSON.stringify(box)} in ${w}x${h}`);
  return box;
}

// A drawer that slides in: open once the transition has brought it wholly on the screen.
async function slidIn(page, selector) {
  await page.locator(selector).waitFor({ state: 'visible' });
  await page.waitForFunction(sel => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return r.left >= -1 && r.right <= innerWidth + 1;
  }, selector).catch(async e => {
    const at = await page.evaluate(sel => JSON.stringify(document.querySelector(sel).getBoundingClientRect()) +
      ' in ' + innerWidth + ': ' + getComputedStyle(document.querySelector(sel)).transform, selector);
    throw new Error(`${selector} did not slide in: ${at}\n${e.message}`);
  });
}

const px = (locator, prop) => locator.evaluate((e, p) => parseFloat(getComputedStyle(e)[p]), prop);

// The input line sits at the bottom of the screen, below the talk and not covered by it.
async function inputInView(room, what) {
  const text = await onScreen(room, input(room).locator('#text'), `${what}: the input line`);
  const frame = await room.locator('#I').boundingBox();
  const talk = await room.locator('#say').boundingBox();
  const h = await room.evaluate(() => innerHeight);
  check(frame.y + frame.height <= h + 1 && frame.y + frame.height >= h - 2, `${what}: the input frame is not at the bottom`);
  check(talk.y + talk.height <= frame.y + 1, `${what}: the talk runs under the input frame`);
  check(text.height >= 40, `${what}: the input line is ${text.height} px high`);
}

run(async browser => {
  const ctx = await browser.newContext(phone);
  const main = watch(await ctx.newPage(), P.name);
  let room, roomQ;

  await step('phone: the front page fits the screen, reads without zooming, its services folded', async () => {
    await main.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await main.waitForFunction(() => /^\d+$/.test(document.getElementById('online').textContent));
    await fitsWidth(main, 'the front page');
    check(await px(main.locator('#loginPwd'), 'fontSize') >= 16, 'the login fields are too small to read');
    check((await main.locator('#loginForm button[type=submit]').boundingBox()).height >= 40, 'the login button is too small');
    check(!(await main.locator('#tabs').isVisible()), 'the services are not folded');
    await tap(main.locator('#tabsMore'));
    await main.locator('#tabs').waitFor({ state: 'visible' });
    await shot(main, 'front-services');
    await tap(main.locator('#tabs button[data-tab="getpwd"]'));
    await main.locator('.pane[data-pane="getpwd"]').waitFor({ state: 'visible' });
    await main.locator('#tabs').waitFor({ state: 'hidden' });
    check(await main.locator('#tabsMore').innerText() === '找回密码', 'the folded services do not say which one shows');
    await tap(main.locator('#tabsMore'));
    await tap(main.locator('#tabs button[data-tab="reg"]'));
    await main.locator('#regForm').waitFor({ state: 'visible' });
    await fitsWidth(main, 'the front page with a service open');
    await shot(main, 'front');
  });

  await step('phone: the player registers and logs in by tapping', async () => {
    await register(main, P, tap);
    await logIn(main, P, tap);
    await fitsWidth(main, 'the home page');
  });

  await step('phone: the home page\'s menu is folded; a tap opens it and its pages fill the screen', async () => {
    check(!(await main.locator('#menu').isVisible()), 'the menu is not folded');
    check(!(await main.locator('#side').isVisible()), 'the rooms are not folded');
    await showing(main.frameLocator('#content').locator('body'), `昵称:${P.name}`);
    const frame = await main.locator('#content').boundingBox();
    check(frame.width >= phone.viewport.width - 1, `the page frame is ${frame.width} px wide`);
    await shot(main, 'home');
    await tap(main.locator('#menuBtn'));
    await slidIn(main, '#menu');
    check(await main.locator('#menuBtn').getAttribute('aria-expanded') === 'true', 'the menu button does not say open');
    await tap(main.locator('#menuBtn'));  // the button stays in reach and closes what it opened
    await main.locator('#menu').waitFor({ state: 'hidden' });
    await tap(main.locator('#menuBtn'));
    await slidIn(main, '#menu');
    const link = main.locator('#menu a[href="WuPin.xsl"]');
    check((await link.boundingBox()).height >= 40, 'menu entries are too small to tap');
    await shot(main, 'menu');
    await tap(link);
    await main.locator('#menu').waitFor({ state: 'hidden' });
    await showing(main.frameLocator('#content').locator('body'), '[我的物品]');

    // A page with a form: the bank.
    await tap(main.locator('#menuBtn'));
    await slidIn(main, '#menu');
    await tap(main.locator('#menu .menu-head', { hasText: '钱庄' }));
    await tap(main.locator('#menu a', { hasText: '存钱' }).first());
    await main.locator('#menu').waitFor({ state: 'hidden' });
    await main.locator('#formPanel input[name=Num]').fill('100');
    await fitsWidth(main, 'the home page with a form');
    await shot(main, 'form');
    await tap(main.locator('#formPanel button[type=submit]'));
    await showing(main.frameLocator('#content').locator('body'), '你成功地把100两银子存进了钱庄');
  });

  await step('phone: the rooms come in a drawer; a tap enters room 1 in a window of its own', async () => {
    await tap(main.locator('#roomsBtn'));
    await slidIn(main, '#side');
    await showing(main.frameLocator('.room-count').first().locator('body'), /\d+\s*人/);
    await shot(main, 'rooms');
    [room] = await Promise.all([
      main.waitForEvent('popup'),
      tap(main.locator('#roomList button[data-room="0"]'))
    ]);
    watch(room, `${P.name} in a room`);
    await main.locator('#side').waitFor({ state: 'hidden' });
    await room.waitForURL(`${ROOM(1)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(room.locator('#link'), '已连接');
    await user(room, P.name).waitFor({ state: 'attached' });
  });

  await step('phone: the room fits: the list of people is closed, the input line at the bottom in view', async () => {
    await fitsWidth(room, 'the room');
    check(!(await room.locator('#side').isVisible()), 'the list of people is not closed');
    await room.waitForFunction(() => document.getElementById('I').getBoundingClientRect().height > 90);
    await inputInView(room, 'the room');
    check(await px(input(room).locator('#text'), 'fontSize') >= 16, 'the input line is too small to read');
    check((await input(room).locator('#sayBtn').boundingBox()).height >= 40, 'the say button is too small');
    check(!(await input(room).locator('#stateBtn').isVisible()), 'the tools are not folded');
    await shot(room, 'room');
  });

  await step('phone: the player says a line and sees it; a second player comes in', async () => {
    await tap(input(room).locator('#text'));
    await input(room).locator('#text').fill('手机上也能行走江湖');
    await tap(input(room).locator('#sayBtn'));
    await line(room, 'talk', '手机上也能行走江湖').waitFor();
    check(await px(line(room, 'talk', '手机上也能行走江湖'), 'fontSize') >= 15, 'the talk is too small to read');
    await player(browser, Q);
    roomQ = await enterRoom(Q, 1);
    await user(room, Q.name).waitFor({ state: 'attached' });
    await room.bringToFront();  // Q's pages came to the front last
    await showing(room.locator('#usersBtn'), '2');
  });

  await step('phone: a tap opens the list of people; tapping a name talks to that person', async () => {
    await tap(room.locator('#usersBtn'));
    await slidIn(room, '#side');
    await tap(room.locator('#usersBtn'));
    await room.locator('#side').waitFor({ state: 'hidden' });
    await tap(room.locator('#usersBtn'));
    await slidIn(room, '#side');
    check((await user(room, Q.name).boundingBox()).height >= 40, 'names are too small to tap');
    await fitsWidth(room, 'the room with the list open');
    await shot(room, 'drawer');
    await tap(user(room, Q.name));
    await room.locator('#side').waitFor({ state: 'hidden' });
    check(await input(room).locator('#target').inputValue() === Q.name, 'the line is not addressed to the name tapped');
    await input(room).locator('#text').fill('唐兄，幸会');
    await tap(input(room).locator('#sayBtn'));
    await showing(line(roomQ, 'talk', '唐兄，幸会'), `${P.name}对${Q.name}说`);
  });

  await step('phone: the folded tools open on a tap and send a command; a typed command goes too', async () => {
    const before = await room.locator('#I').boundingBox();
    await tap(input(room).locator('#moreBtn'));
    await input(room).locator('#stateBtn').waitFor({ state: 'visible' });
    await room.waitForFunction(h => document.getElementById('I').getBoundingClientRect().height > h + 20, before.height);
    await inputInView(room, 'the room with the tools open');
    await onScreen(room, input(room).locator('#exitBtn'), 'the exit button');
    await shot(room, 'tools');
    await tap(input(room).locator('#stateBtn'));
    await input(room).locator('#stateBtn').waitFor({ state: 'hidden' });
    await showing(room.locator('#say .line.block'), `昵称:${P.name}`);
    await input(room).locator('#text').fill('/act 伸了个懒腰');
    await tap(input(room).locator('#sayBtn'));
    await line(room, 'act', '伸了个懒腰').waitFor();
    await line(roomQ, 'act', `${P.name}伸了个懒腰`).waitFor();
    await fitsWidth(room, 'the room after the status sheet');
  });

  await step('phone: with the keyboard up (half the screen gone) the input line stays in view', async () => {
    await room.setViewportSize({ width: phone.viewport.width, height: 500 });
    await room.waitForFunction(() => innerHeight === 500);
    await tap(input(room).locator('#text'));
    await inputInView(room, 'the room with the keyboard up');
    await fitsWidth(room, 'the room with the keyboard up');
    await shot(room, 'keyboard');
    await room.setViewportSize(phone.viewport);
  });

  await step('phone: the player leaves the room from the folded tools', async () => {
    const closed = room.waitForEvent('close');
    await tap(input(room).locator('#moreBtn'));
    await tap(input(room).locator('#exitBtn'));
    await closed;
    await Q.ctx.close();
    await ctx.close();
  });
});
