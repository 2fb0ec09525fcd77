// The market and the wilds: 萧远山 auctions a sword that 叶知秋 wins at the hammer; in room 3
// 叶知秋 hunts, eats the meat, fishes, robs 段正淳 with a card, picks up the silver and goods
// from the floor and wears his gear, while the looks (floor, auction, games, room settings,
// a person) show each step; last 萧远山 holds a feast from the tavern page and 叶知秋 attends.
'use strict';

const fs = require('fs');
const path = require('path');
const {
  ARTIFACTS, step, check, showing, user, anyLine, seeLine, input, say, menuOf, act, player, enterRoom, operator, run
} = require('../lib');

const S = { name: '萧远山', pwd: 'yuanshan-7' };
const Q = { name: '叶知秋', pwd: 'zhiqiu-8' };
const R = { name: '段正淳', pwd: 'zhengchun-9' };
const SWORD = 62;        // 青钢剑, attack 80
const MIRROR = 69;       // 护心镜, defence 100
const ROB_CARD = 52;     // 抢夺卡
const DISH = 901;        // a dish of one place, so the one guest finishes it
const SALE_QUIET_MS = 61000;  // the highest bidder closes the sale after a quiet minute

const site = process.env.JADE_WORK ? path.join(process.env.JADE_WORK, 'site') : '';

// Rewrites one key of a site ini file; returns the old line to put back.
function setIni(file, key, value) {
  const full = path.join(site, file);
  const text = fs.readFileSync(full, 'utf8');
  const re = new RegExp(`^${key}=.*$`, 'm');
  const old = re.exec(text);
  check(old, `${file} has no ${key}`);
  fs.writeFileSync(full, text.replace(re, `${key}=${value}`));
  return old[0].slice(key.length + 1);
}

// The operator reloads the system settings (0) or one room's (k).
async function reload(op, a) {
  const main = op.page.frameLocator('iframe[name=main]');
  await op.page.locator('a', { hasText: '自动出题与重新载入' }).click();
  await main.locator('select[name=A]').selectOption(String(a));
  await main.locator('input[type=submit][value="重新载入"]').click();
  await showing(main.locator('body'), '重新载入INI参数设置成功');
}

// The home page's 我的状态 sheet as text.
async function stateSheet(who) {
  await menuOf(who.main)('人物', '我的状态');
  const body = who.main.frameLocator('#content').locator('body');
  await showing(body, who.name);
  return body.innerText();
}

function field(sheet, label) {
  const m = new RegExp(`${label}:\\s*(-?\\d+)`).exec(sheet);
  check(m, `no ${label} on the sheet:\n${sheet}`);
  return Number(m[1]);
}

// 退出 closes only a window a script opened; this one shows that its visitor has left.
async function leave(room) {
  await say(room, '/退出');
  await input(room).locator('#text:disabled').waitFor();
  await room.close();
}

// The last line with the text, as text.
async function lastLine(page, text) {
  await seeLine(page, text);
  return page.locator('#say .line').filter({ hasText: text }).last().innerText();
}

run(async browser => {
  let op;
  const restore = [];
  try {
    await step('three newcomers register; the operator stages their purses, goods and a small dish', async () => {
      await player(browser, S);
      await player(browser, Q);
      await player(browser, R);
      op = await operator(browser);
      await op.runSql(`update Y set N6=20000,N16=0,C20='0,${SWORD}' where C3='${S.name}'`);
      // 叶知秋 is a sorcerer skilled enough that his card never fails; he has force to hunt with.
      await op.runSql(`update Y set N6=30000,N8=20000,N1=50000,N2=50000,C17='法师',N9=300,C20='0,${ROB_CARD}' ` +
                      `where C3='${Q.name}'`);
      await op.runSql(`update Y set N6=20000,N2=50000,C20='0,${MIRROR}' where C3='${R.name}'`);
      await op.runSql('insert into W (ID,C1,C2,C3,C4,C5,N1,N2,N3,N4,N5,N6,N7,N8,N9,N10,N11,N12) values ' +
                      `(${DISH},'酒席','萧家小酌','两人对饮的家常小酌','厨师','%2在酒楼摆下一桌小酌，请朋友对饮',` +
                      '5,2000,600,1200,0,0,0,0,0,0,0,1)');
      // Looking at a person is closed by default; fishing in room 3 needs less rest here.
      restore.push(['jade.ini', 'Look', setIni('jade.ini', 'Look', '1'), 0]);
      restore.push(['5053.ini', 'Fishing', setIni('5053.ini', 'Fishing', '5'), 3]);
      await reload(op, 0);
      await reload(op, 3);
    });

    let bidAt, silverBefore;
    await step('萧远山 puts the sword up for auction; 叶知秋 looks at it and bids', async () => {
      const roomS = await enterRoom(S, 1);
      const roomQ = await enterRoom(Q, 1);
      await user(roomS, Q.name).waitFor();
      await act(roomS, '拍卖', `/拍卖 ${SWORD} 1000`);
      await seeLine(roomQ, `${S.name}拍卖青钢剑(ID${SWORD})了，底价是1000两`);
      await act(roomQ, '看拍卖');
      await seeLine(roomQ, `现在在拍卖青钢剑(ID:${SWORD})，当前价1000两`);
      await act(roomQ, '竞买');  // the list's 1100: the least raise
      await seeLine(roomS, `${Q.name}叫价1100两竞买青钢剑`);
      bidAt = Date.now();
      await leave(roomS);
      await leave(roomQ);
      silverBefore = field(await stateSheet(S), '银两');
    });

    let arena;
    await step('in room 3 叶知秋 looks around, hunts the beast and eats the dried meat', async () => {
      arena = await enterRoom(Q, 3);
      const seen = arena.locator('#say .line').filter({ hasText: '地面上有' });
      await act(arena, '看看四周和地上');
      await seen.first().waitFor();
      if (!(await seen.first().innerText()).includes('当前聊天室中有一只')) {
        await arena.locator('#say .line.event').filter({ hasText: '猛兽' }).first().waitFor({ timeout: 60000 });
      }
      await act(arena, '狩猎', '/狩猎 10000');
      const kill = await lastLine(arena, '倒了下去');
      const meat = /得到(\d+)个肉干/.exec(kill);
      check(meat && Number(meat[1]) > 0, `no meat from the kill: ${kill}`);
      await act(arena, '吃肉干');
      await seeLine(arena, /你吃下了1个肉干，增加生命\d+点。/);
    });

    await step('叶知秋 casts his line, waits for a bite and pulls in a fish', async () => {
      const news = arena.locator('#say .line').filter({ hasText: /浮标有一些动静|把鱼线弄断了/ });
      let caught = false;
      for (let cast = 0; cast < 5 && !caught; cast++) {
        const before = await news.count();
        await act(arena, '钓鱼');
        await seeLine(arena, `${Q.name}到河边开始专心地钓鱼了。`, cast);
        // bites come to one of two groups of slots at random every nine seconds or so:
        // a minute can pass without one about once in sixty casts
        await news.nth(before).waitFor({ timeout: 150000 });
        if ((await news.nth(before).innerText()).includes('把鱼线弄断了')) continue;
        await arena.waitForTimeout(1200);  // a pull in the very second of the bite comes too early
        await act(arena, '收竿');
        await seeLine(arena, /迅速提起钓竿“哇”是一只.+\(增加泡点时间\d+秒\)/);
        caught = true;
      }
      check(caught, 'five lines broke in a row');
    });

    await step('叶知秋 bets on a horse and looks at the games and at the room settings', async () => {
      await act(arena, '赛马', '/赛马 3 100');
      await seeLine(arena, `${Q.name}下注100两买第三匹马赢`);
      await act(arena, '看赌场');
      await seeLine(arena, `${Q.name}(买三,100两)`);
      check((await lastLine(arena, '在线赛马：')).includes('在线赌骰子：'), 'the dice table is not shown');
      await act(arena, '看房间设置');
      const table = await lastLine(arena, '当前聊天室设置');
      check(/在线赌博\s*允许/.test(table) && table.includes('攻击'), `the settings table: ${table}`);
    });

    await step('after a quiet minute 叶知秋 bids again and wins: the sword is his, the silver 萧远山\'s', async () => {
      const wait = bidAt + SALE_QUIET_MS - Date.now();
      if (wait > 0) await arena.waitForTimeout(wait);  // the game's own rule, not a guess
      await act(arena, '竞买');
      await seeLine(arena, `${Q.name}以1100两的价格成功地买下了青钢剑`);
      await act(arena, '看拍卖');
      await seeLine(arena, '现在没有人在拍卖。');
      check(field(await stateSheet(S), '银两') === silverBefore + 1100, 'the seller did not get the price');
      await menuOf(Q.main)('人物', '随身物品');
      await showing(Q.main.frameLocator('#content').locator('body'), '青钢剑');
    });

    let arenaR;
    await step('叶知秋 wears the sword; he robs 段正淳 with a card and picks up what falls', async () => {
      await act(arena, '装备', `/装备 ${SWORD}`);
      await seeLine(arena, `${Q.name}拔出青钢剑，剑光如一泓秋水(使用装备:0,${SWORD},攻击力:80,防御力:0)`);
      arenaR = await enterRoom(R, 3);
      await user(arena, R.name).click();
      await act(arena, '道具', `/道具 ${ROB_CARD}`);
      await seeLine(arenaR, `${R.name}遭到蒙面强人的抢劫，失去了身上所有的银两和物品`);
      await act(arena, '看看四周和地上');
      const floor = await lastLine(arena, `,${MIRROR})可以捡`);
      const silver = Number(/(\d+)个银两/.exec(floor)[1]);
      check(silver > 0, `no silver on the floor: ${floor}`);
      await act(arena, '捡起银两');
      const picked = await lastLine(arena, `${Q.name}捡到`);
      check(Number(/捡到(\d+)个银两/.exec(picked)[1]) >= silver, `picked less than lay there: ${picked}`);
      await act(arena, '捡起物品', `/捡起 物品 ${MIRROR}`);
      await seeLine(arenaR, `${Q.name}捡起一件物品(ID${MIRROR})`);
    });

    await step('he wears the breastplate too, and 段正淳 looks at him and sees the gear counted', async () => {
      await act(arena, '装备', `/装备 ${MIRROR}`);
      await seeLine(arena, `(使用装备:0,${SWORD},${MIRROR},攻击力:80,防御力:100)`);
      await user(arenaR, Q.name).click();
      await act(arenaR, '观看此人');
      await seeLine(arenaR, `你对[${Q.name}]的观察结果为：此人`);
      await seeLine(arenaR, '职业为：法师300级');
      await seeLine(arenaR, '身上装备的攻击力为80 防御力为100');
      await arena.screenshot({ path: path.join(ARTIFACTS, 'market.png') });
      await leave(arena);
    });

    await step('萧远山 holds a feast from the tavern page; 叶知秋 attends from his home page and eats it up', async () => {
      await menuOf(S.main)('集市', '酒楼');
      const tavern = S.main.frameLocator('#content').locator('body');
      await showing(tavern, '萧家小酌');  // the menu of dishes, with their numbers
      await menuOf(S.main)('集市', '办酒席');
      await S.main.locator('#formPanel input[name=ID]').fill(String(DISH));
      await S.main.locator('#formPanel button[type=submit]').click();
      await showing(tavern, '办酒席 萧家小酌 成功。');
      await seeLine(arenaR, `${S.name}在酒楼摆下一桌小酌，请朋友对饮，赴宴只需礼金10000两。`);
      // Room 3's robbers may have emptied his purse: the fee comes from the bank.
      await menuOf(Q.main)('钱庄', '取钱');
      await Q.main.locator('#formPanel input[name=Num]').fill('10000');
      await Q.main.locator('#formPanel button[type=submit]').click();
      await showing(Q.main.frameLocator('#content').locator('body'), '你成功地把10000两银子从钱庄取出');
      await menuOf(Q.main)('集市', '酒楼');
      const seat = Q.main.frameLocator('#content');
      await showing(seat.locator('body'), `${S.name}正在办酒席（萧家小酌，还缺席1人），参加礼金10000两`);
      await seat.locator('a[href="Feast.xsl"]').click();
      await showing(seat.locator('body'), `你参加了${S.name}举办的宴会。花礼金10000两，增加生命1200点,内力600点`);
      await seeLine(arenaR, `${S.name}的酒席已经被客人${Q.name}、等吃光，${S.name}增加了1点声望。`);
      check(field(await stateSheet(S), '声望') === 1, 'the host gained no reputation');
      await leave(arenaR);
    });
  } finally {
    // The next walks meet the site as it was.
    if (op) {
      for (const [file, key, value, a] of restore) {
        setIni(file, key, value);
        await reload(op, a).catch(() => {});
      }
      await op.ctx.close();
    }
  }
});
