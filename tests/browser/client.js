// Two players in headless Chromium against a running server (started by run.sh): they
// register and log in from the front page, open the status sheet, enter room 1, see each
// other, talk publicly and privately, one moves to another room, both leave. Any script
// error, console error or unexpected dialog in any page fails the run.
'use strict';

const fs = require('fs');
const path = require('path');
const {
  GAME, ROOM, ARTIFACTS, viewport, watch, dialog, step, check, showing, user, line, anyLine, seeLine,
  input, say, register, logIn, menuOf, act, operator, run
} = require('./lib');

const A = { name: '柳青岚', pwd: 'qinglan-7' };
const B = { name: '方寒舟', pwd: 'hanzhou-9' };

run(async browser => {
  // Each player has a browser profile of his own: his own cookies.
  const ctxA = await browser.newContext({ viewport });
  const ctxB = await browser.newContext({ viewport });
  const mainA = watch(await ctxA.newPage(), 'A');
  const mainB = watch(await ctxB.newPage(), 'B');
  let roomA, roomB;

  await step('the front page shows the number of players online', async () => {
    await mainA.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await mainA.waitForFunction(() => /^\d+$/.test(document.getElementById('online').textContent));
    check(/jade 江湖/.test(await mainA.title()), 'title');
  });

  await step('the front page\'s pictures come from the server; a second visit gets 304s', async () => {
    const statuses = [];
    const record = r => { if (/\.(png|gif|jpg)$/.test(r.url())) statuses.push(r.status()); };
    // Browsers keep a file fresh for a tenth of its age: pictures dated now are stale again
    // at once, whatever the time the site copy has spent waiting for the server.
    const www = path.join(process.env.JADE_WORK, 'site', 'www');
    const now = new Date();
    for (const dir of [www, path.join(www, 'img')]) {
      for (const f of fs.readdirSync(dir)) fs.utimesSync(path.join(dir, f), now, now);
    }
    const visitor = await ctxB.newPage();
    visitor.on('response', record);
    await visitor.goto(`${GAME}/`, { waitUntil: 'load' });
    check(statuses.length > 0 && statuses.every(s => s === 200), `first visit: ${statuses}`);
    await visitor.waitForTimeout(1500);
    statuses.length = 0;
    await visitor.goto(`${GAME}/`, { waitUntil: 'load' });
    check(statuses.includes(304), `second visit: ${statuses}`);
    await visitor.close();
  });

  await step('a refused login shows the server\'s message in a dialog', async () => {
    await mainA.locator('#loginId').fill('999999');
    await mainA.locator('#loginName').fill(A.name);
    await mainA.locator('#loginPwd').fill('nothing');
    await mainA.locator('#loginForm button[type=submit]').click();
    await showing(mainA.frameLocator('#answer').locator('body'), '你的ID号不存在');
    await mainA.frameLocator('#answer').locator('input[type=button]').last().click(); // 关闭
    await mainA.locator('#answerBox').waitFor({ state: 'hidden' });
  });

  await step('two players register', async () => {
    await register(mainA, A);
    await register(mainB, B);
    check(A.id !== B.id, 'both got the same number');
  });

  await step('both log in and reach their home page', async () => {
    await logIn(mainA, A);
    await logIn(mainB, B);
  });

  await step('the status sheet opens from the menu', async () => {
    await mainA.locator('#menu a[href="State.xsl"]').click();
    await showing(mainA.frameLocator('#content').locator('body'), `昵称:${A.name}`);
    await showing(mainB.frameLocator('#content').locator('body'), `昵称:${B.name}`);
    await showing(mainA.frameLocator('.room-count').first().locator('body'), /\d+\s*人/);
    await mainA.screenshot({ path: path.join(ARTIFACTS, 'main.png') });
  });

  await step('A buys in the market, finds it among his goods, and banks silver', async () => {
    const content = mainA.frameLocator('#content').locator('body');
    const menu = async (theme, label) => {
      const group = mainA.locator('#menu .menu-group').filter({ has: mainA.locator('.menu-head', { hasText: theme }) });
      if (!(await group.evaluate(g => g.classList.contains('open')))) await group.locator('.menu-head').click();
      await group.locator('a', { hasText: label }).first().click();
    };
    await menu('集市', '逛集市');
    await mainA.locator('#formPanel select[name=L]').selectOption('药品');
    await mainA.locator('#formPanel button[type=submit]').click();
    await showing(content, '[集市·药品]');
    await mainA.frameLocator('#content').locator('a[href^="Mai.xsl?ID="]').first().click();
    await showing(content, /购买物品.+成功。/);
    const bought = /购买物品(.+)成功。/.exec(await content.innerText())[1];
    await menu('人物', '随身物品');
    await showing(content, '[我的物品]');
    check((await content.innerText()).includes(bought), `${bought} is not among the goods`);

    await menu('钱庄', '存钱');
    await mainA.locator('#formPanel input[name=Num]').fill('500');
    await mainA.locator('#formPanel button[type=submit]').click();
    await showing(content, '你成功地把500两银子存进了钱庄');
    await menu('钱庄', '取钱');
    await mainA.locator('#formPanel input[name=Num]').fill('200');
    await mainA.locator('#formPanel button[type=submit]').click();
    await showing(content, '你成功地把200两银子从钱庄取出');
  });

  await step('A enters room 1 in a window the home page opens', async () => {
    [roomA] = await Promise.all([
      mainA.waitForEvent('popup'),
      mainA.locator('#roomList button[data-room="0"]').click()
    ]);
    watch(roomA, 'A in a room');
    await roomA.waitForURL(`${ROOM(1)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(roomA.locator('#roomName'), '聚贤大厅');
    await user(roomA, A.name).waitFor();
    await showing(roomA.locator('#link'), '已连接');
  });

  await step('B enters room 1 from its address; each sees the other in the list', async () => {
    roomB = watch(await ctxB.newPage(), 'B in a room');
    await roomB.goto(`${ROOM(1)}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
    await roomB.waitForURL(`${ROOM(1)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await user(roomB, B.name).waitFor();
    await user(roomB, A.name).waitFor();
    await user(roomA, B.name).waitFor();
    await showing(roomA.locator('#say .line.presence'), `${B.name}走进了聚贤大厅`);
  });

  await step('a line sent too fast is refused with an alert that reads right', async () => {
    // Past the page's own pacing, straight through the form cmd, twice in a row.
    await dialog(roomB, '输入太快，请慢一点。', () => roomB.frame({ name: 'I' }).evaluate(() => new Promise(done => {
      const answers = parent.document.getElementById('H');
      const cmd = document.forms.cmd;
      cmd.a.value = '保存';
      answers.addEventListener('load', function again() {
        answers.removeEventListener('load', again);
        answers.addEventListener('load', () => done(), { once: true });
        cmd.submit();
      });
      cmd.submit();
    })));
  });

  await step('public talk reaches both', async () => {
    await say(roomA, '各位好，在下柳青岚');
    await line(roomA, 'talk', '各位好，在下柳青岚').waitFor();
    await line(roomB, 'talk', '各位好，在下柳青岚').waitFor();
    await say(roomB, '久仰久仰，请坐');
    await line(roomA, 'talk', '久仰久仰，请坐').waitFor();
    await line(roomB, 'talk', '久仰久仰，请坐').waitFor();
    check(await line(roomA, 'talk', '在下柳青岚').locator('.nm.me').count() === 1, 'own name not marked');
  });

  await step('private talk reaches the pair as a private line', async () => {
    await user(roomB, A.name).click();
    await input(roomB).locator('#priv').check();
    await say(roomB, '今晚子时，城外长亭见');
    await line(roomA, 'private', '今晚子时，城外长亭见').waitFor();
    await line(roomB, 'private', '今晚子时，城外长亭见').waitFor();
    check(await line(roomA, 'private', '今晚子时').evaluate(e => e.classList.contains('to-me')), 'not marked as to me');
  });

  await step('the steal button aims at the person picked in the list', async () => {
    await user(roomB, A.name).click();
    await input(roomB).locator('#priv').uncheck();
    await input(roomB).locator('#stealBtn').click();
    check(await input(roomB).locator('#text').inputValue() === '/偷钱 30', 'the line was not prefilled');
    await input(roomB).locator('#text').press('Enter');
    // Newcomers may fight here (the test site sets no minors); a thief this weak is beaten up.
    await showing(roomB.locator('#say .line'), '弱不经风连走路也没有气力');
  });

  await step('the command line sends /状态 and the sheet shows in the room', async () => {
    await say(roomA, '/状态');
    await showing(roomA.locator('#say .line.block'), `昵称:${A.name}`);
    await roomA.screenshot({ path: path.join(ARTIFACTS, 'room.png') });
  });

  await step('清屏 empties the talk and reopens the stream', async () => {
    await input(roomB).locator('#clearBtn').click();
    await roomB.waitForFunction(() => document.querySelectorAll('#say .line').length === 0 ||
      !document.querySelector('#say .line.talk'));
    await showing(roomB.locator('#link'), '已连接');
    await say(roomA, '风起了');
    await line(roomB, 'talk', '风起了').waitFor();
    check(await user(roomB, A.name).count() === 1, 'the list was lost');
  });

  await step('A changes room: the window moves to the new room\'s own page', async () => {
    await say(roomA, '/换房 新手村');
    await roomA.waitForURL(`${ROOM(2)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(roomA.locator('#roomName'), '新手村');
    await user(roomA, A.name).waitFor();
    await showing(roomA.locator('#link'), '已连接');
    await showing(roomB.locator('#say .line.presence'), `${A.name}去了新手村`);
    await user(roomB, A.name).waitFor({ state: 'detached' });
    await say(roomA, '新手村里果然清静');
    await line(roomA, 'talk', '新手村里果然清静').waitFor();
  });

  await step('the room page takes every call of the stream as the server shapes it', async () => {
    await roomB.evaluate(() => {
      AddUser('白衣客', '女', '峨眉', '弟子', '无', '无', '12', '6', '22:00:00', true, '新手村');
      AddUser('黑衣客', '男', 'Guest', '游侠', '无', '无', '0', '01', '22:00:00', false, '');
      SetUser('白衣客', '练功中', '22:00:01');
      ChangeName('白衣客', '青衣客', '22:00:02');
      DB('[出题] <b>江南第一名楼是哪座？</b>');
      wb1('<font color=red><b>〖通告〗今夜月圆</b></font><br>');
      ShowSay('black', '动作', '黑衣客', '', '', '伸了个懒腰', '22:00:03', '');
      ShowSay('blue', '开宝', '', '', '', '骰子点数分别是<img src=IMGURL/d1.gif><img src=IMGURL/d4.gif>', '22:00:04', 'sz.gif');
      ShowSay('Red', '踢出', '', '', '青衣客', "%2把自己踢出了聊天室。<script>parent.DelUser('青衣客')<\/script>", '22:00:05', '');
      UserDisconnect('黑衣客', '22:00:06');
    });
    await showing(roomB.locator('#say .line.presence'), '白衣客从新手村来到了聚贤大厅');
    await showing(roomB.locator('#say .line.presence'), '白衣客改名为青衣客');
    await showing(roomB.locator('#say .line.presence'), '白衣客的状态：练功中');
    await showing(roomB.locator('#quiz'), '江南第一名楼是哪座？');
    await showing(roomB.locator('#say .line.block'), '今夜月圆');
    await line(roomB, 'act', '黑衣客伸了个懒腰').waitFor();
    check(await line(roomB, 'event', '骰子点数').locator('img[src="img/d4.gif"]').count() === 1, 'dice pictures');
    await line(roomB, 'fight', '青衣客把自己踢出了聊天室。').waitFor();
    await showing(roomB.locator('#say .line.presence'), '黑衣客掉线了');
    check(await user(roomB, '青衣客').count() === 0 && await user(roomB, '白衣客').count() === 0, 'DelUser in a line');
    check(await user(roomB, '黑衣客').count() === 0, 'UserDisconnect');
    await roomB.evaluate(() => DB());
    await roomB.locator('#quiz').waitFor({ state: 'hidden' });
  });

  await step('A leaves: the window the home page opened closes', async () => {
    const closed = roomA.waitForEvent('close');
    await say(roomA, '/退出');
    await closed;
  });

  await step('B leaves: the window B opened itself shows that B has left', async () => {
    await input(roomB).locator('#exitBtn').click();
    await roomB.locator('#left').waitFor({ state: 'visible' });
    await showing(roomB.locator('#leftText'), '你已离开聚贤大厅');
    check(await roomB.locator('#backHome').getAttribute('href') === `${GAME}/main1.htm`, 'the way home');
    check(await input(roomB).locator('#text').isDisabled(), 'the input stays open');
  });

  await step('both rooms are empty again', async () => {
    for (const k of [1, 2]) {
      const text = await (await fetch(`${ROOM(k)}/Info.xsl?A=0`)).text();
      check(text.includes('document.write("0")'), `room ${k} still counts visitors: ${text}`);
    }
  });

  let op, ctxOp, runSql;
  await step('A learns an art at the school and buys inner force', async () => {
    const content = mainA.frameLocator('#content').locator('body');
    await menuOf(mainA)('武功', '武馆');
    await mainA.frameLocator('#content').locator('a[href="XiuLian.xsl?ID=1"]').click();
    await showing(content, '你修习所选武功成功。');
    await menuOf(mainA)('武功', '我的武功');
    await showing(content, '开山拳');
    await menuOf(mainA)('集市', '疗伤补体');
    await mainA.locator('#formPanel input[name=Name]').fill(A.name);
    await mainA.locator('#formPanel select[name=Lx]').selectOption('1');
    await mainA.locator('#formPanel input[name=Num]').fill('1000');
    await mainA.locator('#formPanel button[type=submit]').click();
    await showing(content, `你成功地给${A.name}增加内力到`);
  });

  await step('an operator logs in from loopback and edits a goods row', async () => {
    ({ ctx: ctxOp, page: op, runSql } = await operator(browser));
    const main = op.frameLocator('iframe[name=main]');
    await op.locator('a', { hasText: '物品列表' }).click();
    await main.locator('a', { hasText: '详细' }).first().click();
    const price = main.locator('input[name=N2]');
    await price.fill('123');
    await price.dispatchEvent('change');
    check((await main.locator('input[name=SQL]').inputValue()).includes('N2'), 'makesql.js wrote no statement');
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), '操作成功');

    // The stage for what follows: both players trained, hale, banked, and in trades of their own
    // (room 3's misfortunes come often here and may cost inner force and life).
    await runSql(`update Y set N1=5000,N2=50000,N8=5000,N9=100,N4=CASE WHEN C3='${A.name}' THEN 4000 ELSE 1200 END,` +
                 `C17=CASE WHEN C3='${A.name}' THEN '巡捕' ELSE '小偷' END where C3 in ('${A.name}','${B.name}')`);
  });

  let arenaA, arenaB;
  await step('both enter room 3, where the world is restless: a beast shows up', async () => {
    [arenaA] = await Promise.all([
      mainA.waitForEvent('popup'),
      mainA.locator('#roomList button[data-room="2"]').click()
    ]);
    watch(arenaA, 'A in room 3');
    await arenaA.waitForURL(`${ROOM(3)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    arenaB = watch(await ctxB.newPage(), 'B in room 3');
    await arenaB.goto(`${ROOM(3)}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
    await arenaB.waitForURL(`${ROOM(3)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(arenaB.locator('#link'), '已连接');
    await user(arenaA, B.name).waitFor();
    await arenaA.locator('#say .line.event').filter({ hasText: '猛兽' }).first().waitFor({ timeout: 60000 });
  });

  await step('A opens a dice table from the action list; nine bets reveal the dice', async () => {
    await act(arenaA, '坐庄', '/坐庄 456 100');
    await anyLine(arenaB, '坐庄了，大家快来下注赢钱哦').waitFor();
    for (let i = 0; i < 5; i++) await act(arenaB, '下注', i % 2 ? '/下注 小 100' : '/下注 大 100');
    for (let i = 0; i < 4; i++) await act(arenaA, '下注', '/下注 单 100');
    const reveal = anyLine(arenaA, '骰子点数分别是');
    await reveal.waitFor({ timeout: 60000 });
    check(await reveal.locator('img[src="img/d6.gif"]').count() === 1, 'dice pictures');
    await showing(anyLine(arenaB, '骰子点数分别是'), `${B.name}(买大，赢200两)`);
  });

  await step('ten bets on the horses start the race', async () => {
    for (let i = 0; i < 5; i++) await act(arenaA, '赛马', `/赛马 ${i + 1} 100`);
    for (let i = 0; i < 5; i++) await act(arenaB, '赛马', `/赛马 ${i + 4} 100`);
    await anyLine(arenaA, '第一个跑到了终点').waitFor({ timeout: 60000 });
  });

  await step('a duel on the arena: B concedes one, then is knocked off in the next', async () => {
    await act(arenaA, '上擂台');
    await act(arenaB, '上擂台');
    await seeLine(arenaA, '比武现在开始');
    await act(arenaB, '认输');
    await seeLine(arenaA, `因对方逃离擂台，${A.name}获胜`);
    await act(arenaA, '上擂台');
    await act(arenaB, '上擂台');
    await seeLine(arenaA, '比武现在开始', 1);
    await act(arenaA, '出招', '/出招 6');
    await seeLine(arenaB, '打下了擂台');
  });

  await step('B, a thief, steals from A, and A, a constable, catches him', async () => {
    await user(arenaB, A.name).click();
    await input(arenaB).locator('#stealBtn').click();
    await input(arenaB).locator('#text').press('Enter');
    await anyLine(arenaA, '不知不觉的偷了').waitFor({ timeout: 30000 });
    await user(arenaA, B.name).click();
    await act(arenaA, '捉贼');
    await anyLine(arenaA, '因偷钱被巡捕捉住关进了牢房').waitFor({ timeout: 30000 });
    await user(arenaA, B.name).waitFor({ state: 'detached' });
    await arenaB.close();
  });

  const C = { name: '石敢当', pwd: 'gandang-3' };
  let arenaC, ctxC;
  await step('a newcomer C walks into room 3', async () => {
    ctxC = await browser.newContext({ viewport });
    const mainC = watch(await ctxC.newPage(), 'C');
    await register(mainC, C);
    await logIn(mainC, C);
    arenaC = watch(await ctxC.newPage(), 'C in room 3');
    await arenaC.goto(`${ROOM(3)}/LoginChat.xsl?Style=1`, { waitUntil: 'commit' });
    await arenaC.waitForURL(`${ROOM(3)}/chat1.htm`, { waitUntil: 'domcontentloaded' });
    await showing(arenaC.locator('#link'), '已连接');
    await user(arenaA, C.name).waitFor();
  });

  await step('A strikes C with the art from the attack button: C dies, both see it, and A looks at the floor', async () => {
    await arenaA.bringToFront();  // C's pages came to the front last
    await showing(arenaA.locator('#link'), '已连接');
    await user(arenaA, C.name).click();
    await input(arenaA).locator('#attackBtn').click();
    check(await input(arenaA).locator('#text').inputValue() === '/攻击 ', 'the line was not prefilled');
    await input(arenaA).locator('#text').fill('/攻击 1');
    await input(arenaA).locator('#text').press('Enter');
    await line(arenaA, 'fight', '开山拳').waitFor({ timeout: 30000 }).catch(async e => {
      const seen = (await arenaA.locator('#say .line').allTextContents()).slice(-12).join('\n');
      throw new Error(`${e.message}\nA's link: ${await arenaA.locator('#link').innerText()}; A saw:\n${seen}`);
    });
    await line(arenaA, 'fight', '吐出几口鲜血，两腿一蹬').waitFor();
    await line(arenaC, 'system', '吐出几口鲜血，两腿一蹬').waitFor();  // told alone, then let go
    await user(arenaA, C.name).waitFor({ state: 'detached' });
    await act(arenaA, '看看四周和地上');  // what C dropped lies on the floor
    await seeLine(arenaA, '地面上有');
    await arenaA.screenshot({ path: path.join(ARTIFACTS, 'fight.png') });
    await ctxC.close();
  });

  await step('the operator starts the automatic quiz: its question reaches room 3; he reloads room 2', async () => {
    const main = op.frameLocator('iframe[name=main]');
    await op.locator('a', { hasText: '自动出题与重新载入' }).click();
    await main.locator('input[name=Time]').fill('2');
    await main.locator('input[type=submit][value="开始自动出题"]').click();
    await showing(main.locator('body'), '操作成功');
    await arenaA.locator('#quiz').waitFor({ state: 'visible', timeout: 30000 });
    await op.locator('a', { hasText: '自动出题与重新载入' }).click();
    await main.locator('select[name=A]').selectOption('2');
    await main.locator('input[type=submit][value="重新载入"]').click();
    await showing(main.locator('body'), '重新载入INI参数设置成功');
  });

  await step('the operator edits a character and reads the audit log', async () => {
    const main = op.frameLocator('iframe[name=main]');
    await op.locator('a', { hasText: '用户查询' }).click();
    await main.locator('input[type=text][name=TJ]').fill(`C3='${A.name}'`);
    await main.locator('input[type=submit][value="查询"]').click();
    await showing(main.locator('body'), '第1页/共1页 1条记录');
    await main.locator('a', { hasText: '详细' }).first().click();
    const repute = main.locator('input[name=N16]');
    await repute.fill('7');
    await repute.dispatchEvent('change');
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), '操作成功，更改了 1 行');
    await op.locator('a', { hasText: '执行SQL命令' }).click();
    await main.locator('textarea[name=SQL]').fill("select Kind,Outcome from admin_audit where Kind='edit' order by ID");
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), 'edit');
  });

  await step('a wanderer long dead gives the robber a body: it comes, and strikes back when attacked', async () => {
    await runSql("insert into Y (C1,C3,C11,D2) values ('KillMe','无名游魂','死',1)");
    await user(arenaA, 'robber').waitFor({ timeout: 60000 });
    await ctxOp.close();
    await user(arenaA, 'robber').click();
    await input(arenaA).locator('#attackBtn').click();
    await input(arenaA).locator('#text').fill('/攻击 1');
    await input(arenaA).locator('#text').press('Enter');
    await seeLine(arenaA, /robber(对|想攻击|的修行)/);  // it strikes back
  });

  await step('A leaves room 3', async () => {
    const closed = arenaA.waitForEvent('close');
    await say(arenaA, '/退出');
    await closed;
  });

  await step('MsgBox.htm shows a message the server sends as GBK in its address', async () => {
    await mainB.goto(`${GAME}/MsgBox.htm?J%b3%c9%b9%a6=%c4%e3%b8%fc%bb%bb%cd%b7%cf%f1%b3%c9%b9%a6%a1%a3`,
                     { waitUntil: 'domcontentloaded' });
    await showing(mainB.locator('#msgTitle'), '成功');
    await showing(mainB.locator('#msgText'), '你更换头像成功。');
  });

  await step('a guest gets in without an account', async () => {
    const ctxC = await browser.newContext({ viewport });
    const guest = watch(await ctxC.newPage(), 'guest');
    await guest.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await Promise.all([
      guest.waitForURL(`${GAME}/main1.htm`, { waitUntil: 'domcontentloaded' }),
      guest.locator('#guestForm button').click()
    ]);
    await showing(guest.locator('#greet'), '游客');
    // A guest is shown what a guest may do, and a call to register.
    await showing(guest.locator('#nextStep'), '注册');
    check(await guest.locator('#menu a[href="State.xsl"]').count() === 0, 'a guest is offered the status sheet');
    // (not a ranking: opening one runs the daily sweep, which a later walk waits for)
    await guest.locator('#menu .menu-head', { hasText: '门派' }).click();
    await guest.locator('#menu a', { hasText: '门派一览' }).click();
    await showing(guest.frameLocator('#content').locator('body'), '门派');
    await ctxC.close();
  });

  await step('logging out returns to the front page', async () => {
    await Promise.all([
      mainA.waitForURL(`${GAME}/index.htm`, { waitUntil: 'domcontentloaded' }),
      mainA.locator('#exitBtn').click()
    ]);
    const cookies = await ctxA.cookies(GAME);
    check(!cookies.some(c => c.name === 'Rnd' && c.value), 'the session cookie stayed');
  });
});
