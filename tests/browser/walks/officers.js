// An officer and two players in room 1: the officer warns, watches a whisper, looks up, bans
// and lifts the players' address, kicks and detains; then one player presses and releases
// the other's acupoint, poisons, cures and heals him, throws a dart, fires the gun, lays a
// mine, throws a thunder bomb and plays every prop card on him.
'use strict';

const fs = require('fs');
const net = require('net');
const path = require('path');
const {
  GAME, ROOM, ARTIFACTS, watch, step, check, showing, user, anyLine, seeLine, input, say, menuOf, act, player,
  enterRoom, operator, dialog, run
} = require('../lib');

const O = { name: '包青天', pwd: 'qingtian-5' };  // the officer
const A = { name: '展飞燕', pwd: 'feiyan-8' };
const B = { name: '白玉堂', pwd: 'yutang-6' };
const OFFICERS = '高级管理员';  // the PowerAdmin sect of the test site
const PLAYERS_ADDRESS = '127.0.0.1';
const OFFICER_ADDRESS = '127.0.0.2';
const QI_MS = 62000;  // a presser must have sat in the room a minute first

// The officer sits at another machine, so that banning the players' address does not shut
// him out too (a ban refuses every new connection from the address): his browser reaches
// the server through a relay on a port of its own that connects from another loopback
// address (the system picks 127.0.0.1 as the source of any loopback connection).
function relay(port) {
  return new Promise((ok, no) => {
    const server = net.createServer(client => {
      const up = net.connect({ host: PLAYERS_ADDRESS, port, localAddress: OFFICER_ADDRESS });
      const end = () => { client.destroy(); up.destroy(); };
      for (const s of [client, up]) { s.on('error', end); s.on('close', end); }
      client.pipe(up);
      up.pipe(client);
    });
    server.once('error', no);
    server.listen(0, PLAYERS_ADDRESS, () => { server.unref(); ok(server); });
  });
}
const relayed = server => `http://${PLAYERS_ADDRESS}:${server.address().port}`;

// Logs in from the front page at origin; refused is the text of an expected refusal.
async function logInAt(page, origin, who, refused) {
  await page.goto(`${origin}/`, { waitUntil: 'domcontentloaded' });
  await page.locator('#loginId').fill(who.id);
  await page.locator('#loginName').fill(who.name);
  await page.locator('#loginPwd').fill(who.pwd);
  if (refused) {
    await page.locator('#loginForm button[type=submit]').click();
    await showing(page.frameLocator('#answer').locator('body'), refused);
    return;
  }
  await Promise.all([
    page.waitForURL(`${origin}/main1.htm`, { waitUntil: 'domcontentloaded' }),
    page.locator('#loginForm button[type=submit]').click()
  ]);
  await showing(page.locator('#greet'), who.name);
}

// The nth line with the text (a string or a pattern), once the page shows it.
async function nthLine(page, text, nth) {
  await seeLine(page, text, nth);
  return page.locator('#say .line').filter({ hasText: text }).nth(nth);
}

// A wait for the next line with the text, beyond those the page shows now.
async function nextLine(page, text) {
  const shown = await page.locator('#say .line').filter({ hasText: text }).count();
  return () => seeLine(page, text, shown);
}

// Sends the action until the watcher's page shows the wanted outcome: the game rolls the
// dice, so a try may miss; every try shows a line matching tried.
async function untilOutcome(actor, watcher, label, text, tried, wanted, most) {
  for (let i = 0; i < most; i++) {
    const before = await watcher.locator('#say .line').filter({ hasText: tried }).count();
    await act(actor, label, text);
    const shown = await nthLine(watcher, tried, before);
    if ((await shown.innerText()).includes(wanted)) return;
  }
  throw new Error(`${text}: no "${wanted}" in ${most} tries`);
}

run(async browser => {
  let op, runSql;
  const content = who => who.main.frameLocator('#content').locator('body');

  await step('an officer and two players register; the operator makes the officer', async () => {
    for (const who of [O, A, B]) await player(browser, who);
    ({ page: op, runSql } = await operator(browser));
    await runSql(`update Y set C8='${OFFICERS}' where C3='${O.name}'`);
  });

  await step('展飞燕 buys a poison in the market', async () => {
    await menuOf(A.main)('集市', '购买物品');
    await A.main.locator('#formPanel input[name=ID]').fill('15');
    await A.main.locator('#formPanel button[type=submit]').click();
    await showing(content(A), '购买物品迷魂散成功。');
  });

  await step('the operator stages her skills and goods, and allows firearms in room 1', async () => {
    // Level and inner force for the acupoints, a sorcerer's skill that wins every card roll,
    // and goods: poisons (15), antidotes (12), darts (18), the gun (45) with bullets (1), a
    // mine (46), a thunder bomb (47), a medicine (2) and the prop cards 50..59. Doses and darts
    // miss at times.
    const goods = [2, ...Array(12).fill(15), ...Array(12).fill(12), ...Array(15).fill(18), 45, ...Array(10).fill(1),
                   46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59].join(',');
    await runSql(`update Y set N1=20000,N4=200,C17='法师',N9=400,C20=C20||',${goods}' where C3='${A.name}'`);
    // The market's medicine stock, kept for after the cards that empty and refill it.
    await runSql("create table officers_walk_stock as select ID,N1 from W where C1='药品'");
    await setRoomKey(1, 'Firearm', '1');
  });

  // The room's setting in the served copy of the site, reloaded by the operator.
  async function setRoomKey(k, key, value) {
    const ini = path.join(process.env.JADE_WORK, 'site', `${5050 + k}.ini`);
    const text = fs.readFileSync(ini, 'latin1');
    fs.writeFileSync(ini, text.replace(new RegExp(`^${key}=.*$`, 'm'), `${key}=${value}`), 'latin1');
    const main = op.frameLocator('iframe[name=main]');
    await op.locator('a', { hasText: '自动出题与重新载入' }).click();
    await main.locator('select[name=A]').selectOption(String(k));
    await main.locator('input[type=submit][value="重新载入"]').click();
    await showing(main.locator('body'), '重新载入INI参数设置成功');
  }

  let aEntered = 0;
  await step('all three enter room 1, the officer from another address', async () => {
    A.room = await enterRoom(A, 1);
    aEntered = Date.now();
    B.room = await enterRoom(B, 1);
    const port = url => Number(new URL(url).port);
    const [game, room] = [relayed(await relay(port(GAME))), relayed(await relay(port(ROOM(1))))];
    O.home = watch(await O.ctx.newPage(), `${O.name} at home`);
    await logInAt(O.home, game, O);
    O.room = watch(await O.ctx.newPage(), `${O.name} in room 1`);
    await O.room.goto(`${room}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
    await O.room.waitForURL(`${room}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(O.room.locator('#link'), '已连接');
    for (const who of [A, B]) await user(O.room, who.name).waitFor();
    await user(B.room, O.name).waitFor();
  });

  await step('the officer warns 白玉堂 from the action list', async () => {
    await user(O.room, B.name).click();
    await act(O.room, '警告', '/警告 公堂之上不得喧哗');
    await seeLine(B.room, `${OFFICERS}${O.name}严肃地对${B.name}说：公堂之上不得喧哗`);
  });

  await step('the officer watches private talk: a whisper between the players reaches him', async () => {
    await act(O.room, '查看私聊');
    await seeLine(O.room, '查看私聊功能已经成功打开。');
    await user(A.room, B.name).click();
    await input(A.room).locator('#priv').check();
    await say(A.room, '今夜三更，陷空岛见');
    await anyLine(B.room, '今夜三更，陷空岛见').waitFor();
    await O.room.locator('#say .line.private').filter({ hasText: '今夜三更，陷空岛见' }).first().waitFor();
    await input(A.room).locator('#priv').uncheck();
    await act(O.room, '查看私聊');
    await seeLine(O.room, '查看私聊功能已经成功关闭。');
  });

  await step('the officer looks up the players\' address and his own', async () => {
    await user(O.room, B.name).click();
    await act(O.room, '看IP');
    await seeLine(O.room, `${B.name}的IP地址为:${PLAYERS_ADDRESS}`);
    await user(A.room, O.name).click();
    await act(A.room, '看IP');  // a player sees it masked
    await seeLine(A.room, `${O.name}的IP地址为:127.0.0.*`);
  });

  await step('the officer bans the address and lists the bans', async () => {
    await act(O.room, '封IP', `/封IP ${PLAYERS_ADDRESS}`);
    await seeLine(B.room, `IP地址 ${PLAYERS_ADDRESS} 被${OFFICERS}${O.name}封住了。`);
    await act(O.room, '列IP');
    const list = await nthLine(O.room, '[被封IP列表]', 0);
    check((await list.innerText()).includes(PLAYERS_ADDRESS) && (await list.innerText()).includes(O.name),
          `the list: ${await list.innerText()}`);
  });

  await step('the officer kicks 白玉堂 out; from the banned address he cannot come back', async () => {
    await user(O.room, B.name).click();
    await act(O.room, '踢出', '/踢出 扰乱 公堂');
    await seeLine(B.room, `${B.name}因扰乱 公堂被${OFFICERS}${O.name}赶出了聊天室。`);
    await user(B.room, B.name).waitFor({ state: 'detached' });
    await user(A.room, B.name).waitFor({ state: 'detached' });
    await B.room.close();
    // A browser of his with no connection open yet (open ones stay): the front page fails.
    const fresh = await browser.newContext();
    let refused = null;
    await (await fresh.newPage()).goto(`${GAME}/`).catch(e => { refused = e.message; });
    await fresh.close();
    check(refused && /net::ERR_/.test(refused), 'the banned address got in');
  });

  await step('the officer lifts the ban; 白玉堂 frees his stale seat and comes back', async () => {
    await act(O.room, '解IP', `/解IP ${PLAYERS_ADDRESS}`);
    await seeLine(A.room, `IP地址 ${PLAYERS_ADDRESS} 被${OFFICERS}${O.name}解开了。`);
    await comeBack();
  });

  // 白玉堂 out of the room: frees his seat from the home page and enters room 1 again.
  async function comeBack() {
    await menuOf(B.main)('人物', '踢出自己');
    await B.main.locator('.ask [data-yes]').click();  // the page asks first: unsaved idle time is lost
    await showing(content(B), '成功从聊天室踢出自己。');
    B.room = await enterRoom(B, 1);
    await user(A.room, B.name).waitFor();
    await user(O.room, B.name).waitFor();
  }

  // 白玉堂 locked away: his login is refused with the reason until the operator frees him.
  async function freedAfter(refusal) {
    await logInAt(B.main, GAME, B, refusal);
    // The lightning card may have left his experience below what room 1 asks.
    await runSql(`update Y set C11='无',D2=0,N5=CASE WHEN N5<0 THEN 0 ELSE N5 END where C3='${B.name}'`);
    await logInAt(B.main, GAME, B);
    await comeBack();
  }

  await step('the officer detains 白玉堂: he is taken away and cannot log in', async () => {
    await user(O.room, B.name).click();
    await act(O.room, '拘留', '/拘留 咆哮公堂');
    await seeLine(B.room, `${B.name}因咆哮公堂被${OFFICERS}${O.name}关进了拘留所，要5个小时才能出来。`);
    await user(B.room, B.name).waitFor({ state: 'detached' });
    await user(O.room, B.name).waitFor({ state: 'detached' });
    await B.room.close();
    await freedAfter(`你被拘留或关禁闭了，不能登录。原因：${O.name}拘留`);
  });

  await step('展飞燕 presses 白玉堂\'s acupoint: he cannot speak until she releases it', async () => {
    await A.room.waitForTimeout(Math.max(0, aEntered + QI_MS - Date.now()));
    await user(A.room, B.name).click();
    await act(A.room, '点穴', '/点穴 呆穴');
    await seeLine(B.room, `在${B.name}的身上轻轻一点，${B.name}呆呆地不动了`);
    await dialog(B.room, '输入太快，请慢一点。', () => say(B.room, '放开我'));
    await releaseB();
  });

  // 展飞燕 releases 白玉堂, who speaks again once the room's pause is over.
  async function releaseB() {
    const released = await nextLine(B.room, `${B.name}终于能动了！`);
    await act(A.room, '解穴', `/解穴 ${B.name}`);
    await released();
    await B.room.waitForTimeout(3200);
    const heard = await nextLine(A.room, '好险');
    await say(B.room, '好险');
    await heard();
  }

  await step('she poisons him, cures him and dresses his wounds', async () => {
    await untilOutcome(A.room, B.room, '下毒', '/下毒 15', '偷偷地下了迷魂散', `使${B.name}的神志-1`, 12);
    await untilOutcome(A.room, B.room, '解毒', '/解毒 12', /(服用了|使用了解药)清心丸/, '增加神志1', 12);
    await act(A.room, '用药', '/用药 2');
    await seeLine(B.room, `${A.name}对${B.name}使用了药品止血草膏，内力+0，生命+150`);
  });

  await step('she throws a dart at him', async () => {
    await untilOutcome(A.room, B.room, '暗器', '/暗器 18', `有人向${B.name}投掷了`, `使${B.name}的内力减`, 15);
  });

  await step('she fires the gun at him, lays a mine and throws a thunder bomb', async () => {
    await untilOutcome(A.room, B.room, '火器', '/火器 45', '掏出火枪', '中弹后浑身是血', 10);
    await act(A.room, '火器', '/火器 46');
    await seeLine(B.room, '有人在聊天室内埋下了一颗威力强大的地雷。');
    await act(A.room, '火器', '/火器 47');
    await seeLine(B.room, '掏出一颗已经点燃的霹雳弹投向人群');
    await B.room.screenshot({ path: path.join(ARTIFACTS, 'officers-items.png') });
  });

  // Every card the game knows, in an order that keeps the victim in the room as long as
  // possible; after() shows what the card did beyond its line.
  const cards = [
    { id: 50, text: `一道闪电把${B.name}打得全身发黑。` },
    { id: 53, text: `${A.name}到深山遇到世外高人指点，武功大增。` },
    { id: 54, text: `${A.name}使用了出千卡。` },
    { id: 59, text: `${A.name}与江湖恶人合作大量收购药品，准备垄断市场。` },
    { id: 58, text: `${B.name}请出青石善人为大家制造了许多药品。` },
    { id: 55, text: `${B.name}被人使用了魔咒，将有一段时间不能进聊天室说话`,
      after: async () => {
        await dialog(B.room, '输入太快，请慢一点。', () => say(B.room, '说不出话'));
        await releaseB();
      } },
    { id: 52, text: `${B.name}遭到蒙面强人的抢劫，失去了身上所有的银两和物品` },
    { id: 51, text: `${B.name}受人诬陷，被关进了牢里……`,
      after: async () => {
        await user(B.room, B.name).waitFor({ state: 'detached' });
        await B.room.close();
        await freedAfter('你被关进牢里了，不能登录。原因：牢狱卡');
      } },
    { id: 57, text: `${B.name}被人使用了睡眠卡，倒在地上睡着了……`,
      after: async () => {
        await user(B.room, B.name).waitFor({ state: 'detached' });
        await B.room.close();
        await freedAfter('你现在不能登录，原因：睡眠卡');
      } },
    { id: 56, text: `${A.name}使用了隐身卡`,
      after: () => user(O.room, A.name).waitFor({ state: 'detached' }) }
  ];
  await step('she plays every prop card on him', async () => {
    for (const card of cards) {
      await user(A.room, B.name).click();
      await act(A.room, '道具', `/道具 ${card.id}`);
      await seeLine(B.room, card.text);
      if (card.after) await card.after();
    }
  });

  await step('everyone leaves; the stage is put back', async () => {
    for (const who of [A, B, O]) {
      const closed = who.room.waitForEvent('close').catch(() => {});
      await say(who.room, '/退出');
      await Promise.race([closed, who.room.locator('#left').waitFor({ state: 'visible' })]);
    }
    await runSql("update W set N1=(select N1 from officers_walk_stock s where s.ID=W.ID) where C1='药品'");
    await runSql('drop table officers_walk_stock');
    await setRoomKey(1, 'Firearm', '0');
  });

  await step('a newcomer from the once banned address still gets in', async () => {
    await player(browser, { name: '丁兆蕙', pwd: 'zhaohui-4' });
  });
});
