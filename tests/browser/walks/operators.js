// An operator's everyday round: he logs in (onto the dashboard), finds a player by name,
// resets his password, sees him online in his room and kicks him out (the player then logs
// in with the new password),
// and reads both actions on the audit page with their times as dates. Before that he adds a
// goods record in an empty editor and deletes it (asked first), and types a date into an
// art's date field.
'use strict';

const path = require('path');
const {
  GAME, ARTIFACTS, step, check, showing, dialog, user, seeLine, player, enterRoom, operator, logIn, run
} = require('../lib');

const P = { name: '燕南飞', pwd: 'nanfei-7' };
const NEW_PWD = 'nanfei-new-9';
const DATE = /\d{4}-\d\d-\d\d \d\d:\d\d/;

run(async browser => {
  let op, main, room;
  await step('a player logs in and sits in room 1', async () => {
    await player(browser, P);
    room = await enterRoom(P, 1);
  });

  await step('the operator logs in and lands on the dashboard', async () => {
    ({ page: op, main } = await operator(browser));
    await showing(main.locator('body'), '运 行 概 况');
    check(await main.locator('svg.plot').count() === 5, 'the dashboard\'s five plots');
  });

  await step('he adds a goods record in an empty editor and deletes it, asked first', async () => {
    await op.locator('a', { hasText: '物品列表' }).click();
    await main.locator('a', { hasText: '新增' }).click();
    for (const [column, value] of [['C2', '试剑石'], ['N2', '77']]) {
      await main.locator(`input[name=${column}]`).fill(value);
      await main.locator(`input[name=${column}]`).dispatchEvent('change');
    }
    const sql = await main.locator('input[name=SQL]').inputValue();
    check(sql === "insert into W(C2,N2) values('试剑石',77)", `the new record's statement: ${sql}`);
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), '操作成功');
    await op.locator('a', { hasText: '物品列表' }).click();
    await main.locator('tr', { hasText: '试剑石' }).locator('a', { hasText: '详细' }).click();
    await dialog(op, '确定删除', () => main.locator('input[type=submit][value="删除"]').click());  // dismissed
    check(await main.locator('input[name=C2]').inputValue() === '试剑石', 'a dismissed delete left the editor');
    await op.frame({ name: 'main' }).evaluate(() => { window.confirm = () => true; });  // this time he agrees
    await main.locator('input[type=submit][value="删除"]').click();
    await showing(main.locator('body'), '操作成功');
    await op.locator('a', { hasText: '物品列表' }).click();
    await main.locator('a', { hasText: '新增' }).waitFor();
    check(await main.locator('tr', { hasText: '试剑石' }).count() === 0, 'the record is still listed');
  });

  await step('he types a date into an art\'s date field; the editor shows it back as a date', async () => {
    const open = async () => {
      await op.locator('a', { hasText: '武功列表' }).click();
      await main.locator('a', { hasText: '详细' }).first().click();
    };
    await open();
    const d1 = main.locator('input[name=D1]');
    check(/^(|\d{4}-\d\d-\d\d \d\d:\d\d)$/.test(await d1.inputValue()), `D1 is no date: ${await d1.inputValue()}`);
    await d1.fill('2026-12-14 22:10');
    await d1.dispatchEvent('change');
    check((await main.locator('input[name=SQL]').inputValue()).includes('D1=#2026-12-14 22:10#'), 'the date literal');
    await main.locator('input[type=submit][value="执行"]').click();
    await showing(main.locator('body'), '操作成功');
    await open();
    check(await main.locator('input[name=D1]').inputValue() === '2026-12-14 22:10', 'the date came back otherwise');
  });

  await step('he finds the player by his name in a plain box', async () => {
    await op.locator('a', { hasText: '按姓名查找用户' }).click();
    await main.locator('input[name=Name]').fill(P.name.slice(0, 2));  // the name begins so
    await main.locator('input[type=submit][value="查找"]').click();
    await showing(main.locator('body'), '1条记录');
    await showing(main.locator('table'), P.name);
    await op.screenshot({ path: path.join(ARTIFACTS, 'operators-find.png') });
  });

  await step('he resets the player\'s password from the editor', async () => {
    await main.locator('a', { hasText: '详细' }).first().click();
    await main.locator('input[name=NewPwd]').fill(NEW_PWD);
    await main.locator('input[name=NewPwd2]').fill(NEW_PWD);
    await main.locator('input[type=submit][value="重设密码"]').click();
    await showing(main.locator('body'), '密码已重设。');
  });

  await step('he sees the player online in room 1 and kicks him out', async () => {
    await op.locator('a', { hasText: '在线用户' }).click();
    const row = main.locator('tr', { hasText: P.name });
    await row.waitFor();
    await op.screenshot({ path: path.join(ARTIFACTS, 'operators-online.png') });
    await row.locator('input[name=Why]').fill('挂机');
    await row.locator('input[type=submit][value="踢出"]').click();
    await showing(main.locator('body'), `${P.name}已被踢出`);
    await seeLine(room, `${P.name}因挂机被站长赶出了聊天室。`);
    await user(room, P.name).waitFor({ state: 'detached' });
  });

  await step('the player logs in again with the new password', async () => {
    await P.main.goto(`${GAME}/`, { waitUntil: 'domcontentloaded' });
    await P.main.locator('#loginId').fill(P.id);
    await P.main.locator('#loginName').fill(P.name);
    await logIn(P.main, { ...P, pwd: NEW_PWD });
  });

  await step('both actions are on the audit page, newest first, with readable times', async () => {
    await op.locator('a', { hasText: '操作审计记录' }).click();
    const rows = main.locator('tr', { has: main.locator('td', { hasText: /^(kick|userpwd)$/ }) });
    await rows.first().waitFor();
    const texts = await rows.allInnerTexts();
    check(texts.length === 2, `audit rows: ${texts.join(' / ')}`);
    check(/kick/.test(texts[0]) && new RegExp(P.name).test(texts[0]), `newest first: ${texts[0]}`);
    check(/userpwd/.test(texts[1]), `the reset: ${texts[1]}`);
    for (const t of texts) check(DATE.test(t), `no readable time: ${t}`);
    await main.locator('select[name=Kind]').selectOption('kick');
    await main.locator('input[type=submit][value="筛选"]').click();
    await showing(main.locator('body'), '1条记录');
    await op.screenshot({ path: path.join(ARTIFACTS, 'operators-audit.png') });
  });
});
