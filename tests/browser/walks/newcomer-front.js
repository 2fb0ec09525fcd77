// A newcomer at the front page: a login without a number is stopped in the page and points
// to the lost-number service; after registering, the filled login form is in view. While
// somebody is in a room the counts say so; the status sheet of a new character is clean;
// on a phone the game's lists read as tables, not as columns one character wide.
'use strict';

const path = require('path');
const {
  GAME, ROOM, ARTIFACTS, viewport, phone, watch, step, check, showing, user, logIn, run
} = require('../lib');

const W = { name: '沈初晴', pwd: 'chuqing-3', sex: '女' };

const shot = (page, name) => page.screenshot({ path: path.join(ARTIFACTS, `newcomer-${name}.png`) });

// The locator's box lies wholly on the screen.
async function onScreen(page, locator, what) {
  const box = await locator.boundingBox();
  const { w, h } = await page.evaluate(() => ({ w: innerWidth, h: innerHeight }));
  check(box && box.x >= -1 && box.y >= -1 && box.x + box.width <= w + 1 && box.y + box.height <= h + 1,
        `${what} is not on the screen: ${JSON.stringify(box)} in ${w}x${h}`);
}

const positive = text => /^\d+$/.test(text) && Number(text) > 0;

// Opens a game page in the home page's frame and waits for its text.
async function openInFrame(main, page, text) {
  await main.evaluate(p => { document.getElementById('content').src = p; }, page);
  const body = main.frameLocator('#content').locator('body');
  await showing(body, text);
  return body;
}

// The frame's page is no wider than the frame (a wide table scrolls sideways in its own
// box), and no cell of its tables stands one character a line: a cell of n characters
// takes fewer than n lines.
async function tablesRead(main, what, required = true) {
  const frame = main.frame({ name: 'content' });
  const found = await frame.evaluate(() => {
    const lines = cell => {
      const r = document.createRange();
      r.selectNodeContents(cell);
      return new Set([...r.getClientRects()].filter(x => x.width > 0).map(x => Math.round(x.bottom))).size;
    };
    const tables = [...document.querySelectorAll('table')].filter(t => t.rows.length > 1);
    const cells = tables.flatMap(t => [...t.querySelectorAll('td')])
      .filter(c => !c.querySelector('table'))
      .map(c => ({ text: c.textContent.replace(/\s+/g, ''), lines: lines(c), width: c.getBoundingClientRect().width }))
      .filter(c => c.text.length >= 2);
    const scrolls = tables.some(t => t.scrollWidth > t.clientWidth + 1);
    return { width: innerWidth, scroll: document.documentElement.scrollWidth, tables: tables.length, cells, scrolls };
  });
  check(found.tables > 0 || !required, `${what}: no table`);
  check(found.scroll <= found.width + 1, `${what}: the page is ${found.scroll} px wide in a ${found.width} px frame`);
  const tall = found.cells.filter(c => c.lines >= c.text.length);
  check(tall.length === 0, `${what}: one character a line in ${JSON.stringify(tall.slice(0, 3))}`);
  return found;
}

run(async browser => {
  const ctx = await browser.newContext(phone);
  const front = watch(await ctx.newPage(), W.name);
  const sent = [];
  front.on('request', r => { if (/\/Login\.xsl/.test(r.url())) sent.push(r.url()); });
  let main, room;

  await step('newcomer: a login without a number is refused in the page and nothing is sent', async () => {
    await front.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await front.locator('#loginName').fill(W.name);
    await front.locator('#loginPwd').fill(W.pwd);
    await front.locator('#loginForm button[type=submit]').tap();
    const error = front.locator('#loginError');
    await error.waitFor({ state: 'visible' });
    check((await error.innerText()).trim() === '请输入编号；忘了编号请用 找回编号', `the page says: ${await error.innerText()}`);
    await onScreen(front, error, 'the refusal');
    await front.waitForTimeout(300);  // a request would have gone at once
    check(sent.length === 0, `the login was sent: ${sent}`);
    check(await front.locator('#answerBox').isHidden(), 'the answer dialog opened');
    check(await front.evaluate(() => document.activeElement.id) === 'loginId', 'the number field is not ready for typing');
    await shot(front, 'no-number');
  });

  await step('newcomer: 找回编号 opens the lost-number service in view', async () => {
    await front.locator('#toGetId').tap();
    const pane = front.locator('.pane[data-pane="getid"]');
    await pane.waitFor({ state: 'visible' });
    await onScreen(front, pane.locator('button[type=submit]'), 'the lost-number button');
    check(await front.locator('#tabsMore').innerText() === '查询编号', 'the folded services do not say which one shows');
    check(await front.evaluate(() => document.activeElement.name) === 'Name', 'the lost-number form is not ready for typing');
    await shot(front, 'lost-number');
    await front.locator('#tabsMore').tap();
    await front.locator('#tabs button[data-tab="reg"]').tap();
    await front.locator('#regForm').waitFor({ state: 'visible' });
  });

  await step('newcomer: the guest entry is its own button and still goes in', async () => {
    const guest = await ctx.newPage();
    watch(guest, 'a guest');
    await guest.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await Promise.all([
      guest.waitForURL(`${GAME}/main1.htm`, { waitUntil: 'domcontentloaded' }),
      guest.locator('#guestForm button[type=submit]').tap()
    ]);
    await guest.close();
  });

  await step('newcomer: a refused login\'s title carries no stray sign', async () => {
    await front.locator('#loginId').fill('999999');
    await front.locator('#loginForm button[type=submit]').tap();
    const answer = front.frameLocator('#answer').locator('body');
    await showing(answer, '你的ID号不存在');
    const text = await answer.innerText();
    check(!text.includes('¤'), `the message page says: ${text}`);
    await front.locator('#answerClose').tap();
    await front.locator('#answerBox').waitFor({ state: 'hidden' });
    await front.locator('#loginId').fill('');
  });

  await step('newcomer: after registering, the filled login form is in view and ready', async () => {
    await front.locator('#regName').fill(W.name);
    await front.locator('#regForm input[name=Sex][value="女"]').check();
    await front.locator('#regPwd').fill(W.pwd);
    await front.locator('#regPwd2').fill(W.pwd);
    await front.locator('#regProtect').fill(`${W.pwd}-p`);
    await front.locator('#regForm button[type=submit]').tap();
    const answer = front.frameLocator('#answer').locator('body');
    await showing(answer, '注册成功');
    W.id = /ID号为：\s*(\d+)/.exec(await answer.innerText())[1];
    check(await front.locator('#loginId').inputValue() === W.id, 'the login form did not get the new number');
    await front.locator('#answerClose').tap();
    await front.locator('#answerBox').waitFor({ state: 'hidden' });
    await onScreen(front, front.locator('#loginForm button[type=submit]'), 'the login button');
    await onScreen(front, front.locator('#loginId'), 'the number field');
    check(await front.evaluate(() => document.activeElement.id) === 'loginPwd', 'the password field is not ready for typing');
    check(await front.locator('#loginError').isHidden(), 'the refusal still shows');
    await shot(front, 'registered');
    await logIn(front, W, l => l.tap());
    main = front;
  });

  await step('newcomer: with a player in a room the counts are not 0', async () => {
    // Room 1 in a window of its own; on a phone its list of people is a closed drawer.
    room = watch(await ctx.newPage(), `${W.name} in room 1`);
    await room.goto(`${ROOM(1)}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
    await room.waitForURL(`${ROOM(1)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(room.locator('#link'), '已连接');
    await user(room, W.name).waitFor({ state: 'attached' });
    check(/face\/(2|4|6|8|10|12|14|16)\.png$/.test(await user(room, W.name).locator('img.face').getAttribute('src')),
          'a woman shows a man\'s face');
    const desk = await browser.newContext({ viewport });
    const visitor = watch(await desk.newPage(), 'a visitor');
    await visitor.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await visitor.waitForFunction(() => /^[1-9]\d*$/.test(document.getElementById('online').textContent));
    await shot(visitor, 'front-count');
    await desk.close();
    await main.bringToFront();
    await main.reload({ waitUntil: 'domcontentloaded' });
    await showing(main.locator('#greet'), W.name);
    await main.locator('#roomsBtn').tap();
    await main.waitForFunction(() => /^[1-9]\d*$/.test(document.getElementById('online').textContent));
    check(positive(await main.locator('#online').innerText()), 'the home page\'s count');
    await showing(main.locator('.home-side .info'), /[1-9]\d*\s*人在线/);
    await showing(main.frameLocator('.room-count').first().locator('body'), /[1-9]\d*\s*人/);
    await shot(main, 'home-count');
    await main.locator('#roomsBtn').tap();
    await main.locator('#side').waitFor({ state: 'hidden' });
  });

  await step('newcomer: the status sheet shows no 1899 and no stray sign', async () => {
    const body = await openInFrame(main, 'State.xsl', `昵称:${W.name}`);
    const text = await body.innerText();
    check(!text.includes('1899'), 'a date of 1899 on the sheet');
    check(!text.includes('¤'), 'a stray sign on the sheet');
    check(text.includes('领薪:未领'), 'the wage never drawn is not said so');
    await tablesRead(main, 'the status sheet');
    await shot(main, 'state');
  });

  await step('newcomer: the parameter page wears the site\'s style', async () => {
    const body = await openInFrame(main, 'Info.xsl?A=1', '系统参数设置信息');
    check(await body.evaluate(b => b.classList.contains('framed')), 'not the site\'s page');
    const frame = main.frame({ name: 'content' });
    check(await frame.evaluate(() => !!document.querySelector('link[href="style.css"]')), 'no style sheet');
    // The rows read like the other lists, not in the title's spaced-out bold letters.
    const look = await frame.evaluate(() => {
      const s = getComputedStyle(document.querySelector('td'));
      return { spacing: s.letterSpacing, weight: s.fontWeight };
    });
    check(look.spacing === 'normal' && Number(look.weight) < 600, `the rows look like the title: ${JSON.stringify(look)}`);
    await tablesRead(main, 'the parameter page');
    await shot(main, 'info');
  });

  // The law pages list nobody in a new world, and a ranking is as old as the last sweep
  // (an earlier walk may have run it before she registered): those only have to fit.
  for (const [page, text, name, required] of [
    ['JiShi.xsl', '集', 'market', true], ['WuGuang.xsl', '武', 'school', true],
    ['Count.xsl?L=4', '十 大 侠 女', 'ranking', false], ['Count.xsl?L=', '统 计 数 字', 'statistics', true],
    ['LaoFan.xsl', '', 'jail', false], ['MinAnLu.xsl', '', 'law', false]
  ]) {
    await step(`newcomer on a phone: the ${name} reads as a table`, async () => {
      await openInFrame(main, page, text);
      await tablesRead(main, name, required).catch(async e => { await shot(main, name); throw e; });
      await shot(main, name);
    });
  }

  await step('newcomer: the player leaves', async () => {
    await room.close();
    await ctx.close();
  });
});
