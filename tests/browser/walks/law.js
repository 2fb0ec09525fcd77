// Law, death and revival as players meet them: two debtors who let their loans run past the
// day are jailed when the rankings are next rebuilt; a friend ransoms one, the officer of the
// administrators' sect beheads the other, whose heir takes the estate; a player who stayed
// away too long dies and is revived; a player buys off killing aura and rests at the inn.
'use strict';

const path = require('path');
const {
  GAME, ARTIFACTS, step, check, showing, seeLine, menuOf, player, enterRoom, operator, run
} = require('../lib');

const G = { name: '顾长风', pwd: 'changfeng-3' };  // a debtor, ransomed; the heir; rests at the inn
const S = { name: '沈碧落', pwd: 'biluo-5' };      // a debtor, beheaded
const L = { name: '陆青崖', pwd: 'qingya-8' };     // stays away too long, dies, is revived
const H = { name: '韩铁衣', pwd: 'tieyi-4' };      // the officer, and the friend who pays

const content = who => who.main.frameLocator('#content').locator('body');

// Opens a form of the home-page menu, fills it and sends it; the answer shows in the page frame.
async function send(who, theme, label, values = {}) {
  await menuOf(who.main)(theme, label);
  for (const [name, value] of Object.entries(values)) {
    const field = who.main.locator(`#formPanel [name=${name}]`);
    if (await field.evaluate(f => f.tagName === 'SELECT')) await field.selectOption(value);
    else await field.fill(String(value));
  }
  await who.main.locator('#formPanel button[type=submit]').click();
}

// Logs in from the front page with every field typed, as one who comes back does.
async function fillLogin(who) {
  await who.main.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
  await who.main.locator('#loginId').fill(who.id);
  await who.main.locator('#loginName').fill(who.name);
  await who.main.locator('#loginPwd').fill(who.pwd);
}

async function logInAgain(who) {
  await fillLogin(who);
  await Promise.all([
    who.main.waitForURL(`${GAME}/main1.htm`, { waitUntil: 'domcontentloaded' }),
    who.main.locator('#loginForm button[type=submit]').click()
  ]);
  await showing(who.main.locator('#greet'), who.name);
}

async function loginRefused(who, text) {
  await fillLogin(who);
  await who.main.locator('#loginForm button[type=submit]').click();
  await showing(who.main.frameLocator('#answer').locator('body'), text);
  await who.main.locator('#answerClose').click();
}

// The player's own status sheet, opened from the menu, as numbers by label.
async function sheet(who) {
  const loaded = who.main.waitForEvent('framenavigated', f => f.name() === 'content' && f.url().endsWith('/State.xsl'));
  await menuOf(who.main)('人物', '我的状态');
  await loaded;
  await showing(content(who), `昵称:${who.name}`);
  const text = await content(who).innerText();
  const number = label => {
    const m = new RegExp(`${label}:\\s*(-?\\d+)`).exec(text);
    check(m, `no ${label} on the status sheet:\n${text}`);
    return Number(m[1]);
  };
  return { text, silver: number('银两'), deposit: number('存款'), life: number('生命'), aura: number('杀气') };
}

run(async browser => {
  let runSql, opCtx;

  await step('four players register and log in; the operator stages their history', async () => {
    for (const who of [G, S, L, H]) await player(browser, who);
    ({ ctx: opCtx, runSql } = await operator(browser));
    // Experience enough for a loan; silver for the officer's services; a little killing aura.
    await runSql(`update Y set N5=2000 where C3 in ('${G.name}','${S.name}')`);
    await runSql(`update Y set N15=30 where C3='${G.name}'`);
    await runSql(`update Y set C8='高级管理员',C9='捕头',N6=50000 where C3='${H.name}'`);
  });

  await step('two players take a loan from the bank; the sheet shows it', async () => {
    for (const who of [G, S]) {
      await send(who, '钱庄', '贷款', { Num: 1000 });
      await showing(content(who), '你贷款1000两成功！利息100两');
    }
    check((await sheet(G)).text.includes('贷款:0天'), 'the loan is not on the sheet');
  });

  await step('one names his heir', async () => {
    await send(S, '官府', '继承', { Act: '0', Name: G.name });
    await showing(content(S), `你成功地设${G.name}为自己的继承人。`);
    const own = await sheet(S);
    check(own.text.includes(`继承人:${G.name}`), 'the heir is not on her sheet');
    S.estate = own.silver + own.deposit;  // the loan counts against it
  });

  await step('days pass: the loans are five days old; one player stayed away a month', async () => {
    await runSql(`update Y set N7=N7-5 where C3 in ('${G.name}','${S.name}')`);
    await runSql(`update Y set D2=D2-31 where C3='${L.name}'`);
    check((await sheet(G)).text.includes('贷款:5天'), 'the loan did not age');
  });

  await step('the officer logs in again and wears his sect\'s cap', async () => {
    await logInAgain(H);
    check((await sheet(H)).text.includes('门派:高级管理员'), 'the officer is not of the administrators\' sect');
  });

  await step('the rankings are rebuilt: the debtors top the list of debts', async () => {
    // Opening the rankings runs the daily sweep when the last one is half a day old.
    await menuOf(H.main)('排行', '欠债大户');
    await showing(content(H), '欠 债 大 户');
    const text = await content(H).innerText();
    check(text.includes(G.name) && text.includes(S.name), `the sweep did not run now:\n${text}`);
  });

  await step('the debtors are in jail for their loans; one of them cannot log in', async () => {
    await menuOf(H.main)('官府', '牢房');
    await showing(content(H), '在 押 人 员 名 单');
    for (const who of [G, S]) {
      const row = H.main.frameLocator('#content').locator('tr', { hasText: who.name });
      await showing(row, '贷款未还');
      check(await row.locator('a', { hasText: '斩首' }).count() === 1, 'the officer sees no 斩首');
    }
    await H.main.screenshot({ path: path.join(ARTIFACTS, 'law-prison.png') });
    await loginRefused(G, '你被关进牢里了，不能登录。原因：贷款未还');
  });

  await step('a friend ransoms him; he is off the prison list and logs in again', async () => {
    const before = (await sheet(H)).silver;
    await send(H, '官府', '赎出牢犯', { ID: G.id });
    await showing(content(H), `你成功地从牢中赎出了${G.name}`);
    check((await sheet(H)).silver === before - 2000, 'the ransom was not 2000');
    await menuOf(H.main)('官府', '牢房');
    await showing(content(H), '在 押 人 员 名 单');
    await showing(H.main.frameLocator('#content').locator('tr', { hasText: S.name }), '贷款未还');
    check(!(await content(H).innerText()).includes(G.name), 'the ransomed man is still listed');
    await logInAgain(G);
    // Ransom is for everybody; the sword is not.
    await menuOf(G.main)('官府', '牢房');
    const row = G.main.frameLocator('#content').locator('tr', { hasText: S.name });
    await showing(row, '赎出');
    check(await row.locator('a', { hasText: '斩首' }).count() === 0, 'a free player may behead');
  });

  await step('the officer beheads the other prisoner from the prison list', async () => {
    const row = H.main.frameLocator('#content').locator('tr', { hasText: S.name });
    await row.locator('a', { hasText: '斩首' }).click();
    await showing(content(H), '操作成功');
    await menuOf(H.main)('官府', '牢房');
    await showing(content(H), '在 押 人 员 名 单');
    check(!(await content(H).innerText()).includes(S.name), 'the beheaded is still in jail');
  });

  await step('the list of the dead shows the beheaded and the one who stayed away', async () => {
    await menuOf(H.main)('官府', '民安录');
    await showing(content(H), '死 亡 人 员 名 单');
    const dead = H.main.frameLocator('#content');
    await showing(dead.locator('tr', { hasText: S.name }), '斩首');
    await showing(dead.locator('tr', { hasText: L.name }), '过期未登录');
    await loginRefused(L, '你的帐号已经死亡了。原因：过期未登录');
  });

  await step('a beheaded man stays dead: his revival is refused', async () => {
    await send(H, '官府', '申请复活', { ID: S.id });
    await showing(content(H), '该帐号未死亡。复活失败');
  });

  await step('the one who stayed away is revived and logs in again', async () => {
    await send(H, '官府', '申请复活', { ID: L.id });
    await showing(content(H), `经过你的抢救，${L.name}终于有了一点心跳和一丝呼吸。`);
    await logInAgain(L);
    await menuOf(H.main)('官府', '民安录');
    await showing(content(H), '死 亡 人 员 名 单');
    check(!(await content(H).innerText()).includes(L.name), 'the revived is still among the dead');
  });

  await step('the heir takes the estate; the rooms hear of it', async () => {
    const room = await enterRoom(H, 1);
    const before = (await sheet(G)).silver;
    await send(G, '官府', '继承', { Act: '1', Name: S.name });
    await showing(content(G), `你成功继承了${S.name}的所有财产及地位。`);
    await seeLine(room, `${G.name}继承了${S.name}的所有财产及地位。`);
    // Her silver and her deposit (the debt of her loan) less the fee of 100.
    check((await sheet(G)).silver === before + S.estate - 100, 'the estate did not come to the heir');
    await room.close();
  });

  await step('the officer buys news of the heir', async () => {
    await send(H, '官府', '打听情报', { Name: G.name });
    await showing(content(H), `${G.name} 的情报`);
    const text = await content(H).innerText();
    check(text.includes('杀人数:') && text.includes('贷款:5天'), `the report lacks rows:\n${text}`);
  });

  await step('the heir buys off killing aura', async () => {
    const before = await sheet(G);
    await send(G, '官府', '减轻杀气', { Num: 10 });
    await showing(content(G), '你成功地减轻了杀气');
    const after = await sheet(G);
    check(after.aura === before.aura - 10 && after.silver === before.silver - 1000, 'aura or price wrong');
  });

  await step('he rests two hours at the inn; while he rests he cannot log in', async () => {
    const before = await sheet(G);
    await menuOf(G.main)('官府', '客栈歇息');
    await showing(G.main.locator('#formPanel label', { hasText: '小时' }), '小时');
    await send(G, '官府', '客栈歇息', { C: '0', D: 0, T: 2 });
    await showing(content(G), '你已经成功的到客栈休息了，请在0天2小时后使用该帐号！');
    await loginRefused(G, '你现在不能登录，原因：在客栈休息中');
    // The hours pass.
    await runSql(`update Y set D2=D2-1 where C3='${G.name}'`);
    await logInAgain(G);
    const after = await sheet(G);
    check(after.silver === before.silver - 200, `the inn cost ${before.silver - after.silver}`);
    check(after.life === before.life + 200, `the rest gave ${after.life - before.life} life`);
  });

  // The walks after this one find no officer of ours in the administrators' sect.
  await runSql(`update Y set C8='无',C9='无' where C3='${H.name}'`);
  await opCtx.close();
  for (const who of [G, S, L, H]) await who.ctx.close();
});
