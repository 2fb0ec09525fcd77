// A newcomer's room window, on a desktop and on a phone: he reloads the room page and is still
// in (nobody sees him leave, he can talk); he closes the window and enters again at once (no
// lock-out, another player saw him leave); his network goes away before any line has come and
// he gets the lines said meanwhile (no older ones, no second notice); he finds 购买 in the
// action list with its hint, and the 攻击 button offers his own arts; still in one room, the
// refusal of another names it and its one button takes him over.
'use strict';

const path = require('path');
const {
  GAME, ROOM, ARTIFACTS, viewport, phone, step, check, showing, user, seeLine, say, input, player, enterRoom, tolerate, watch, run
} = require('../lib');

// The room window as the home page opens it (window.open): a window the page may close.
async function openRoomWindow(who, k) {
  const [room] = await Promise.all([
    who.main.waitForEvent('popup'),
    who.main.evaluate(url => { window.open(url, 'room'); }, `${ROOM(k)}/LoginChat.xsl?Style=1`)
  ]);
  watch(room, `${who.name} in room ${k}`);
  await room.waitForURL(`${ROOM(k)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
  await showing(room.locator('#link'), '已连接');
  await user(room, who.name).waitFor({ state: 'attached' });
  return room;
}

// Closes the window as its close box does: the page goes (pagehide) without any command.
// Playwright's own page.close() tears the page down without running its unload handlers, and
// the room page's window.close is its handler of 退出, so the browser's own close is taken
// from a fresh frame.
async function closeWindow(room) {
  const closed = room.waitForEvent('close');
  await room.evaluate(() => {
    const f = document.createElement('iframe');
    document.body.appendChild(f);
    f.contentWindow.close.call(window);
  });
  await closed;
}

const texts = async (room, text) => (await room.locator('#say .line').allTextContents()).filter(t => t.includes(text));

async function walk(browser, kind, options, N, W) {
  const shot = (page, name) => page.screenshot({ path: path.join(ARTIFACTS, `newcomer-${kind}-${name}.png`) });
  let roomN, roomW;

  await step(`${kind}: a newcomer registers, learns an art and enters room 1, where another player is`, async () => {
    await player(browser, N, options);
    await player(browser, W);
    await N.main.goto(`${GAME}/XiuLian.xsl?ID=1`, { waitUntil: 'domcontentloaded' });
    await showing(N.main.locator('body'), '你修习所选武功成功。');
    roomW = await enterRoom(W, 1);
    roomN = await openRoomWindow(N, 1);
    await user(roomW, N.name).waitFor({ state: 'attached' });
    check((await texts(roomN, '〖通告〗')).length === 1, 'the notice is not shown once');
    const width = await roomN.evaluate(() => innerWidth);
    check(width === options.viewport.width, `the room window is ${width} px wide, not ${options.viewport.width}`);
  });

  await step(`${kind}: he reloads the room page and is still in: nobody sees him leave, he can talk`, async () => {
    await roomN.reload({ waitUntil: 'domcontentloaded' });
    await showing(roomN.locator('#link'), '已连接');
    await user(roomN, W.name).waitFor({ state: 'attached' });  // the reloaded page has the room's lists
    await user(roomN, N.name).waitFor({ state: 'attached' });
    await roomN.waitForTimeout(6000);  // past the room's grace for a page that went away (5 s)
    check((await texts(roomW, `${N.name}离开了`)).length === 0, 'the other player saw him leave on a reload');
    check((await texts(roomW, `${N.name}掉线了`)).length === 0, 'the other player saw him drop on a reload');
    check(await user(roomW, N.name).count() === 1, 'he is gone from the other player\'s list');
    await say(roomN, '刷新之后我还在');
    await seeLine(roomW, '刷新之后我还在');
    await shot(roomN, 'reloaded');
  });

  await step(`${kind}: he closes the window and enters again at once; the other player saw him leave`, async () => {
    await closeWindow(roomN);
    await seeLine(roomW, `${N.name}离开了`);
    await user(roomW, N.name).waitFor({ state: 'detached' });
    await roomW.waitForTimeout(3100);
    await say(roomW, '进门之前的话');  // said before his new window's stream: never his
    await seeLine(roomW, '进门之前的话');
    roomN = await openRoomWindow(N, 1);  // at once: no "请1分钟后再登录"
    check((await texts(roomN, '进门之前的话')).length === 0, 'a line said before he came was shown');
    await user(roomW, N.name).waitFor({ state: 'attached' });
  });

  await step(`${kind}: his network goes away before any line came; he gets what was said meanwhile`, async () => {
    tolerate(roomN, /ERR_INTERNET_DISCONNECTED/);
    await N.ctx.setOffline(true);
    await roomN.evaluate(() => document.querySelector('iframe[name=L]').contentWindow.stop());
    await roomN.locator('#link', { hasText: '正在重新连接' }).waitFor({ timeout: 20000 });
    for (const text of ['断线时第一句', '断线时第二句']) {
      await roomW.waitForTimeout(3100);  // one line in 3 s
      await say(roomW, text);
      await seeLine(roomW, text);
    }
    await N.ctx.setOffline(false);
    tolerate(roomN, null);
    await seeLine(roomN, '断线时第二句', 0, 45000);
    await roomN.locator('#link', { hasText: '已连接' }).waitFor();
    for (const text of ['断线时第一句', '断线时第二句']) {
      check((await texts(roomN, text)).length === 1, `${text} not shown once`);
    }
    check((await texts(roomN, '进门之前的话')).length === 0, 'a line said before he came was replayed');
    check((await texts(roomN, '〖通告〗')).length === 1, 'the notice was shown again');
    await shot(roomN, 'resumed');
  });

  // On a phone the tools fold behind 工具.
  const unfold = async () => {
    if (!(await input(roomN).locator('#attackBtn').isVisible())) await input(roomN).locator('#moreBtn').click();
  };

  await step(`${kind}: 购买 is in the action list, with what it needs`, async () => {
    const labels = await input(roomN).locator('#actionSel option').allTextContents();
    for (const label of ['购买', '存钱', '取钱', '采集', '传授经验', '叫喊']) {
      check(labels.includes(label), `${label} is not in the action list`);
    }
    await unfold();
    await input(roomN).locator('#actionSel').selectOption({ label: '购买' });
    check(await input(roomN).locator('#text').inputValue() === '/购买 商品ID', 'the line was not prefilled');
    await seeLine(roomN, '在江湖首页的“集市”里看');
    await shot(roomN, 'buy');
    await input(roomN).locator('#text').fill('');
  });

  await step(`${kind}: a bet asks first with its stake, and a no sends nothing`, async () => {
    let posted = 0;
    const count = r => { if (/Say\.xsl/.test(r.url())) posted += 1; };
    roomN.on('request', count);
    const box = input(roomN).locator('#text');
    await box.fill('/下注 大 100');
    await box.press('Enter');
    const question = roomN.locator('.ask');
    await question.waitFor();
    check((await question.innerText()).includes('100 两'), 'the question does not name the stake');
    await question.locator('[data-no]').click();
    await question.waitFor({ state: 'detached' });
    await roomN.waitForTimeout(500);
    roomN.off('request', count);
    check(posted === 0, 'declining still sent the bet');
  });

  await step(`${kind}: the 攻击 button offers his own arts`, async () => {
    await input(roomN).locator('#target').selectOption(W.name);
    await unfold();
    await input(roomN).locator('#attackBtn').click();
    const art = roomN.locator('#artPick button.art', { hasText: '开山拳' });
    await art.waitFor();
    await shot(roomN, 'arts');
    await art.click();
    await roomN.locator('#artPick').waitFor({ state: 'hidden' });
    check(await input(roomN).locator('#text').inputValue() === '/攻击 1', 'the art was not put in the line');
    await input(roomN).locator('#text').fill('');
    await input(roomN).locator('#target').selectOption('大家');
  });

  await step(`${kind}: still in room 1, room 2 names it and one button leaves it and enters`, async () => {
    const other = watch(await N.ctx.newPage(), `${N.name} at room 2`);
    await other.goto(`${ROOM(2)}/LoginChat.xsl?Style=1`, { waitUntil: 'domcontentloaded' });
    await showing(other.locator('body'), '你已经进入了某室，请先踢出自己（聚贤大厅）');
    await shot(other, 'refused');
    await Promise.all([
      other.waitForURL(`${ROOM(2)}/chat1.htm`, { waitUntil: 'domcontentloaded' }),
      other.locator('#leaveAndEnter').click()
    ]);
    await showing(other.locator('#link'), '已连接');
    await seeLine(roomW, `${N.name}离开了`, 1);
    await user(roomW, N.name).waitFor({ state: 'detached' });
    // Both leave by 退出, so that the walks after this one find the rooms empty.
    for (const page of [other, roomW]) {
      await say(page, '/退出');
      await page.locator('#left').waitFor();
    }
    await N.ctx.close();
    await W.ctx.close();
  });
}

run(async browser => {
  await walk(browser, 'desktop', { viewport }, { name: '林初见', pwd: 'chujian-1' }, { name: '顾望舒', pwd: 'wangshu-2' });
  await walk(browser, 'phone', phone, { name: '叶新来', pwd: 'xinlai-3' }, { name: '江照影', pwd: 'zhaoying-4' });
});
