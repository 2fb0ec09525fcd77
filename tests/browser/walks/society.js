// Three players and their bonds: one buys the founding card in the market and founds a sect,
// a friend asks to join in a room and is taken in, the two marry, a newcomer becomes the
// founder's student and learns an art from him, goods and money change hands, and a
// challenge is posted, answered and given up in a room the operator opens for challenges.
'use strict';

const fs = require('fs');
const path = require('path');
const {
  ARTIFACTS, step, check, showing, user, seeLine, input, menuOf, act, player, enterRoom, operator, run
} = require('../lib');

const A = { name: '岳峙渊', pwd: 'zhiyuan-5' };  // founder, husband, master
const B = { name: '林晚照', pwd: 'wanzhao-8' };  // his friend, then his wife
const C = { name: '韩松石', pwd: 'songshi-2' };  // the newcomer who becomes his student
const SECT = '青崖剑派';

const content = who => who.main.frameLocator('#content').locator('body');

// Fills the home page's form for a menu entry and sends it.
// asks: the step costs something, and the page asks first; the player says yes.
async function form(who, theme, label, fields, asks = false) {
  await menuOf(who.main)(theme, label);
  const panel = who.main.locator('#formPanel');
  for (const [name, value] of Object.entries(fields)) {
    const field = panel.locator(`[name=${name}]`);
    if (await field.evaluate(e => e.tagName === 'SELECT')) await field.selectOption(value);
    else await field.fill(value);
  }
  await panel.locator('button[type=submit]').click();
  if (asks) await who.main.locator('.ask [data-yes]').click();
}

// Buys the goods of that name from the market's shelf of that kind; gives its ID.
async function buy(who, kind, goods) {
  await form(who, '集市', '逛集市', { L: kind });
  await showing(content(who), `[集市·${kind}]`);
  const link = who.main.frameLocator('#content').locator('tr', { hasText: goods }).locator('a[href^="Mai.xsl?ID="]');
  const id = /ID=(\d+)/.exec(await link.getAttribute('href'))[1];
  await link.click();
  await showing(content(who), `购买物品${goods}成功。`);
  return id;
}

// Picks the person in the room's list and sends the action aimed at him.
async function aim(room, at, label, text) {
  await user(room, at.name).click();
  await act(room, label, text);
}

// Sets a key of room 1's settings in the running site and has the operator reload the room.
async function setRoom1(op, key, value) {
  const file = path.join(process.env.JADE_WORK, 'site', '5051.ini');
  const text = fs.readFileSync(file, 'utf8');
  check(new RegExp(`^${key}=`, 'm').test(text), `no ${key} in room 1's settings`);
  fs.writeFileSync(file, text.replace(new RegExp(`^${key}=.*$`, 'm'), `${key}=${value}`));
  await op.page.locator('a', { hasText: '自动出题与重新载入' }).click();
  await op.main.locator('select[name=A]').selectOption('1');
  await op.main.locator('input[type=submit][value="重新载入"]').click();
  await showing(op.main.locator('body'), '聊天室1重新载入INI参数设置成功');
}

run(async browser => {
  let op;
  await step('three players register; the operator stages what weeks in the world would give them', async () => {
    for (const who of [A, B, C]) await player(browser, who);
    op = await operator(browser);
    // A month in the world and a good name for all; the founder rich and far advanced.
    await op.runSql(`update Y set D1=D1-30,N16=100 where C3 in ('${A.name}','${B.name}','${C.name}')`);
    await op.runSql(`update Y set N6=80000,N8=20000,N4=3000 where C3='${A.name}'`);
    await op.runSql(`update Y set N6=8000 where C3='${B.name}'`);
    // Whatever others bought, one founding card is on the shelf.
    await op.runSql("update W set N1=N1+1 where C2='创派卡'");
  });

  await step('A buys the founding card in the market and founds a sect', async () => {
    await buy(A, '道具', '创派卡');
    await menuOf(A.main)('人物', '随身物品');
    await showing(content(A), '创派卡');
    await form(A, '门派', '创建门派', { Name: SECT, URL: '青崖之上，剑气纵横' });
    await showing(content(A), '你成功地创造了一个门派！');
    await menuOf(A.main)('人物', '我的状态');
    await showing(content(A), `门派:${SECT}`);
    await showing(content(A), '身份:掌门');
  });

  let toGive;
  await step('A learns an art at the school and buys medicine to give away; B becomes a woman', async () => {
    await menuOf(A.main)('武功', '武馆');
    await A.main.frameLocator('#content').locator('a[href="XiuLian.xsl?ID=1"]').click();
    await showing(content(A), '你修习所选武功成功。');
    toGive = await buy(A, '药品', '止血草膏');
    await form(B, '人物', '改变性别', { Sex: '女' }, true);
    await showing(content(B), '你成功地把性别改变了。');
    await menuOf(B.main)('人物', '我的状态');
    await showing(content(B), '性别:女');
  });

  let roomA, roomB, roomC;
  await step('all three enter room 1 and see each other', async () => {
    roomA = await enterRoom(A, 1);
    roomB = await enterRoom(B, 1);
    roomC = await enterRoom(C, 1);
    for (const [room, others] of [[roomA, [B, C]], [roomB, [A, C]], [roomC, [A, B]]]) {
      for (const who of others) await user(room, who.name).waitFor();
    }
  });

  await step('B asks to join A\'s sect and A takes her in; the sect\'s lists show both', async () => {
    await aim(roomB, A, '入派');
    await seeLine(roomA, `${B.name}想加入${A.name}的门派。`);
    await aim(roomA, B, '同意入派');
    await seeLine(roomB, `${A.name}招收${B.name}加入${SECT}`);
    await menuOf(A.main)('门派', '同门');
    await showing(content(A), `${SECT}同门名单`);
    await showing(content(A), B.name);
    const members = await content(A).innerText();
    check(members.includes(A.name) && members.includes('2条记录'), `the fellow members:\n${members}`);
    await menuOf(B.main)('门派', '门派一览');
    const row = B.main.frameLocator('#content').locator('tr', { hasText: SECT });
    await showing(row, A.name);
    check(/\b2\b/.test(await row.innerText()), `the sect's row: ${await row.innerText()}`);
    await menuOf(B.main)('人物', '我的状态');
    await showing(content(B), `门派:${SECT}`);
    await menuOf(B.main)('门派', '同门');
    await showing(content(B), `${SECT}同门名单`);  // her own sect, although she joined in a room
    await showing(content(B), A.name);
  });

  await step('A proposes to B and she accepts; the status sheets show the marriage', async () => {
    await aim(roomA, B, '求婚');
    await seeLine(roomB, `${A.name}向${B.name}求婚。`);
    await aim(roomB, A, '同意求婚');
    await seeLine(roomA, `${B.name}和${A.name}结成江湖伴侣，共闯江湖`);
    await menuOf(A.main)('人物', '我的状态');
    await showing(content(A), `伴侣:${B.name}`);
    await menuOf(B.main)('人物', '我的状态');
    await showing(content(B), `伴侣:${A.name}`);
  });

  await step('C asks A to be his master; A takes him and teaches him an art', async () => {
    await aim(roomC, A, '拜师');
    await seeLine(roomA, `${C.name}想拜${A.name}为师。`);
    await aim(roomA, C, '同意拜师');
    await seeLine(roomC, `${A.name}招收${C.name}为自己的弟子。`);
    await aim(roomA, C, '传授武功', '/传授 武功 1');
    await seeLine(roomC, `${A.name}传给${C.name}一套武功（ID:1，如果要学习，请用命令：/同意 传授）`);
    await aim(roomC, A, '同意传授');
    await seeLine(roomA, `${C.name}学习师傅传授的武功成功。`);
    await menuOf(C.main)('武功', '我的武功');
    await showing(content(C), '开山拳');
    await menuOf(A.main)('师徒', '我的徒弟');
    await showing(content(A), '我 的 弟 子 列 表');
    await showing(content(A), C.name);
    await menuOf(C.main)('人物', '我的状态');
    await showing(content(C), `师傅:${A.name}`);
  });

  await step('A gives B the medicine and hands out money to everyone in the room', async () => {
    await aim(roomA, B, '赠送物品', `/赠送 物品 ${toGive}`);
    await seeLine(roomC, `${A.name}把止血草膏(ID${toGive})赠送给了${B.name}。`);
    await menuOf(B.main)('人物', '随身物品');
    await showing(content(B), '止血草膏');
    await act(roomA, '发钱');
    await seeLine(roomB, new RegExp(`${A.name}给在线的所有人每人发了100两，共花了\\d+两存款`));
    await seeLine(roomC, '每人发了100两');
  });

  await step('in a room open for challenges A challenges C, C accepts, then gives up', async () => {
    await setRoom1(op, 'Challenge', '1');
    await aim(roomA, C, '挑战');
    await seeLine(roomB, `${A.name}向${C.name}挑战，要求单挑(请在30秒应战，否则声望将受影响)`);
    await aim(roomC, A, '应战');
    await seeLine(roomA, `${C.name}接受${A.name}的挑战，比武开始！`);
    await aim(roomC, A, '停战');
    await seeLine(roomB, `${C.name}不敢与${A.name}再进行单挑，退出了单挑。`);
    await roomB.screenshot({ path: path.join(ARTIFACTS, 'society.png') });
  });

  await step('the room closes to challenges again and everyone leaves', async () => {
    await setRoom1(op, 'Challenge', '0');
    for (const room of [roomA, roomB, roomC]) {
      await input(room).locator('#exitBtn').click();
      await room.locator('#left').waitFor({ state: 'visible' });
    }
    await op.ctx.close();
  });
});
