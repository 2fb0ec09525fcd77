// A player's room stream breaks in the middle of a conversation (the network goes away,
// then comes back): the page opens the stream again by itself and shows every line said
// meanwhile, once each and in order; a whisper to someone else is not among them.
'use strict';

const { step, check, user, seeLine, say, input, player, enterRoom, tolerate, run } = require('../lib');

const A = { name: '温如玉', pwd: 'ruyu-3' };
const B = { name: '沈听雨', pwd: 'tingyu-6' };
const C = { name: '陆远山', pwd: 'yuanshan-9' };

// The texts of the message area's lines that contain text.
const linesWith = async (room, text) =>
  (await room.locator('#say .line').allTextContents()).filter(t => t.includes(text));

run(async browser => {
  let roomA, roomB, roomC;
  await step('three players are in room 1 and B hears A', async () => {
    for (const who of [A, B, C]) await player(browser, who);
    roomA = await enterRoom(A, 1);
    roomB = await enterRoom(B, 1);
    roomC = await enterRoom(C, 1);
    await user(roomB, A.name).waitFor();
    await user(roomA, C.name).waitFor();
    await say(roomA, '断线之前的话');
    await seeLine(roomB, '断线之前的话');
  });

  await step('B\'s network goes away; A talks on and whispers to C', async () => {
    tolerate(roomB, /ERR_INTERNET_DISCONNECTED/);
    await B.ctx.setOffline(true);
    // The stream goes quiet without ending: the page notices when three keep-alives (2 s
    // apart on the test site) have not come.
    await roomB.evaluate(() => document.querySelector('iframe[name=L]').contentWindow.stop());
    await roomB.locator('#link', { hasText: '正在重新连接' }).waitFor({ timeout: 20000 });
    for (const text of ['断线时第一句', '断线时第二句', '断线时第三句']) {
      await roomA.waitForTimeout(3100);  // one line in 3 s
      await say(roomA, text);
      await seeLine(roomA, text);
    }
    await roomA.waitForTimeout(3100);
    await user(roomA, C.name).click();
    await input(roomA).locator('#priv').check();
    await say(roomA, '只给远山听');
    await seeLine(roomC, '只给远山听');
  });

  await step('the network comes back: B sees each missed line once, in order, and not the whisper', async () => {
    await B.ctx.setOffline(false);
    tolerate(roomB, null);
    await seeLine(roomB, '断线时第三句', 0, 45000);
    await roomB.locator('#link', { hasText: '已连接' }).waitFor();
    const all = await roomB.locator('#say .line').allTextContents();
    const at = ['断线之前的话', '断线时第一句', '断线时第二句', '断线时第三句'].map(text => {
      const found = all.filter(t => t.includes(text));
      check(found.length === 1, `${text} shown ${found.length} times:\n${all.slice(-12).join('\n')}`);
      return all.findIndex(t => t.includes(text));
    });
    check(at.every((v, i) => i === 0 || v > at[i - 1]), `out of order:\n${all.slice(-12).join('\n')}`);
    check((await linesWith(roomB, '只给远山听')).length === 0, 'B was shown a whisper to C');
    await input(roomA).locator('#target').selectOption('大家');  // no longer to C alone
    await roomA.waitForTimeout(3100);
    await say(roomA, '重连之后的话');
    await seeLine(roomB, '重连之后的话');
  });
});
